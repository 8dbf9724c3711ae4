// What the loudness stage will find in a rendering, from one pass over it: its integrated
// loudness, and what the stage's true-peak limiter will take from that loudness
// at a gain. For the limiter, the peak and the energy of each short stretch are kept, and the
// limiter's gain is followed stretch by stretch, as it falls before a peak over the ceiling
// and recovers after it, which costs a few thousandths of a pass over the audio: the gain
// that reaches a loudness target is found without trial passes. That part is close, not
// exact (the peaks between the samples are left out, the limiter is followed stretch by
// stretch rather than frame by frame).
#pragma once

#include "pipeline/k_weighted_loudness.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class LoudnessForecast {
public:
    // Interleaved frames of `channels` (1 or 2) channels of `bits` 16 or 24 at `rate`; with
    // `asMono` stereo counts as the mono file it becomes.
    LoudnessForecast(int channels, int rate, int bits, bool asMono);

    void Add(const void* samples, size_t frames);
    // The integrated loudness of what was added, in LUFS; none for audio too short or too
    // quiet to measure.
    std::optional<double> IntegratedLufs() const { return Measure.IntegratedLufs(); }
    // The loudness, in dB (0 or more), that a limiter of `ceilingDb` dBTP takes from the audio
    // raised by `gainDb`.
    double LossDb(double gainDb, double ceilingDb) const;

private:
    static constexpr int kStretch = 64; // frames: the limiter's look-ahead

    KWeightedLoudness Measure;
    double ReleaseStep; // the limiter's recovery over one stretch
    struct Stretch {
        float peak = 0;
        float energy = 0;
    };
    std::vector<Stretch> Stretches;
    Stretch Current;
    int InCurrent = 0;
};
