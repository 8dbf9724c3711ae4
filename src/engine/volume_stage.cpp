#include "volume_stage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sonbrook {

namespace {

// The gain of the levels as a fraction: outputvolume / 100 x 32767 / peaklevel.
struct GainFraction {
    int64_t numerator, denominator;
};

GainFraction gainOf(const VolumeLevels& levels)
{
    int64_t peak = levels.peaklevel.load(std::memory_order_relaxed);
    if (peak == 0)
        peak = 32767; // a silent file: keep the plain gain rather than divide by zero
    return {int64_t(levels.outputvolume.load(std::memory_order_relaxed)) * 32767, int64_t(100) * peak};
}

// Starts a ramp when the gain changed since the stage's last block.
void followGain(VolumeLevels::Ramp& ramp, DWORD channel, double target)
{
    if (!ramp.started || ramp.stream != channel) { // a new stream starts at its gain
        ramp = {true, channel, target, target, kVolumeRampFrames};
    } else if (target != ramp.gain) {
        ramp.from = ramp.done < kVolumeRampFrames ? ramp.from + (ramp.gain - ramp.from) * ramp.done / kVolumeRampFrames
                                                  : ramp.gain;
        ramp.gain = target;
        ramp.done = 0;
    }
}

void notePeak(VolumeLevels& levels, int32_t loudest)
{
    if (loudest > levels.outputpeak.load(std::memory_order_relaxed))
        levels.outputpeak.store(loudest, std::memory_order_relaxed); // one thread runs a stream's stage
}

} // namespace

void volumeStage(HDSP, DWORD channel, void* buffer, DWORD length, void* user)
{
    auto& levels = *static_cast<VolumeLevels*>(user);
    // Exact integer arithmetic: the quotient truncates toward zero like the float formula,
    // without its rounding at exact results.
    const auto [numerator, denominator] = gainOf(levels);
    auto& ramp = levels.ramp;
    followGain(ramp, channel, double(numerator) / double(denominator));
    auto* samples = static_cast<int16_t*>(buffer);
    const DWORD count = length / 2;
    int32_t loudest = 0;
    DWORD i = 0;
    for (; i + 1 < count && ramp.done < kVolumeRampFrames; i += 2, ++ramp.done) {
        const double gain = ramp.from + (ramp.gain - ramp.from) * (ramp.done + 1) / kVolumeRampFrames;
        for (DWORD c = i; c < i + 2; ++c) {
            samples[c] = int16_t(std::clamp<double>(std::trunc(samples[c] * gain), -32768, 32767));
            loudest = std::max(loudest, std::abs(int32_t(samples[c])));
        }
    }
    for (; i < count; ++i) {
        // The plain 100 % gain leaves every sample as it is.
        if (numerator != denominator)
            samples[i] = int16_t(std::clamp<int64_t>(samples[i] * numerator / denominator, -32768,
                                                     32767)); // saturate: a wrap would click
        loudest = std::max(loudest, std::abs(int32_t(samples[i])));
    }
    notePeak(levels, loudest);
}

void volumeStageFloat(HDSP, DWORD channel, void* buffer, DWORD length, void* user)
{
    auto& levels = *static_cast<VolumeLevels*>(user);
    const auto [numerator, denominator] = gainOf(levels);
    const double target = double(numerator) / double(denominator);
    auto& ramp = levels.ramp;
    followGain(ramp, channel, target);
    auto* samples = static_cast<float*>(buffer);
    const DWORD count = length / sizeof(float);
    float loudest = 0;
    DWORD i = 0;
    for (; i + 1 < count && ramp.done < kVolumeRampFrames; i += 2, ++ramp.done) {
        const double gain = ramp.from + (ramp.gain - ramp.from) * (ramp.done + 1) / kVolumeRampFrames;
        for (DWORD c = i; c < i + 2; ++c) {
            samples[c] = float(samples[c] * gain);
            loudest = std::max(loudest, std::fabs(samples[c]));
        }
    }
    const bool unity = numerator == denominator;
    for (; i < count; ++i) {
        if (!unity)
            samples[i] = float(samples[i] * target);
        loudest = std::max(loudest, std::fabs(samples[i]));
    }
    notePeak(levels, int32_t(std::min(std::lround(loudest * 32767.0f), 32767L)));
}

int32_t getpeak(HSTREAM stream, const std::function<bool()>& carryOn)
{
    BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE);
    return peakUntil(stream, 0, carryOn);
}

int32_t peakUntil(HSTREAM stream, QWORD end, const std::function<bool()>& carryOn)
{
    constexpr int kReadingsBetweenQuestions = 50; // a reading covers 20 ms
    int32_t peak = 0;
    for (int reading = 1; BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED; ++reading) {
        if (carryOn && reading % kReadingsBetweenQuestions == 0 && !carryOn())
            break;
        if (end && BASS_ChannelGetPosition(stream, BASS_POS_BYTE) >= end)
            break;
        const DWORD level = BASS_ChannelGetLevel(stream);
        if (level == DWORD(-1))
            break; // no more data, or not a decode stream: never spin
        // An overload counts as full scale: what is written there is the limiter's, near it.
        peak = std::max({peak, int32_t(level & 0xFFFF), int32_t(level >> 16)});
    }
    return std::min(peak, 32767);
}

} // namespace sonbrook
