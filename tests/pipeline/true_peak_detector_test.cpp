// The true-peak detector: the frames come out kDelay frames late, each with the highest level
// the signal reaches around it, the same whatever the size of the blocks it is given.
#include "pipeline/true_peak_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct Detected {
    std::vector<float> left, right, peaks;
};

// Runs the signal through a detector in blocks of the sizes given, in turn.
Detected Detect(std::vector<float> left, std::vector<float> right, const std::vector<int>& blocks)
{
    TruePeakDetector detector;
    Detected out{left, right, std::vector<float>(left.size())};
    size_t done = 0;
    for (size_t b = 0; done < left.size(); ++b) {
        const int count = std::min(blocks[b % blocks.size()], int(left.size() - done));
        detector.Process(out.left.data() + done, out.right.data() + done, out.peaks.data() + done, count);
        done += size_t(count);
    }
    return out;
}

} // namespace

TEST(TruePeakDetector, SeesTheCrestsBetweenTheSamplesOfEitherChannel)
{
    // A sine at a quarter of the rate, sampled 45 degrees from its crests: the samples reach
    // 0.5 / sqrt(2) only, the signal 0.5. The other channel is silent.
    constexpr int kFrames = 1000;
    std::vector<float> sine(kFrames), silence(kFrames);
    for (int i = 0; i < kFrames; ++i)
        sine[size_t(i)] = float(0.5 * std::sin(std::numbers::pi / 2 * i + std::numbers::pi / 4));
    for (const bool onTheRight : {false, true}) {
        const Detected out = onTheRight ? Detect(silence, sine, {kFrames}) : Detect(sine, silence, {kFrames});
        const std::vector<float>& delayed = onTheRight ? out.right : out.left;
        for (int i = 0; i < kFrames; ++i)
            ASSERT_EQ(delayed[size_t(i)],
                      i < TruePeakDetector::kDelay ? 0.0f : sine[size_t(i - TruePeakDetector::kDelay)]);
        for (int i = 100; i < kFrames - 100; ++i) {
            EXPECT_NEAR(out.peaks[size_t(i)], 0.5f, 0.5f * 0.03f) << i; // within 0.25 dB
            EXPECT_GT(out.peaks[size_t(i)], std::fabs(delayed[size_t(i)]) * 1.3f) << i;
        }
    }
}

TEST(TruePeakDetector, GivesTheSameWhateverTheBlockSizes)
{
    constexpr int kFrames = 5000;
    std::vector<float> left(kFrames), right(kFrames);
    uint32_t noise = 1;
    for (int i = 0; i < kFrames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        left[size_t(i)] = float(int32_t(noise) >> 8) / 8388608.0f;
        right[size_t(i)] = float(std::sin(i * 0.3));
    }
    const Detected whole = Detect(left, right, {kFrames});
    const Detected pieces = Detect(left, right, {1, 63, 64, 65, 7, 200});
    EXPECT_EQ(pieces.left, whole.left);
    EXPECT_EQ(pieces.right, whole.right);
    EXPECT_EQ(pieces.peaks, whole.peaks);
    // A peak is never below the frames it sits between.
    for (int i = 1; i < kFrames; ++i)
        ASSERT_GE(whole.peaks[size_t(i)], std::max({std::fabs(whole.left[size_t(i)]), std::fabs(whole.right[size_t(i)]),
                                                    std::fabs(whole.left[size_t(i - 1)])}));
}

TEST(TruePeakDetector, BelowAFloorMayGiveTheSamplesButNeverHidesAPeakAboveIt)
{
    // Loud stretches at a quarter of the rate between quiet ones: the loud crests between the
    // samples reach 0.9, their samples 0.64; the quiet parts stay far under the floor.
    constexpr int kFrames = 4000;
    constexpr float kFloor = 0.5f;
    std::vector<float> left(kFrames), right(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const double level = (i / 500) % 2 ? 0.9 : 0.05;
        left[size_t(i)] = float(level * std::sin(std::numbers::pi / 2 * i + std::numbers::pi / 4));
        right[size_t(i)] = -left[size_t(i)];
    }
    TruePeakDetector exact, floored;
    std::vector<float> l1 = left, r1 = right, p1(kFrames), l2 = left, r2 = right, p2(kFrames);
    exact.Process(l1.data(), r1.data(), p1.data(), kFrames);
    floored.Process(l2.data(), r2.data(), p2.data(), kFrames, kFloor);
    EXPECT_EQ(l2, l1);
    EXPECT_EQ(r2, r1);
    int lower = 0;
    for (int i = 0; i < kFrames; ++i) {
        if (p1[size_t(i)] >= kFloor)
            ASSERT_EQ(p2[size_t(i)], p1[size_t(i)]) << i;
        else
            ASSERT_LT(p2[size_t(i)], kFloor) << i;
        lower += p2[size_t(i)] < p1[size_t(i)];
    }
    EXPECT_GT(lower, 0) << "the quiet chunks are not interpolated";
}
