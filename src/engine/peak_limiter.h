// Transparent look-ahead peak limiter: keeps stereo float audio below a ceiling
// without clipping. Gain falls in a smooth ramp over the look-ahead window before a
// peak arrives and recovers exponentially; the output is delayed by kDelay frames.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace sonbrook {

class PeakLimiter {
public:
    static constexpr int kDelay = 64; // one synthesiser block
    static constexpr float kCeiling = 0.977f; // -0.2 dBFS

    explicit PeakLimiter(uint32_t rate);
    void reset();
    // Limits `frames` stereo frames in place; each output frame is the input of kDelay frames before.
    void process(float* left, float* right, int frames);

private:
    static constexpr int kWindow = kDelay + 1;
    float releaseStep_;
    // Delay line of the signal, sliding minimum of the required gain, and box filter of the smoothed gain.
    std::vector<float> delayL_, delayR_;
    std::vector<float> smoothed_;
    std::deque<std::pair<uint64_t, float>> minimum_;
    uint64_t frame_ = 0;
    float released_ = 1.0f;
    double boxSum_ = 0;
};

} // namespace sonbrook
