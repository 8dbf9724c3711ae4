// The integrated loudness of 16- or 24-bit PCM as EBU R128 measures it, and its highest
// sample: what a loudness target and the ReplayGain tags of a file need.
//
// The K-weighting filter costs a good part of what decoding an MP3 file costs, so the measure
// runs on a thread of its own: Add copies the samples into one of a few large blocks, hands each over
// when it is full and returns while the meter's thread measures the blocks before. The
// results hand over the last block and wait until everything is measured.
#pragma once

#include "pipeline/k_weighted_loudness.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class LoudnessMeter {
public:
    // Interleaved frames of `channels` channels at `rate`, of `bits` 16 (native 16-bit samples)
    // or 24 (packed little-endian 3-byte samples). With `asMono`, stereo is measured as the
    // mono file it becomes (the two channels averaged), as the MP3 encoder makes it.
    LoudnessMeter(int channels, int rate, int bits = 16, bool asMono = false);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // From one thread at a time; waits while every block is still to measure.
    void Add(const void* samples, size_t frames);
    // LUFS; none for audio too short or too quiet to measure (the gates hold nothing).
    std::optional<double> Integrated();
    // The highest sample magnitude, full scale 1.0.
    double SamplePeak();

private:
    void Run();
    void HandOver();
    void WaitForAll();

    KWeightedLoudness Measure; // the meter's thread's; read once it has measured everything
    const size_t FrameBytes;

    struct Block {
        std::vector<uint8_t> Bytes;
        size_t Frames = 0;
    };
    std::vector<Block> Blocks; // a ring: the meter's thread takes them in order
    size_t First = 0;          // the oldest block handed over and not measured yet
    size_t Filled = 0;         // blocks handed over and not measured yet
    size_t Filling = 0;        // frames in the block after them, the adding thread's
    bool Closing = false;
    std::mutex Mutex;
    std::condition_variable Changed;
    std::thread Worker; // last: started once everything it reads is there
};

// The gain that brings audio of `lufs` to the ReplayGain level (-18 LUFS), in dB.
double replayGainDb(double lufs);
