#include "synth_voices.h"

#include "font_image.h"

#include <fluidsynth.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <mutex>

// Debian's FluidSynth mixes its reverb and chorus inside an OpenMP region with as many
// threads as synth.cpu-cores, one here; for a region of one thread libgomp still allocates
// and frees a team on every call, which on the mixing thread is an allocation per block. A
// team of one is the caller itself: such a region runs here, directly. OpenMP's calls inside
// it (loops, barriers, single) act as in a team of one when there is no team.
extern "C" void GOMP_parallel(void (*body)(void*), void* data, unsigned threads, unsigned flags)
{
    if (threads == 1) {
        body(data);
        return;
    }
    using Parallel = void (*)(void (*)(void*), void*, unsigned, unsigned);
    static const auto libgomp = reinterpret_cast<Parallel>(dlsym(RTLD_NEXT, "GOMP_parallel"));
    libgomp(body, data, threads, flags);
}

namespace sonbrook {

void quietFluidLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

namespace {
// Sets a level only when it is not FluidSynth's own default, which is a float: 0.9 written back
// as a double would change the reverb by a rounding step, and the default rendering with it.
void setLevel(fluid_settings_t* settings, const char* name, double level)
{
    double standard = 0;
    if (fluid_settings_getnum_default(settings, name, &standard) != FLUID_OK || std::fabs(level - standard) > 1e-6)
        fluid_settings_setnum(settings, name, level);
}
} // namespace

SynthVoices::SynthVoices(uint32_t rate, const FontList& fonts, const MidiSong& song, const BASS_MIDI_RENDER& render)
    : rate_(rate), transpose_(render.transpose), interpolation_(int(render.interpolation)),
      silenced_(render.mute | (render.solo ? ~render.solo & kAllChannels : 0))
{
    quietFluidLog();
    resetKeys();
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", rate);
    fluid_settings_setnum(settings_, "synth.gain", kDefaultSynthGain);
    fluid_settings_setint(settings_, "synth.reverb.active", render.reverb ? 1 : 0);
    fluid_settings_setint(settings_, "synth.chorus.active", render.chorus ? 1 : 0);
    setLevel(settings_, "synth.reverb.level", render.reverbLevel);
    setLevel(settings_, "synth.chorus.level", render.chorusLevel);
    fluid_settings_setint(settings_, "synth.polyphony", int(render.voices));
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(settings_, "synth.threadsafe-api", 0); // the stream serialises its calls
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);      // parts render side by side instead
    int deviceId = kDefaultDeviceId;
    fluid_settings_getint(settings_, "synth.device-id", &deviceId);
    tunings_ = TuningPlan(song, uint8_t(deviceId));
    // The preset pass runs the whole song, SysEx included, on a throwaway synthesiser: modes,
    // channel types and tunings it leaves behind must not reach the one that plays.
    synth_ = newSynth();
    const PresetNotes presets = presetsOf(fonts, song);
    delete_fluid_synth(synth_);
    synth_ = newSynth();
    loadPresets(fonts, presets);
    tunings_.make(synth_);
    touched_ = kAllChannels;
    reset(false);
}

_fluid_synth_t* SynthVoices::newSynth()
{
    fluid_synth_t* synth = new_fluid_synth(settings_);
    addImageLoader(synth, settings_);
    fluid_synth_set_interp_method(synth, -1, interpolation_);
    return synth;
}

SynthVoices::~SynthVoices()
{
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
}

SynthVoices::PresetNotes SynthVoices::presetsOf(const FontList& fonts, const MidiSong& song)
{
    PresetNotes presets;
    // FluidSynth gives the last loaded font the highest priority.
    fontIds_.assign(fonts.size(), -1);
    for (size_t i = fonts.size(); i-- > 0;) {
        fontIds_[i] = loadFontImage(synth_, fonts[i]->path(), fonts[i]->table(), fonts[i]->table().headers());
        if (fontIds_[i] == FLUID_FAILED)
            loaded_ = false;
    }
    if (loaded_) {
        noting_ = &presets;
        touched_ = kAllChannels;
        reset(false);
        for (const auto& e : song.events) {
            restore(e, song);
            if (e.status == 0xF0) // a reset or part-mode SysEx may select presets on any channel
                for (int chan = 0; chan < kChannels; ++chan)
                    noteChannelPreset(chan);
        }
        noting_ = nullptr;
    }
    return presets;
}

void SynthVoices::loadPresets(const FontList& fonts, const PresetNotes& presets)
{
    if (!loaded_)
        return;
    for (size_t i = fonts.size(); i-- > 0;) {
        const FontTable& table = fonts[i]->table();
        std::map<size_t, std::set<uint16_t>> chosen;
        for (size_t p = 0; p < table.presetCount(); ++p)
            if (auto it = presets.find({i, table.bank(p), table.program(p)}); it != presets.end())
                chosen[p] = it->second;
        // A font that gives the song nothing is left out: choices in the others stay the same.
        fontIds_[i] = chosen.empty() ? -1 : loadFontImage(synth_, fonts[i]->path(), table, table.subset(chosen));
        if (!chosen.empty() && fontIds_[i] == FLUID_FAILED)
            loaded_ = false;
    }
    // Pinned presets keep their samples when a channel leaves them, so that no program
    // change loads anything.
    for (const auto& [p, notes] : presets)
        if (fontIds_[p.font] != -1)
            fluid_synth_pin_preset(synth_, fontIds_[p.font], p.bank, p.program);
}

bool SynthVoices::retune(const MidiEvent& e, const MidiSong& song)
{
    // The preset pass's synthesiser has no tunings, nor needs them.
    return tunings_.play(noting_ ? nullptr : synth_, size_t(&e - song.events.data()));
}

// `note` (key << 7 | velocity), when given, is played on the channel.
void SynthVoices::noteChannelPreset(int chan, int note)
{
    // The preset FluidSynth found, which may be a fallback for the one the channel asked for.
    fluid_preset_t* preset = fluid_synth_get_channel_preset(synth_, chan);
    if (!preset)
        return;
    const int id = fluid_sfont_get_id(fluid_preset_get_sfont(preset));
    const auto font = std::find(fontIds_.begin(), fontIds_.end(), id);
    if (font == fontIds_.end())
        return;
    auto& notes =
        (*noting_)[{size_t(font - fontIds_.begin()), fluid_preset_get_banknum(preset), fluid_preset_get_num(preset)}];
    if (note >= 0)
        notes.insert(uint16_t(note));
}

void SynthVoices::resetKeys()
{
    for (auto& keys : keys_)
        for (int key = 0; key < 128; ++key)
            keys[key] = uint8_t(key);
}

uint8_t SynthVoices::soundingKey(int chan, int key)
{
    if (silenced_ & 1u << chan)
        return kNoKey;
    if (transpose_ == 0)
        return uint8_t(key);
    // A drum kit's keys are its instruments. FluidSynth gives drum channels (10, and those a
    // SysEx makes drum parts) the percussion bank.
    fluid_preset_t* preset = fluid_synth_get_channel_preset(synth_, chan);
    const bool drums = preset ? fluid_preset_get_banknum(preset) == kDrumBank : chan == 9;
    const int shifted = drums ? key : key + transpose_;
    return shifted >= 0 && shifted < 128 ? uint8_t(shifted) : kNoKey;
}

void SynthVoices::selectDefaultProgram(int chan)
{
    // A channel gets its default program only when it first plays: selecting it for every
    // channel would load samples that most songs never use.
    if (programmed_[chan])
        return;
    fluid_synth_program_change(synth_, chan, 0);
    programmed_[chan] = true;
    if (noting_)
        noteChannelPreset(chan);
}

void SynthVoices::restore(const MidiEvent& e, const MidiSong& song)
{
    switch (e.status & 0xF0) {
    case 0x90:
        if (e.data2) {
            touched_ |= 1u << (e.status & 0x0F);
            selectDefaultProgram(e.status & 0x0F);
            const uint8_t key = noting_ ? soundingKey(e.status & 0x0F, e.data1 & 0x7F) : kNoKey;
            if (key != kNoKey) // a note that will not sound needs no samples
                noteChannelPreset(e.status & 0x0F, key << 7 | (e.data2 & 0x7F));
        }
        break;
    case 0xB0:
    case 0xC0:
    case 0xD0:
    case 0xE0:
        play(e, song);
        break;
    case 0xF0:
        if (e.status == 0xF0)
            play(e, song);
        break;
    default:
        break;
    }
}

void SynthVoices::play(const MidiEvent& e, const MidiSong& song)
{
    const int chan = e.status & 0x0F;
    touched_ |= e.status == 0xF0 ? kAllChannels : 1u << chan;
    switch (e.status & 0xF0) {
    case 0x80:
        if (const uint8_t key = keys_[chan][e.data1 & 0x7F]; key != kNoKey)
            fluid_synth_noteoff(synth_, chan, key);
        break;
    case 0x90: {
        uint8_t& key = keys_[chan][e.data1 & 0x7F];
        if (e.data2) {
            selectDefaultProgram(chan);
            key = soundingKey(chan, e.data1 & 0x7F);
        }
        if (key != kNoKey)
            fluid_synth_noteon(synth_, chan, key, e.data2);
        break;
    }
    case 0xA0:
        if (const uint8_t key = keys_[chan][e.data1 & 0x7F]; key != kNoKey)
            fluid_synth_key_pressure(synth_, chan, key, e.data2);
        break;
    case 0xB0:
        if (e.data1 != kDataEntry || !retune(e, song)) // data entry may select a tuning program
            fluid_synth_cc(synth_, chan, e.data1, e.data2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth_, chan, e.data1);
        programmed_[chan] = true;
        if (noting_)
            noteChannelPreset(chan);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth_, chan, e.data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth_, chan, e.data2 << 7 | e.data1);
        break;
    case 0xF0:
        if (e.status == 0xF0 && !retune(e, song)) {
            auto p = song.payloadOf(e);
            size_t n = p.size();
            if (n && p[n - 1] == 0xF7)
                --n; // the file keeps the closing byte, FluidSynth wants the body
            if (n)
                fluid_synth_sysex(synth_, reinterpret_cast<const char*>(p.data()), int(n), nullptr, nullptr, nullptr,
                                  0);
            fluid_synth_set_interp_method(synth_, -1, interpolation_); // a reset SysEx restores the default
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
    resetKeys();
    for (int chan = 0; chan < kChannels; ++chan) {
        if (!(touched_ & 1u << chan))
            continue;
        fluid_synth_cc(synth_, chan, 121, 0); // reset controllers: pitch, pressure, pedals, modulation
        for (auto [cc, value] : {std::pair{0, 0}, {32, 0}, {7, 100}, {10, 64}, {91, 0}, {93, 0}})
            fluid_synth_cc(synth_, chan, cc, value);
        fluid_synth_pitch_wheel_sens(synth_, chan, 2);
        fluid_synth_deactivate_tuning(synth_, chan, FALSE); // the tunings stay made
        fluid_synth_unset_program(synth_, chan);
        programmed_[chan] = false;
    }
    touched_ = 0;
    if (!clearEffects)
        return;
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

int SynthVoices::activeVoices() const
{
    return fluid_synth_get_active_voice_count(synth_);
}

void SynthVoices::render(float* left, float* right, int frames)
{
    fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1);
}

} // namespace sonbrook
