#include "pipeline/loudness_forecast.h"

#include "common/peak_limiter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

LoudnessForecast::LoudnessForecast(int channels, int rate, int bits, bool asMono)
    : Channels(channels), BytesPerSample(bits / 8), AsMono(asMono && channels == 2),
      ReleaseStep(1.0 - std::exp(-kStretch / (sonbrook::PeakLimiter::kReleaseSeconds * rate))),
      HopFrames((rate + 5) / 10)
{
    // The two sections of ITU-R BS.1770 at this rate: a high shelf of +4 dB, then a high-pass.
    double k = std::tan(std::numbers::pi * 1681.974450955533 / rate);
    double q = 0.7071752369554196;
    const double vh = std::pow(10.0, 3.999843853973347 / 20), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1 + k / q + k * k;
    const Section shelf{(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                        2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    k = std::tan(std::numbers::pi * 38.13547087602444 / rate);
    q = 0.5003270373238773;
    a0 = 1 + k / q + k * k;
    const Section highPass{1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    for (KWeighting& channel : Weighting)
        channel = {shelf, highPass};
}

void LoudnessForecast::Add(const void* samples, size_t frames)
{
    if (BytesPerSample == 2)
        AddFrames<2>(static_cast<const uint8_t*>(samples), frames);
    else
        AddFrames<3>(static_cast<const uint8_t*>(samples), frames);
}

template <int Bytes>
void LoudnessForecast::AddFrames(const uint8_t* in, size_t frames)
{
    constexpr float kScale = Bytes == 2 ? 1.0f / 32768 : 1.0f / 8388608;
    const auto next = [&in] {
        const int32_t value = Bytes == 2 ? int16_t(uint16_t(in[0] | in[1] << 8))
                                         : int32_t(uint32_t(in[0] << 8 | in[1] << 16 | in[2] << 24)) >> 8;
        in += Bytes;
        return float(value) * kScale;
    };
    for (size_t i = 0; i < frames; ++i) {
        const float left = next();
        const float right = Channels == 2 ? next() : left;
        Current.peak = std::max(Current.peak, std::max(std::fabs(left), std::fabs(right)));
        double energy = 0;
        if (AsMono || Channels == 1) {
            const double y = Weighting[0]((left + right) / 2);
            energy = y * y;
        } else {
            const double l = Weighting[0](left), r = Weighting[1](right);
            energy = l * l + r * r;
        }
        Current.energy += float(energy);
        HopEnergy += energy;
        if (++InHop == HopFrames) {
            Hops.push_back(HopEnergy);
            HopEnergy = 0;
            InHop = 0;
        }
        if (++InCurrent == kStretch) {
            Stretches.push_back(Current);
            Current = {};
            InCurrent = 0;
        }
    }
}

std::optional<double> LoudnessForecast::IntegratedLufs() const
{
    constexpr int kHopsPerBlock = 4;
    const auto lufs = [](double energy) { return -0.691 + 10 * std::log10(energy); };
    // Each block's mean energy over its channels, over the absolute gate of -70 LUFS.
    const double absoluteGate = std::pow(10.0, (-70 + 0.691) / 10);
    std::vector<double> blocks;
    double sum = 0;
    for (size_t i = 0; i + kHopsPerBlock <= Hops.size(); ++i) {
        double energy = 0;
        for (int h = 0; h < kHopsPerBlock; ++h)
            energy += Hops[i + size_t(h)];
        energy /= double(kHopsPerBlock * HopFrames);
        if (energy >= absoluteGate) {
            blocks.push_back(energy);
            sum += energy;
        }
    }
    if (blocks.empty())
        return std::nullopt;
    // The relative gate: 10 LU under the loudness of the blocks over the absolute one.
    const double relativeGate = sum / double(blocks.size()) * 0.1;
    double gated = 0;
    size_t count = 0;
    for (const double energy : blocks)
        if (energy >= relativeGate) {
            gated += energy;
            ++count;
        }
    return lufs(gated / double(count));
}

double LoudnessForecast::LossDb(double gainDb, double ceilingDb) const
{
    const double highest = std::pow(10.0, (ceilingDb - gainDb) / 20); // the peak that reaches the ceiling
    const auto needs = [&](size_t k) {
        const float peak = k < Stretches.size() ? Stretches[k].peak : k == Stretches.size() ? Current.peak : 0.0f;
        return peak > highest ? highest / peak : 1.0;
    };
    // The gain falls to what a peak needs one look-ahead before it, holds one after it, and
    // then recovers exponentially.
    double released = 1, kept = 0, total = 0;
    for (size_t k = 0; k <= Stretches.size(); ++k) {
        const double energy = k < Stretches.size() ? Stretches[k].energy : Current.energy;
        const double held = std::min({k > 0 ? needs(k - 1) : 1.0, needs(k), needs(k + 1)});
        released = std::min(held, released + (1 - released) * ReleaseStep);
        kept += released * released * energy;
        total += energy;
    }
    return kept > 0 && total > 0 ? 10 * std::log10(total / kept) : 0.0;
}
