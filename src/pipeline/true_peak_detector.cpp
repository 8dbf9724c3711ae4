#include "pipeline/true_peak_detector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TruePeakDetector::TruePeakDetector()
{
    // A windowed sinc: the value at k/4 after frame i from frames i - kDelay + 1 to i + kDelay.
    constexpr double kHalfWidth = kDelay + 0.5;
    for (int k = 1; k <= 3; ++k)
        for (int j = 0; j < kTaps; ++j) {
            const double t = k / 4.0 - (j - (kDelay - 1));
            const double sinc = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            const double window = 0.5 * (1 + std::cos(std::numbers::pi * t / kHalfWidth));
            Phases[size_t(k - 1)][size_t(j)] = float(sinc * window);
        }
    for (const auto& phase : Phases) {
        float sum = 0;
        for (const float tap : phase)
            sum += std::fabs(tap);
        Reach = std::max(Reach, sum);
    }
}

// Frame i of the chunk handed out is Signal[i + kDelay - 1]; its window starts at Signal[i].
// Eight frames at a time, each tap read once for the three phases: the sums stay in registers.
void TruePeakDetector::Intervals(const Window& Signal, Chunk& Interval) const
{
    constexpr size_t kOut = kDelay - 1, kLanes = 8;
    for (size_t i = 0; i < kChunk; i += kLanes) {
        std::array<float, kLanes> quarter{}, half{}, threeQuarters{};
#pragma GCC unroll 12
        for (size_t j = 0; j < kTaps; ++j)
            for (size_t l = 0; l < kLanes; ++l) {
                const float sample = Signal[i + j + l];
                quarter[l] += Phases[0][j] * sample;
                half[l] += Phases[1][j] * sample;
                threeQuarters[l] += Phases[2][j] * sample;
            }
        for (size_t l = 0; l < kLanes; ++l) {
            const float samples = std::max(std::fabs(Signal[i + l + kOut]), std::fabs(Signal[i + l + kOut + 1]));
            const float between =
                std::max(std::max(std::fabs(quarter[l]), std::fabs(half[l])), std::fabs(threeQuarters[l]));
            Interval[i + l] = std::max(Interval[i + l], std::max(samples, between));
        }
    }
}

void TruePeakDetector::Process(float* Left, float* Right, float* Peaks, int Frames, float Floor)
{
    for (int done = 0; done < Frames; done += kChunk) {
        const int count = std::min(kChunk, Frames - done);
        // A short last chunk is filled with silence; its values past `count` are not handed out.
        std::fill(std::copy_n(Left + done, count, LeftIn.begin() + kKept), LeftIn.end(), 0.0f);
        std::fill(std::copy_n(Right + done, count, RightIn.begin() + kKept), RightIn.end(), 0.0f);
        int reaching = 0; // samples from which an interpolated value may reach the floor
        for (size_t i = 0; i < LeftIn.size(); ++i)
            reaching += (std::fabs(LeftIn[i]) * Reach >= Floor) | (std::fabs(RightIn[i]) * Reach >= Floor);
        std::copy_n(LeftIn.begin() + kDelay - 1, count, Left + done);
        std::copy_n(RightIn.begin() + kDelay - 1, count, Right + done);
        if (reaching == 0) {
            std::fill_n(Peaks + done, count, 0.0f);
            PreviousInterval = 0;
        } else {
            Chunk interval{};
            Intervals(LeftIn, interval);
            Intervals(RightIn, interval);
            for (int i = 0; i < count; ++i)
                Peaks[done + i] = std::max(i == 0 ? PreviousInterval : interval[size_t(i - 1)], interval[size_t(i)]);
            PreviousInterval = interval[size_t(count - 1)];
        }
        std::copy_n(LeftIn.begin() + count, kKept, LeftIn.begin());
        std::copy_n(RightIn.begin() + count, kKept, RightIn.begin());
    }
}
