#include "peak_limiter.h"

#include <algorithm>
#include <cmath>

namespace sonbrook {

PeakLimiter::PeakLimiter(uint32_t rate)
    : releaseStep_(float(1.0 - std::exp(-1.0 / (0.08 * rate)))) // 80 ms recovery
{
    reset();
}

void PeakLimiter::reset()
{
    delayL_.assign(kDelay, 0.0f);
    delayR_.assign(kDelay, 0.0f);
    smoothed_.assign(kWindow, 1.0f);
    minimum_.clear();
    frame_ = 0;
    released_ = 1.0f;
    boxSum_ = kWindow;
}

void PeakLimiter::process(float* left, float* right, int frames)
{
    for (int i = 0; i < frames; ++i) {
        const size_t slot = frame_ % kWindow;
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        const float needed = peak > kCeiling ? kCeiling / peak : 1.0f;

        // Smallest gain needed by any frame of the window that ends here.
        while (!minimum_.empty() && minimum_.back().second >= needed) minimum_.pop_back();
        minimum_.emplace_back(frame_, needed);
        while (minimum_.front().first + kWindow <= frame_) minimum_.pop_front();
        const float held = minimum_.front().second;

        // Fall at once, recover slowly; then average over the window, so the ramp is
        // smooth and, since every term is at most the gain the delayed frame needs, safe.
        released_ = std::min(held, released_ + (1.0f - released_) * releaseStep_);
        boxSum_ += released_ - smoothed_[slot];
        smoothed_[slot] = released_;
        const float gain = std::min(1.0f, float(boxSum_ / kWindow));

        const size_t tap = frame_ % kDelay;
        const float outL = delayL_[tap], outR = delayR_[tap];
        delayL_[tap] = left[i];
        delayR_[tap] = right[i];
        left[i] = outL * gain;
        right[i] = outR * gain;
        ++frame_;
    }
}

} // namespace sonbrook
