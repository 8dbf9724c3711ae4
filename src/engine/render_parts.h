// Splits a song in time so that its parts render on several threads at once, each on its
// own synthesiser, and join into one stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sonbrook {

struct MidiSong;

// One part of a song's rendering, in frames at the rendering's rate. The part's synthesiser
// starts at `preRoll`, early enough that the notes, controllers and reverb sounding at `from`
// are there, and its audio before `from` is dropped. Frames are multiples of the synthesiser's
// block, so that events fall on the same blocks as in a rendering from the start.
struct RenderPart {
    uint64_t preRoll = 0;
    uint64_t from = 0;
    uint64_t to = 0; // the last part runs on to the end of the song's tail instead
};

// The parts for `threads` synthesisers, in time order: parts of whole 80 s cycles of the
// effects, each pre-roll starting with a cycle and each boundary early in the cycle after it,
// where nothing heard began before the cycle. One part, the whole song, when `threads` is
// below 2 or the song is too short to gain. `tempo`: per mille of the written tempo, as the
// streams render it (BASS_MIDI_RENDER).
std::vector<RenderPart> planRenderParts(const MidiSong& song, uint32_t rate, int threads, uint32_t tempo = 1000);

// The same for the MIDI file at `path`; one part when it cannot be read.
std::vector<RenderPart> planRenderParts(const std::string& path, uint32_t rate, int threads, uint32_t tempo);

} // namespace sonbrook
