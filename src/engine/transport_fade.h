// The short fades that keep starts and stops of the audio from clicking: pause, resume, stop,
// seek and the turn of a loop.
#pragma once

#include <algorithm>
#include <cstdint>

namespace sonbrook {

// 7 ms of frames: long enough that a full-scale step becomes inaudible, short enough to feel at once.
constexpr uint32_t transportFadeFrames(uint32_t rate)
{
    return std::max<uint32_t>(1, rate * 7 / 1000);
}

// Scales frame `i` of a fade of `length` frames (interleaved stereo at `frame`): rising from
// near 0 to 1, or falling from near 1 to 0.
template <typename Sample>
void fadeFrame(Sample* frame, uint32_t i, uint32_t length, bool rising)
{
    const float gain = rising ? float(i + 1) / float(length) : float(length - i - 1) / float(length);
    frame[0] = Sample(float(frame[0]) * gain);
    frame[1] = Sample(float(frame[1]) * gain);
}

} // namespace sonbrook
