// The true peaks of a stereo signal, four times oversampled: each frame comes out some frames
// later with the highest level the signal reaches on either side of it, between the samples
// included. The interpolator is a windowed sinc of fixed taps run over whole chunks of
// frames in float, loops the compiler turns into vector instructions.
#pragma once

#include <array>

class TruePeakDetector {
public:
    static constexpr int kDelay = 6; // frames

    TruePeakDetector();
    // Takes `Frames` frames; hands out in their place the frames of kDelay frames before,
    // and in `Peaks` the true peak of each of them. Where no true peak can reach `Floor`, the
    // peaks may be 0 instead: a limiter whose ceiling is `Floor` needs no more, and the
    // interpolation is left out.
    void Process(float* Left, float* Right, float* Peaks, int Frames, float Floor = 0);

private:
    static constexpr int kTaps = 2 * kDelay; // input frames each interpolated value reads
    static constexpr int kKept = kTaps - 1;  // frames of before that the next chunk reads
    static constexpr int kChunk = 64;        // frames computed at once
    using Chunk = std::array<float, kChunk>;
    using Window = std::array<float, kKept + kChunk>; // one channel: the kept frames, then the chunk's

    // The highest level of each interval of a channel: frame i of the chunk handed out, and
    // the one after.
    void Intervals(const Window& Signal, Chunk& Interval) const;

    std::array<std::array<float, kTaps>, 3> Phases; // values at 1/4, 2/4 and 3/4 between frames
    float Reach = 0; // the most an interpolated value exceeds the highest sample it reads by
    Window LeftIn{}, RightIn{};
    float PreviousInterval = 0; // the peak between the last frame handed out and the one before
};
