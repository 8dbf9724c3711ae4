// What the loudness stage will find in a rendering, from one pass over it: its integrated
// loudness, K-weighted and gated as EBU R128 measures it (blocks of 400 ms every 100 ms, as
// libebur128 forms them), and what the stage's true-peak limiter will take from that loudness
// at a gain. For the limiter, the peak and the energy of each short stretch are kept, and the
// limiter's gain is followed stretch by stretch, as it falls before a peak over the ceiling
// and recovers after it, which costs a few thousandths of a pass over the audio: the gain
// that reaches a loudness target is found without trial passes. That part is close, not
// exact (the peaks between the samples are left out, the limiter is followed stretch by
// stretch rather than frame by frame).
#pragma once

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
    std::optional<double> IntegratedLufs() const;
    // The loudness, in dB (0 or more), that a limiter of `ceilingDb` dBTP takes from the audio
    // raised by `gainDb`.
    double LossDb(double gainDb, double ceilingDb) const;

private:
    static constexpr int kStretch = 64; // frames: the limiter's look-ahead
    // One section of the K-weighting filter of EBU R128 (transposed direct form II).
    struct Section {
        double b0, b1, b2, a1, a2;
        double z1 = 0, z2 = 0;
        double operator()(double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    struct KWeighting {
        Section shelf, highPass;
        double operator()(double x) { return highPass(shelf(x)); }
    };
    template <int Bytes>
    void AddFrames(const uint8_t* Samples, size_t Frames);

    int Channels, BytesPerSample;
    bool AsMono;
    double ReleaseStep; // the limiter's recovery over one stretch
    KWeighting Weighting[2];
    struct Stretch {
        float peak = 0;
        float energy = 0;
    };
    std::vector<Stretch> Stretches;
    Stretch Current;
    int InCurrent = 0;
    // The energy of each 100 ms, the step of the loudness blocks.
    int HopFrames;
    std::vector<double> Hops;
    double HopEnergy = 0;
    int InHop = 0;
};
