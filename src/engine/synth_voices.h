// One FluidSynth synthesiser, used as the voice engine of one stream.
#pragma once

#include "engine.h"
#include "font_registry.h"
#include "midi_file.h"
#include "tuning_plan.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace sonbrook {

constexpr uint32_t kMasterVolumeFull = 16383;

class SynthVoices {
public:
    // Fonts in priority order, first highest. Loads every preset the song selects, and only
    // those, with their samples, so that playing the song, seeking in it and looping it never
    // load anything. loaded() is false when a font could not be read. `render` gives the effects,
    // polyphony and interpolation, and which notes sound where (its tempo is the stream's).
    SynthVoices(uint32_t rate, const FontList& fonts, const MidiSong& song, const BASS_MIDI_RENDER& render = {});
    ~SynthVoices();
    SynthVoices(const SynthVoices&) = delete;
    SynthVoices& operator=(const SynthVoices&) = delete;

    bool loaded() const { return loaded_; }

    // `e` is one of song.events.
    void play(const MidiEvent& e, const MidiSong& song);
    // What a seek replays to restore the channels' state: everything but sounding notes
    // (a note-on only gives its channel the default program, as playing it would).
    void restore(const MidiEvent& e, const MidiSong& song);
    // Silences every voice and resets the channels. Clearing the reverb and chorus
    // rebuilds them (allocates): only seeks ask for it, never the mixing thread.
    void reset(bool clearEffects);
    void setMasterVolume(uint32_t volume);
    int activeVoices() const;
    // Renders `frames` (a multiple of kBlock) into planar float buffers.
    void render(float* left, float* right, int frames);

    static constexpr int kBlock = 64;

private:
    static constexpr int kChannels = 16;
    struct Preset {
        size_t font;
        int bank, program;
        auto operator<=>(const Preset&) const = default;
    };
    using PresetNotes = std::map<Preset, std::set<uint16_t>>; // key << 7 | velocity
    // Runs the song's channel state from start to end on synth_, as playing it would, with
    // fonts of preset headers only, and returns the presets the channels take on the way with the
    // notes each plays.
    PresetNotes presetsOf(const FontList& fonts, const MidiSong& song);
    _fluid_synth_t* newSynth();
    void loadPresets(const FontList& fonts, const PresetNotes& presets);
    // Switches channels between tunings as the plan says in place of `e`; false when FluidSynth
    // plays `e` itself.
    bool retune(const MidiEvent& e, const MidiSong& song);
    void selectDefaultProgram(int chan);
    void noteChannelPreset(int chan, int note = -1);
    // The key FluidSynth plays for `key` on `chan`, transposed unless the channel plays a drum
    // kit; kNoKey when the channel is silenced or the key falls outside the keyboard.
    uint8_t soundingKey(int chan, int key);
    void resetKeys();

    static constexpr uint8_t kNoKey = 0xFF;
    static constexpr int kDrumBank = 128;
    static constexpr int kDataEntry = 6;

    uint32_t rate_;
    const int transpose_;
    const int interpolation_;
    const uint32_t silenced_; // channels that play no notes (muted, or not soloed)
    // Per channel, the key sounding for each written key, so that its note-off and key pressure
    // reach the note that sounds even when the channel changed preset meanwhile.
    uint8_t keys_[16][128];
    bool loaded_ = true;
    static constexpr uint32_t kAllChannels = 0xFFFF;
    bool programmed_[kChannels] = {};
    uint32_t touched_ = 0;          // channels that took an event since the last reset
    std::vector<int> fontIds_;      // FluidSynth's, by font index (-1: not loaded)
    PresetNotes* noting_ = nullptr; // where presetsOf() collects
    TuningPlan tunings_;

    _fluid_hashtable_t* settings_;
    _fluid_synth_t* synth_;
};

// Silences FluidSynth's own console messages: the engine reports through error codes.
void quietFluidLog();

} // namespace sonbrook
