// Maps MIDI ticks to sample frames through the song's tempo map (or SMPTE timing).
#pragma once

#include "midi_file.h"

#include <cstdint>
#include <vector>

namespace sonbrook {

class Timeline {
public:
    Timeline(const MidiSong& song, uint32_t rate);

    // The frame at which a tick sounds, rounded down.
    uint64_t frameAt(uint32_t tick) const;
    uint32_t rate() const { return rate_; }

private:
    struct Segment {
        uint32_t tick; // first tick of the segment
        unsigned __int128 units; // elapsed time at `tick`, in microseconds x denominator_
        uint32_t unitsPerTick;
    };
    std::vector<Segment> segments_;
    uint64_t denominator_;
    uint32_t rate_;
};

} // namespace sonbrook
