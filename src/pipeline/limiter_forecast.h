// What the loudness stage's true-peak limiter will take from the loudness of a rendering at a
// gain, foreseen from one pass over the rendering: the peak and the energy of each short
// stretch of it. The limiter's gain is followed stretch by stretch, as it falls before a peak
// over the ceiling and recovers after it, which costs a few thousandths of a pass over the
// audio: the gain that reaches a loudness target is found without trial passes. The
// forecast is close, not exact (the peaks between the samples and the K-weighting of the
// loudness are left out): within 0.1 to 0.3 dB of the loss on real songs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class LimiterForecast {
public:
    // Interleaved frames of `channels` (1 or 2) channels of `bits` 16 or 24 at `rate`; with
    // `asMono` stereo counts as the mono file it becomes.
    LimiterForecast(int channels, int rate, int bits, bool asMono);

    void Add(const void* samples, size_t frames);
    // The loudness, in dB (0 or more), that a limiter of `ceilingDb` dBTP takes from the audio
    // raised by `gainDb`.
    double LossDb(double gainDb, double ceilingDb) const;

private:
    static constexpr int kStretch = 64; // frames: the limiter's look-ahead
    template <int Bytes>
    void AddFrames(const uint8_t* Samples, size_t Frames);

    int Channels, BytesPerSample;
    bool AsMono;
    double ReleaseStep; // the limiter's recovery over one stretch
    struct Stretch {
        float peak = 0;
        float energy = 0;
    };
    std::vector<Stretch> Stretches;
    Stretch Current;
    int InCurrent = 0;
};
