#include "synth_voices.h"

#include <fluidsynth.h>

#include <algorithm>
#include <mutex>

namespace sonbrook {

void quietFluidLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

SynthVoices::SynthVoices(uint32_t rate, const std::vector<std::string>& fontPaths) : rate_(rate)
{
    quietFluidLog();
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", rate);
    fluid_settings_setnum(settings_, "synth.gain", kDefaultSynthGain);
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(settings_, "synth.threadsafe-api", 0); // the stream serialises its calls
    synth_ = new_fluid_synth(settings_);
    // FluidSynth gives the last loaded font the highest priority.
    for (auto it = fontPaths.rbegin(); it != fontPaths.rend(); ++it)
        if (fluid_synth_sfload(synth_, it->c_str(), 0) == FLUID_FAILED) loaded_ = false;
    touched_ = kAllChannels;
    reset(false);
}

SynthVoices::~SynthVoices()
{
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
}

void SynthVoices::preload(const MidiSong& song)
{
    // Runs the song's channel state from start to end, as playing it would, and pins each
    // preset a channel takes on the way.
    preloading_ = true;
    for (const auto& e : song.events) {
        restore(e, song);
        if (e.status == 0xF0) // a reset or part-mode SysEx may select presets on any channel
            for (int chan = 0; chan < kChannels; ++chan) pinChannelPreset(chan);
    }
    preloading_ = false;
    reset(false);
}

void SynthVoices::pinChannelPreset(int chan)
{
    int font = 0, bank = 0, program = 0;
    if (fluid_synth_get_program(synth_, chan, &font, &bank, &program) != FLUID_OK) return;
    if (!fluid_synth_get_channel_preset(synth_, chan)) return;
    if (pinned_.emplace(font, bank, program).second) fluid_synth_pin_preset(synth_, font, bank, program);
}

void SynthVoices::selectDefaultProgram(int chan)
{
    // A channel gets its default program only when it first plays: selecting it for every
    // channel would load samples that most songs never use.
    if (programmed_[chan]) return;
    fluid_synth_program_change(synth_, chan, 0);
    programmed_[chan] = true;
    if (preloading_) pinChannelPreset(chan);
}

void SynthVoices::restore(const MidiEvent& e, const MidiSong& song)
{
    switch (e.status & 0xF0) {
    case 0x90:
        if (e.data2) {
            touched_ |= 1u << (e.status & 0x0F);
            selectDefaultProgram(e.status & 0x0F);
        }
        break;
    case 0xB0: case 0xC0: case 0xD0: case 0xE0: play(e, song); break;
    case 0xF0:
        if (e.status == 0xF0) play(e, song);
        break;
    default: break;
    }
}

void SynthVoices::play(const MidiEvent& e, const MidiSong& song)
{
    const int chan = e.status & 0x0F;
    touched_ |= e.status == 0xF0 ? kAllChannels : 1u << chan;
    switch (e.status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth_, chan, e.data1); break;
    case 0x90:
        if (e.data2) selectDefaultProgram(chan);
        fluid_synth_noteon(synth_, chan, e.data1, e.data2);
        break;
    case 0xA0: fluid_synth_key_pressure(synth_, chan, e.data1, e.data2); break;
    case 0xB0: fluid_synth_cc(synth_, chan, e.data1, e.data2); break;
    case 0xC0:
        fluid_synth_program_change(synth_, chan, e.data1);
        programmed_[chan] = true;
        if (preloading_) pinChannelPreset(chan);
        break;
    case 0xD0: fluid_synth_channel_pressure(synth_, chan, e.data1); break;
    case 0xE0: fluid_synth_pitch_bend(synth_, chan, e.data2 << 7 | e.data1); break;
    case 0xF0:
        if (e.status == 0xF0) {
            auto p = song.payloadOf(e);
            size_t n = p.size();
            if (n && p[n - 1] == 0xF7) --n; // the file keeps the closing byte, FluidSynth wants the body
            if (n) fluid_synth_sysex(synth_, reinterpret_cast<const char*>(p.data()), int(n), nullptr, nullptr, nullptr, 0);
        }
        break;
    }
}

void SynthVoices::reset(bool clearEffects)
{
    // What a MIDI system reset does, except selecting programs (see selectDefaultProgram()).
    // Presets stay pinned, so unsetting a program unloads nothing.
    // Only the channels used since the last reset: each call scans every voice, and a
    // loop of a very short song resets hundreds of times a second.
    fluid_synth_all_sounds_off(synth_, -1);
    for (int chan = 0; chan < kChannels; ++chan) {
        if (!(touched_ & 1u << chan)) continue;
        fluid_synth_cc(synth_, chan, 121, 0); // reset controllers: pitch, pressure, pedals, modulation
        for (auto [cc, value] : {std::pair{0, 0}, {32, 0}, {7, 100}, {10, 64}, {91, 0}, {93, 0}})
            fluid_synth_cc(synth_, chan, cc, value);
        fluid_synth_pitch_wheel_sens(synth_, chan, 2);
        fluid_synth_unset_program(synth_, chan);
        programmed_[chan] = false;
    }
    touched_ = 0;
    if (!clearEffects) return;
    // Reverb and chorus keep ringing after the voices stop. FluidSynth 2.3 exports no way
    // to clear them but its system reset (which would select and load the default presets
    // on every channel) and a sample-rate change, which rebuilds them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_set_sample_rate(synth_, float(rate_));
#pragma GCC diagnostic pop
}

void SynthVoices::setMasterVolume(uint32_t volume)
{
    fluid_synth_set_gain(synth_, float(kDefaultSynthGain * std::min(volume, kMasterVolumeFull) / kMasterVolumeFull));
}

int SynthVoices::activeVoices() const { return fluid_synth_get_active_voice_count(synth_); }

void SynthVoices::render(float* left, float* right, int frames)
{
    fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1);
}

} // namespace sonbrook
