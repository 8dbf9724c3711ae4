#include "common/peak_limiter.h"

#include <algorithm>
#include <cmath>

namespace sonbrook {

namespace {
// Close enough to 1 to count as recovered: the exponential approach never reaches it.
constexpr double kUnheard = 1e-6;
} // namespace

PeakLimiter::PeakLimiter(uint32_t rate, float ceiling)
    : recovery_(std::exp(-1.0 / (kReleaseSeconds * rate))), ceiling_(ceiling)
{
    reset();
}

void PeakLimiter::reset()
{
    delayL_.fill(0.0f);
    delayR_.fill(0.0f);
    smoothed_.fill(1.0f);
    minimumFirst_ = minimumCount_ = 0;
    frame_ = 0;
    smoothedSlot_ = 0;
    shortfall_ = 0;
    boxSum_ = kWindow;
    dipped_ = 0;
}

bool PeakLimiter::atUnity() const
{
    return shortfall_ == 0 && dipped_ == 0 && (minimumCount_ == 0 || minimum_[minimumFirst_].gain == 1.0f);
}

// The state at unity gain stays as it is: only the delay line moves.
void PeakLimiter::delayOnly(float* left, float* right, int frames)
{
    for (int i = 0; i < frames; ++i) {
        const size_t tap = frame_ % kDelay;
        std::swap(delayL_[tap], left[i]);
        std::swap(delayR_[tap], right[i]);
        ++frame_;
    }
    smoothedSlot_ = int(frame_ % kWindow);
    minimumFirst_ = 0;
    minimumCount_ = 0;
}

void PeakLimiter::process(float* left, float* right, int frames)
{
    limit(left, right, frames, [&](int i) { return std::max(std::fabs(left[i]), std::fabs(right[i])); });
}

void PeakLimiter::process(float* left, float* right, const float* peaks, int frames)
{
    limit(left, right, frames, [&](int i) { return peaks[i]; });
}

template <typename PeakOf>
void PeakLimiter::limit(float* left, float* right, int frames, PeakOf peakOf)
{
    if (atUnity()) {
        float peak = 0.0f;
        for (int i = 0; i < frames; ++i)
            peak = std::max(peak, peakOf(i));
        if (peak <= ceiling_)
            return delayOnly(left, right, frames);
    }
    constexpr int kMask = kRing - 1;
    static_assert((kRing & kMask) == 0 && kRing > kWindow);
    // The state in locals for the loop, where the stores into the caller's samples cannot touch it.
    uint64_t frame = frame_;
    int first = minimumFirst_, count = minimumCount_, slot = smoothedSlot_, dipped = dipped_;
    double shortfall = shortfall_, boxSum = boxSum_;
    for (int i = 0; i < frames; ++i, ++frame) {
        const float peak = peakOf(i);
        const float needed = peak > ceiling_ ? ceiling_ / peak : 1.0f;

        // Smallest gain needed by any frame of the window that ends here.
        while (count > 0 && minimum_[(first + count - 1) & kMask].gain >= needed)
            --count;
        minimum_[(first + count++) & kMask] = {frame, needed};
        if (minimum_[first].frame + kWindow <= frame) {
            first = (first + 1) & kMask;
            --count;
        }
        const float held = minimum_[first].gain;

        // Fall at once, recover slowly; then average over the window, so the ramp is
        // smooth and, since every term is at most the gain the delayed frame needs, safe.
        // Kept as the shortfall under 1, the recovery is one multiplication from frame to frame.
        shortfall = std::max(1.0 - double(held), shortfall * recovery_);
        if (shortfall < kUnheard && held == 1.0f)
            shortfall = 0;
        const float term = float(1.0 - shortfall);
        dipped += (term < 1.0f) - (smoothed_[size_t(slot)] < 1.0f);
        boxSum += double(term) - smoothed_[size_t(slot)];
        smoothed_[size_t(slot)] = term;
        slot = slot + 1 == kWindow ? 0 : slot + 1;
        if (dipped == 0)
            boxSum = kWindow; // no drift once every term is 1 again
        const float gain = std::min(1.0f, float(boxSum * (1.0 / kWindow)));

        const size_t tap = frame % kDelay;
        const float outL = delayL_[tap], outR = delayR_[tap];
        delayL_[tap] = left[i];
        delayR_[tap] = right[i];
        left[i] = outL * gain;
        right[i] = outR * gain;
    }
    frame_ = frame;
    minimumFirst_ = first;
    minimumCount_ = count;
    smoothedSlot_ = slot;
    dipped_ = dipped;
    shortfall_ = shortfall;
    boxSum_ = boxSum;
}

} // namespace sonbrook
