#include "timeline.h"

#include <algorithm>

namespace sonbrook {

Timeline::Timeline(const MidiSong& song, uint32_t rate) : rate_(rate)
{
    if (song.division & 0x8000) {
        // SMPTE: -fps in the high byte (29 stands for 29.97), ticks per frame in the low byte.
        int fps = -int8_t(song.division >> 8);
        uint32_t ticksPerFrame = song.division & 0xFF;
        uint64_t fpsNum = fps == 29 ? 30000 : uint64_t(fps) * 1000;
        uint64_t fpsDen = fps == 29 ? 1001 : 1000;
        if (fps <= 0) fpsNum = 25000, fpsDen = 1000;
        denominator_ = fpsNum * ticksPerFrame;
        segments_.push_back({0, 0, uint32_t(1000000 * fpsDen)});
        return;
    }
    denominator_ = song.division;
    segments_.push_back({0, 0, 500000}); // 120 beats per minute until a tempo event says otherwise
    for (const auto& e : song.events) {
        if (!e.isMeta(kMetaTempo) || e.payloadSize < 3) continue;
        auto p = song.payloadOf(e);
        uint32_t tempo = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        if (tempo == 0) continue;
        const Segment& last = segments_.back();
        unsigned __int128 units = last.units + (unsigned __int128)(e.tick - last.tick) * last.unitsPerTick;
        if (last.tick == e.tick)
            segments_.back().unitsPerTick = tempo;
        else
            segments_.push_back({e.tick, units, tempo});
    }
}

uint64_t Timeline::frameAt(uint32_t tick) const
{
    auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                               [](uint32_t t, const Segment& s) { return t < s.tick; });
    const Segment& s = *(it - 1);
    unsigned __int128 units = s.units + (unsigned __int128)(tick - s.tick) * s.unitsPerTick;
    return uint64_t(units * rate_ / ((unsigned __int128)denominator_ * 1000000));
}

} // namespace sonbrook
