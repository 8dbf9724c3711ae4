// One FluidSynth synthesiser, used as the voice engine of one stream.
#pragma once

#include "midi_file.h"

#include <cstdint>
#include <string>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace sonbrook {

// FluidSynth's default gain (0.2) leaves typical files near -22 LUFS; 6 dB more lifts them to a
// healthy level, and the peak limiter keeps dense files from clipping.
constexpr double kDefaultSynthGain = 0.4;
constexpr uint32_t kMasterVolumeFull = 16383;

class SynthVoices {
public:
    // Fonts in priority order, first highest. Samples load only when a preset is used.
    SynthVoices(uint32_t rate, const std::vector<std::string>& fontPaths);
    ~SynthVoices();
    SynthVoices(const SynthVoices&) = delete;
    SynthVoices& operator=(const SynthVoices&) = delete;

    void play(const MidiEvent& e, const MidiSong& song);
    // Everything but notes: what a seek replays to restore the channels' state.
    static bool isState(const MidiEvent& e);
    void reset();
    void setMasterVolume(uint32_t volume);
    // Renders `frames` (a multiple of kBlock) into planar float buffers.
    void render(float* left, float* right, int frames);

    static constexpr int kBlock = 64;

private:
    static constexpr int kChannels = 16;
    uint32_t rate_;
    bool programmed_[kChannels] = {};

    _fluid_hashtable_t* settings_;
    _fluid_synth_t* synth_;
};

// Silences FluidSynth's own console messages: the engine reports through error codes.
void quietFluidLog();

} // namespace sonbrook
