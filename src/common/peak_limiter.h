// Transparent look-ahead peak limiter: keeps stereo float audio below a ceiling
// without clipping. Gain falls in a smooth ramp over the look-ahead window before a
// peak arrives and recovers exponentially; the output is delayed by kDelay frames.
// The synthesiser limits its samples with it; the loudness stage, the true peaks
// between them.
#pragma once

#include <array>
#include <cstdint>

namespace sonbrook {

class PeakLimiter {
public:
    static constexpr int kDelay = 64;               // one synthesiser block
    static constexpr float kCeiling = 0.977f;       // -0.2 dBFS
    static constexpr double kReleaseSeconds = 0.08; // the time constant of the recovery

    explicit PeakLimiter(uint32_t rate, float ceiling = kCeiling);
    void reset();
    // Limits `frames` stereo frames in place; each output frame is the input of kDelay frames before.
    void process(float* left, float* right, int frames);
    // The same, with the peak of each frame given (`peaks[i]` for frame i), such as its true
    // peak: the highest level of the signal around it, between the samples included.
    void process(float* left, float* right, const float* peaks, int frames);

private:
    static constexpr int kWindow = kDelay + 1;
    static constexpr int kRing = 128; // room for kWindow + 1 needs; a power of two wraps by a mask
    struct Need {
        uint64_t frame;
        float gain;
    };

    bool atUnity() const;
    void delayOnly(float* left, float* right, int frames);
    template <typename PeakOf>
    void limit(float* left, float* right, int frames, PeakOf peakOf);

    double recovery_; // what remains of the gain's shortfall under 1 one frame later
    float ceiling_;
    uint64_t frame_ = 0;
    std::array<float, kDelay> delayL_{}, delayR_{}; // the signal, delayed
    // Sliding minimum of the gain each frame needs: a ring of increasing gains, oldest first.
    std::array<Need, kRing> minimum_{};
    int minimumFirst_ = 0, minimumCount_ = 0;
    // The released gain of the last kWindow frames, their sum, and how many are below 1.
    std::array<float, kWindow> smoothed_{};
    int smoothedSlot_ = 0; // frame_ % kWindow, counted rather than divided out for each frame
    double boxSum_ = kWindow;
    int dipped_ = 0;
    double shortfall_ = 0; // how far the released gain is under 1
};

} // namespace sonbrook
