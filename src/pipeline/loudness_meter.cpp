#include "pipeline/loudness_meter.h"

#include <ebur128.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

struct LoudnessMeter::Measure {
    ebur128_state* State;
    ~Measure() { ebur128_destroy(&State); }
};

LoudnessMeter::LoudnessMeter(int channels, int rate, bool asMono) : Channels(channels), AsMono(asMono && channels == 2)
{
    if (ebur128_state* state =
            ebur128_init(AsMono ? 1 : unsigned(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I))
        State = std::make_unique<Measure>(state);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::Add(const int16_t* samples, size_t frames)
{
    for (size_t i = 0; i < frames * size_t(Channels); ++i)
        Peak = std::max(Peak, std::abs(int32_t(samples[i])));
    if (!State)
        return;
    if (!AsMono) {
        ebur128_add_frames_short(State->State, samples, frames);
        return;
    }
    std::array<int16_t, 4096> mono;
    for (size_t done = 0; done < frames;) {
        const size_t count = std::min(mono.size(), frames - done);
        for (size_t i = 0; i < count; ++i)
            mono[i] = int16_t((int32_t(samples[2 * (done + i)]) + samples[2 * (done + i) + 1]) / 2);
        ebur128_add_frames_short(State->State, mono.data(), count);
        done += count;
    }
}

std::optional<double> LoudnessMeter::Integrated() const
{
    double lufs = 0;
    if (!State || ebur128_loudness_global(State->State, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

double replayGainDb(double lufs)
{
    return -18.0 - lufs;
}
