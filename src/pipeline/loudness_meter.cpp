#include "pipeline/loudness_meter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// Large blocks keep the hand-over cheap; a few of them let the meter lag behind a burst.
constexpr size_t kMeterBlockFrames = 16384;
constexpr size_t kMeterBlocks = 4;
} // namespace

struct LoudnessMeter::Measure {
    ebur128_state* State;
    ~Measure() { ebur128_destroy(&State); }
};

LoudnessMeter::LoudnessMeter(int channels, int rate, int bits, bool asMono)
    : Channels(channels), Bits(bits), AsMono(asMono && channels == 2), FrameBytes(size_t(channels * bits / 8)),
      Blocks(kMeterBlocks)
{
    if (ebur128_state* state =
            ebur128_init(AsMono ? 1 : unsigned(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I))
        State = std::make_unique<Measure>(state);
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
            if (Filled == 0)
                return;
            block = &Blocks[First];
        }
        if (Bits == 16)
            Measure16(reinterpret_cast<const int16_t*>(block->Bytes.data()), block->Frames);
        else
            Measure24(block->Bytes.data(), block->Frames);
        {
            std::lock_guard lock(Mutex);
            First = (First + 1) % Blocks.size();
            --Filled;
        }
        Changed.notify_all();
    }
}

void LoudnessMeter::Measure16(const int16_t* samples, size_t frames)
{
    int32_t peak = 0;
    for (size_t i = 0; i < frames * size_t(Channels); ++i)
        peak = std::max(peak, std::abs(int32_t(samples[i])));
    Peak = std::max(Peak, peak / 32768.0);
    if (!State)
        return;
    if (!AsMono) {
        ebur128_add_frames_short(State->State, samples, frames);
        return;
    }
    Mono.resize(frames);
    for (size_t i = 0; i < frames; ++i)
        Mono[i] = int16_t((int32_t(samples[2 * i]) + samples[2 * i + 1]) / 2);
    ebur128_add_frames_short(State->State, Mono.data(), frames);
}

// 24 bits fit a float's mantissa: the measure sees the samples as they are.
void LoudnessMeter::Measure24(const uint8_t* samples, size_t frames)
{
    const size_t values = frames * size_t(Channels);
    Scaled.resize(values);
    float peak = 0;
    for (size_t i = 0; i < values; ++i, samples += 3) {
        const int32_t value = int32_t(uint32_t(samples[0] << 8 | samples[1] << 16 | samples[2] << 24)) >> 8;
        Scaled[i] = float(value) / 8388608.0f;
        peak = std::max(peak, std::fabs(Scaled[i]));
    }
    Peak = std::max(Peak, double(peak));
    if (!State)
        return;
    if (AsMono)
        for (size_t i = 0; i < frames; ++i)
            Scaled[i] = (Scaled[2 * i] + Scaled[2 * i + 1]) / 2;
    ebur128_add_frames_float(State->State, Scaled.data(), frames);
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
    double lufs = 0;
    if (!State || ebur128_loudness_global(State->State, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

double LoudnessMeter::SamplePeak()
{
    WaitForAll();
    return Peak;
}

double replayGainDb(double lufs)
{
    return -18.0 - lufs;
}
