/*
 * Measures integrated loudness in the BS.1770 manner. The constructor derives coefficients for
 * both filter sections at the sample rate and copies them into a scalar filter and a two-lane
 * filter. Add, in the header, sums each frame's K-weighted energy into 100 ms hops. IntegratedLufs
 * then forms overlapping 4-hop blocks from those hops and applies the absolute and relative gates.
 */
#include "pipeline/k_weighted_loudness.h"

#include <numbers>

// For example, HopFrames is rounded to the nearest frame: 48000 Hz gives 4800 and 22050 Hz gives
// 2205.
KWeightedLoudness::KWeightedLoudness(int channels, int rate, int bits, bool asMono)
    : BytesPerSample(bits / 8), Kind(channels == 1 ? Layout::Mono
                                     : asMono      ? Layout::MonoOfStereo
                                                   : Layout::Stereo),
      HopFrames((rate + 5) / 10)
{
    // The two sections of ITU-R BS.1770 at this rate.
    double k = std::tan(std::numbers::pi * 1681.974450955533 / rate);
    double q = 0.7071752369554196;
    const double vh = std::pow(10.0, 3.999843853973347 / 20), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1 + k / q + k * k;
    const Section<double> shelf{(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                                2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    k = std::tan(std::numbers::pi * 38.13547087602444 / rate);
    q = 0.5003270373238773;
    a0 = 1 + k / q + k * k;
    const Section<double> highPass{1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    // The scalar and paired filters share the same coefficients; only the state type differs.
    One = {shelf, highPass};
    const auto pair = [](const Section<double>& s) { return Section<Pair>{s.b0, s.b1, s.b2, s.a1, s.a2}; };
    Both = {pair(shelf), pair(highPass)};
}

std::optional<double> KWeightedLoudness::IntegratedLufs() const
{
    constexpr int kHopsPerBlock = 4;
    const auto lufs = [](double energy) { return -0.691 + 10 * std::log10(energy); };
    const double absoluteGate = std::pow(10.0, (-70 + 0.691) / 10);
    std::vector<double> blocks; // the mean energy of each block over the absolute gate
    double sum = 0;
    // Block i is made of hops i to i+3, so blocks of 400 ms overlap by 300 ms. A hop still being
    // filled is left out, and fewer than 4 hops give no result.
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
    // The relative gate is a tenth of the mean block energy, 10 dB below it. At least one block is
    // at or above the mean, so count cannot be zero.
    const double relativeGate = sum / double(blocks.size()) * 0.1; // 10 LU under their loudness
    double gated = 0;
    size_t count = 0;
    for (const double energy : blocks)
        if (energy >= relativeGate) {
            gated += energy;
            ++count;
        }
    return lufs(gated / double(count));
}
