#include "common/peak_limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using sonbrook::PeakLimiter;

namespace {
constexpr int kFrames = 44100;

struct Signal {
    std::vector<float> left, right;
    explicit Signal(float (*f)(int)) : left(kFrames), right(kFrames)
    {
        for (int i = 0; i < kFrames; ++i)
            left[i] = right[i] = f(i);
    }
};

float sine(int i, float amplitude)
{
    return amplitude * std::sin(float(i) * 0.0627f);
}
} // namespace

TEST(PeakLimiter, QuietAudioPassesUntouchedOnlyDelayed)
{
    Signal s([](int i) { return sine(i, 0.9f); });
    const auto original = s.left;
    PeakLimiter limiter(44100);
    limiter.process(s.left.data(), s.right.data(), kFrames);
    for (int i = 0; i < PeakLimiter::kDelay; ++i)
        EXPECT_EQ(s.left[i], 0.0f);
    for (int i = PeakLimiter::kDelay; i < kFrames; ++i)
        ASSERT_EQ(s.left[i], original[i - PeakLimiter::kDelay]) << i;
}

TEST(PeakLimiter, LoudAudioNeverExceedsTheCeilingAndGainMovesSmoothly)
{
    // A quiet tone with a sudden burst four times over full scale in the middle.
    Signal s([](int i) { return sine(i, i > 20000 && i < 20500 ? 4.0f : 0.5f); });
    const auto original = s.left;
    PeakLimiter limiter(44100);
    // In uneven pieces, as a stream renders them.
    for (int done = 0, piece = 1; done < kFrames; done += piece, piece = piece * 3 % 997 + 1)
        limiter.process(s.left.data() + done, s.right.data() + done, std::min(piece, kFrames - done));
    float peak = 0, biggestStep = 0, previousGain = 1;
    for (int i = PeakLimiter::kDelay; i < kFrames; ++i) {
        peak = std::max(peak, std::fabs(s.left[i]));
        const float in = original[i - PeakLimiter::kDelay];
        if (std::fabs(in) > 0.05f) {
            const float gain = s.left[i] / in;
            biggestStep = std::max(biggestStep, std::fabs(gain - previousGain));
            previousGain = gain;
        }
    }
    EXPECT_LE(peak, PeakLimiter::kCeiling + 1e-6f);
    EXPECT_LT(biggestStep, 0.1f); // a ramp over the look-ahead window, not a jump
    // The gain recovers fully: a second later the quiet input comes through exactly.
    Signal quiet([](int i) { return sine(i, 0.5f); });
    const auto quietOriginal = quiet.left;
    limiter.process(quiet.left.data(), quiet.right.data(), kFrames);
    for (int i = kFrames - 1000; i < kFrames; ++i)
        ASSERT_EQ(quiet.left[i], quietOriginal[i - PeakLimiter::kDelay]) << i;
}
