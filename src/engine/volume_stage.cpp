#include "volume_stage.h"

#include <algorithm>
#include <cstdint>

namespace sonbrook {

std::atomic<int32_t> outputvolume{0};
std::atomic<int32_t> peaklevel{0};

void* peakAsUser(int32_t peak) { return reinterpret_cast<void*>(uintptr_t(uint32_t(peak))); }

void volumeStage(HDSP, DWORD, void* buffer, DWORD length, void* user)
{
    uint32_t peak = uint32_t(reinterpret_cast<uintptr_t>(user));
    if (peak == 0) peak = 32767; // a silent file: keep the plain gain rather than divide by zero
    // Exact integer arithmetic: the quotient truncates toward zero like the float formula,
    // without its rounding at exact results.
    const int64_t numerator = int64_t(outputvolume.load(std::memory_order_relaxed)) * 32767;
    const int64_t denominator = int64_t(100) * peak;
    if (numerator == denominator) return; // the plain 100 % gain leaves every sample as it is
    auto* samples = static_cast<int16_t*>(buffer);
    for (DWORD i = 0; i < length / 2; ++i) {
        const int64_t scaled = samples[i] * numerator / denominator;
        samples[i] = int16_t(std::clamp<int64_t>(scaled, -32768, 32767)); // saturate: a wrap would click
    }
}

int32_t getpeak(HSTREAM stream)
{
    BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE);
    int32_t peak = 0;
    while (BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED) {
        const DWORD level = BASS_ChannelGetLevel(stream);
        if (level == DWORD(-1)) break; // no more data, or not a decode stream: never spin
        const int32_t left = int32_t(level & 0xFFFF), right = int32_t(level >> 16);
        if (left >= 0x8000 || right >= 0x8000) continue;
        peak = std::max({peak, left, right});
    }
    return std::min(peak, 32767);
}

} // namespace sonbrook
