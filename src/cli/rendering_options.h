// The flags of sonbrook-convert that say how MIDI files render: the peers' controls of
// effects, polyphony, interpolation, transposition, tempo and channels.
#pragma once

#include "engine/engine.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

struct RenderingFlags {
    bool noReverb = false, noChorus = false;
    double reverbLevel = BASS_MIDI_RENDER{}.reverbLevel;
    double chorusLevel = BASS_MIDI_RENDER{}.chorusLevel;
    unsigned polyphony = BASS_MIDI_RENDER{}.voices;
    std::string interpolation = "4th";
    int transpose = 0;
    double tempo = 1.0;
    std::vector<int> muted, soloed; // MIDI channels 1 to 16
};

void addRenderingOptions(CLI::App& app, RenderingFlags& flags);

// The engine's settings for the parsed flags.
BASS_MIDI_RENDER renderingOf(const RenderingFlags& flags);
