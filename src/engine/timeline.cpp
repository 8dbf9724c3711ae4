#include "timeline.h"

#include "midi_file.h"

#include <algorithm>

namespace sonbrook {

// Units per tick stay below 2^32 and the units of 2^31 ticks below 2^64, so the tempo map
// holds 64-bit values; only the conversion to frames needs 128 bits.
TempoMap::TempoMap(uint16_t division) : smpte_(division & 0x8000)
{
    if (smpte_) {
        // -fps in the high byte (29 stands for 29.97), ticks per frame in the low byte.
        int fps = -int8_t(division >> 8);
        uint64_t fpsNum = fps == 29 ? 30000 : uint64_t(fps) * 1000;
        uint64_t fpsDen = fps == 29 ? 1001 : 1000;
        if (fps <= 0)
            fpsNum = 25000, fpsDen = 1000;
        denominator_ = fpsNum * (division & 0xFF);
        segments_.push_back({0, uint32_t(1000000 * fpsDen), 0});
        return;
    }
    denominator_ = division;
    segments_.push_back({0, 500000, 0}); // 120 beats per minute until a tempo event says otherwise
}

void TempoMap::setTempo(uint32_t tick, uint32_t microsPerQuarter)
{
    if (smpte_ || microsPerQuarter == 0)
        return;
    Segment& last = segments_.back();
    if (last.tick == tick)
        last.unitsPerTick = microsPerQuarter;
    else
        segments_.push_back({tick, microsPerQuarter, unitsAt(tick)});
}

uint64_t TempoMap::unitsAt(uint32_t tick) const
{
    auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                               [](uint32_t t, const Segment& s) { return t < s.tick; });
    const Segment& s = *(it - 1);
    return s.units + uint64_t(tick - s.tick) * s.unitsPerTick;
}

uint64_t TempoMap::microsAt(uint32_t tick) const
{
    return unitsAt(tick) / denominator_;
}

uint64_t TempoMap::frameAt(uint32_t tick, uint32_t rate, uint32_t tempo) const
{
    // Scaled by kTempoAsWritten / tempo, exactly: as written, the frames are those of the
    // plain ratio.
    return uint64_t((unsigned __int128)unitsAt(tick) * rate * kTempoAsWritten
                    / ((unsigned __int128)denominator_ * 1000000 * tempo));
}

Timeline::Timeline(const MidiSong& song, uint32_t rate, uint32_t tempo)
    : tempo_(&song.tempo), rate_(rate), factor_(tempo)
{}

} // namespace sonbrook
