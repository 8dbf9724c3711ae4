// The loudness of 16- or 24-bit PCM as EBU R128 (ITU-R BS.1770) measures it: each channel
// K-weighted, the mean energy of blocks of 400 ms every 100 ms, gated at -70 LUFS and again
// 10 LU under the loudness of the blocks over that; and the highest sample. The blocks fall
// where libebur128 forms them, and its readings agree (tests). Fed from one thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class KWeightedLoudness {
public:
    // Interleaved frames of `channels` (1 or 2) channels of `bits` 16 or 24 (packed
    // little-endian) at `rate`; with `asMono`, stereo is measured as the mono file it becomes
    // (the two channels averaged).
    KWeightedLoudness(int channels, int rate, int bits, bool asMono);

    void Add(const void* samples, size_t frames)
    {
        Add(samples, frames, [](double, float) {});
    }
    // The same, telling `each` every frame's K-weighted energy and its highest sample.
    template <class Each>
    void Add(const void* samples, size_t frames, Each&& each);

    // LUFS; none for audio too short or too quiet to measure (the gates hold nothing).
    std::optional<double> IntegratedLufs() const;
    // The highest sample magnitude, full scale 1.0.
    double SamplePeak() const { return Peak; }

private:
    // Both channels of a stereo frame side by side: the filter runs on the two at once.
    using Pair = double __attribute__((vector_size(16)));
    // One section of the filter (transposed direct form II), on one channel or a pair.
    template <class Value>
    struct Section {
        double b0, b1, b2, a1, a2;
        Value z1{}, z2{};
        Value operator()(Value x)
        {
            const Value y = b0 * x + z1;
            z1 = (b1 * x + z2) - a1 * y; // the one product that waits for y comes last
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    // A high shelf of +4 dB, then a high-pass.
    template <class Value>
    struct KWeighting {
        Section<Value> shelf, highPass;
        Value operator()(Value x) { return highPass(shelf(x)); }
    };
    enum class Layout { Mono, MonoOfStereo, Stereo };
    template <int Bytes, Layout L, class Each>
    void AddFrames(const uint8_t* in, size_t frames, Each& each);

    int BytesPerSample;
    Layout Kind;
    KWeighting<double> One; // mono, and stereo measured as mono
    KWeighting<Pair> Both;  // stereo
    int HopFrames;          // 100 ms: the step of the blocks
    std::vector<double> Hops;
    double HopEnergy = 0;
    int InHop = 0;
    float Peak = 0;
};

template <class Each>
void KWeightedLoudness::Add(const void* samples, size_t frames, Each&& each)
{
    const auto* in = static_cast<const uint8_t*>(samples);
    // One loop for each depth and layout: the choice stays out of the loop over the frames.
    if (BytesPerSample == 2) {
        if (Kind == Layout::Stereo)
            AddFrames<2, Layout::Stereo>(in, frames, each);
        else if (Kind == Layout::MonoOfStereo)
            AddFrames<2, Layout::MonoOfStereo>(in, frames, each);
        else
            AddFrames<2, Layout::Mono>(in, frames, each);
    } else {
        if (Kind == Layout::Stereo)
            AddFrames<3, Layout::Stereo>(in, frames, each);
        else if (Kind == Layout::MonoOfStereo)
            AddFrames<3, Layout::MonoOfStereo>(in, frames, each);
        else
            AddFrames<3, Layout::Mono>(in, frames, each);
    }
}

template <int Bytes, KWeightedLoudness::Layout L, class Each>
void KWeightedLoudness::AddFrames(const uint8_t* in, size_t frames, Each& each)
{
    constexpr float kScale = Bytes == 2 ? 1.0f / 32768 : 1.0f / 8388608;
    const auto next = [&in] {
        const int32_t value = Bytes == 2 ? int16_t(uint16_t(in[0] | in[1] << 8))
                                         : int32_t(uint32_t(in[0] << 8 | in[1] << 16 | in[2] << 24)) >> 8;
        in += Bytes;
        return float(value) * kScale;
    };
    float peak = Peak;
    for (size_t i = 0; i < frames; ++i) {
        const float left = next();
        const float right = L == Layout::Mono ? left : next();
        const float highest = std::max(std::fabs(left), std::fabs(right));
        peak = std::max(peak, highest);
        double energy = 0;
        if constexpr (L == Layout::Stereo) {
            const Pair y = Both(Pair{left, right});
            const Pair squares = y * y;
            energy = squares[0] + squares[1];
        } else {
            const double y = One(L == Layout::Mono ? left : (left + right) / 2);
            energy = y * y;
        }
        each(energy, highest);
        HopEnergy += energy;
        if (++InHop == HopFrames) {
            Hops.push_back(HopEnergy);
            HopEnergy = 0;
            InHop = 0;
        }
    }
    Peak = peak;
}
