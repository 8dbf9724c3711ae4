// Maps MIDI ticks to time through a song's tempo map (or SMPTE timing).
#pragma once

#include <cstdint>
#include <vector>

namespace sonbrook {

struct MidiSong;

// The time of every tick, independent of any sample rate; built once per song.
class TempoMap {
public:
    TempoMap() : TempoMap(96) {}
    explicit TempoMap(uint16_t division);

    // Tempo changes come in tick order; SMPTE timing ignores them.
    void setTempo(uint32_t tick, uint32_t microsPerQuarter);
    void shrinkToFit() { segments_.shrink_to_fit(); }

    uint64_t microsAt(uint32_t tick) const;
    // The frame at which a tick sounds, rounded down, played at `tempo` per mille of the
    // written tempo.
    uint64_t frameAt(uint32_t tick, uint32_t rate, uint32_t tempo = kTempoAsWritten) const;

    static constexpr uint32_t kTempoAsWritten = 1000;

private:
    struct Segment {
        uint32_t tick; // first tick of the segment
        uint32_t unitsPerTick;
        uint64_t units; // elapsed time at `tick`, in microseconds x denominator_
    };
    uint64_t unitsAt(uint32_t tick) const;

    std::vector<Segment> segments_;
    uint64_t denominator_;
    bool smpte_;
};

// A song's tempo map at one sample rate and tempo factor (per mille).
class Timeline {
public:
    Timeline(const MidiSong& song, uint32_t rate, uint32_t tempo = TempoMap::kTempoAsWritten);

    uint64_t frameAt(uint32_t tick) const { return tempo_->frameAt(tick, rate_, factor_); }
    uint32_t rate() const { return rate_; }

private:
    const TempoMap* tempo_;
    uint32_t rate_;
    uint32_t factor_;
};

} // namespace sonbrook
