/*
 * Runs the K-weighted measure on a worker thread fed through a ring of kMeterBlocks blocks. Add
 * fills the slot after the handed-over ones outside the lock, HandOver publishes it by raising
 * Filled, and Run measures the oldest block and frees it by advancing First. One condition
 * variable wakes both sides, and every result first hands over the partial block and waits for the
 * ring to drain.
 */
#include "pipeline/loudness_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// Large blocks keep the hand-over cheap; a few of them let the meter lag behind a burst.
constexpr size_t kMeterBlockFrames = 16384;
constexpr size_t kMeterBlocks = 4;
} // namespace

LoudnessMeter::LoudnessMeter(int channels, int rate, int bits, bool asMono)
    : Measure(channels, rate, bits, asMono), FrameBytes(size_t(channels * bits / 8)), Blocks(kMeterBlocks)
{
    for (Block& block : Blocks)
        block.Bytes.resize(kMeterBlockFrames * FrameBytes);
    Worker = std::thread([this] { Run(); });
}

LoudnessMeter::~LoudnessMeter()
{
    {
        std::lock_guard lock(Mutex);
        Closing = true;
    }
    Changed.notify_all();
    Worker.join();
}

void LoudnessMeter::Add(const void* samples, size_t frames)
{
    const auto* bytes = static_cast<const uint8_t*>(samples);
    while (frames > 0) {
        size_t slot = 0;
        {
            std::unique_lock lock(Mutex);
            Changed.wait(lock, [this] { return Filled < Blocks.size(); });
            // Example: First 3 and Filled 2 in a ring of 4 give slot 1.
            slot = (First + Filled) % Blocks.size();
        }
        // The meter's thread reads only the blocks handed over: this one is the caller's.
        const size_t count = std::min(frames, kMeterBlockFrames - Filling);
        std::memcpy(Blocks[slot].Bytes.data() + Filling * FrameBytes, bytes, count * FrameBytes);
        Filling += count;
        if (Filling == kMeterBlockFrames)
            HandOver();
        bytes += count * FrameBytes;
        frames -= count;
    }
}

void LoudnessMeter::HandOver()
{
    {
        std::lock_guard lock(Mutex);
        // A partial block handed over by WaitForAll is measured for the frames it holds only.
        Blocks[(First + Filled) % Blocks.size()].Frames = Filling;
        ++Filled;
    }
    Filling = 0;
    Changed.notify_all();
}

void LoudnessMeter::Run()
{
    for (;;) {
        Block* block = nullptr;
        {
            std::unique_lock lock(Mutex);
            Changed.wait(lock, [this] { return Filled > 0 || Closing; });
            // Closing ends the thread only once the ring is empty, so blocks already handed over
            // are still measured.
            if (Filled == 0)
                return;
            block = &Blocks[First];
        }
        // Outside the lock: the block stays counted in Filled until this returns, so Add cannot
        // reuse its slot meanwhile.
        Measure.Add(block->Bytes.data(), block->Frames);
        {
            std::lock_guard lock(Mutex);
            First = (First + 1) % Blocks.size();
            --Filled;
        }
        Changed.notify_all();
    }
}

void LoudnessMeter::WaitForAll()
{
    if (Filling > 0)
        HandOver();
    std::unique_lock lock(Mutex);
    Changed.wait(lock, [this] { return Filled == 0; });
}

std::optional<double> LoudnessMeter::Integrated()
{
    WaitForAll();
    return Measure.IntegratedLufs();
}

double LoudnessMeter::SamplePeak()
{
    WaitForAll();
    return Measure.SamplePeak();
}

double replayGainDb(double lufs)
{
    // Example: audio at -23 LUFS gets +5 dB.
    return -18.0 - lufs;
}
