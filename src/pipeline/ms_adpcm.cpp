#include "pipeline/ms_adpcm.h"

#include <algorithm>

namespace ms_adpcm {
namespace {

constexpr int AdaptationTable[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

int16_t ReadS16(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

struct ChannelState {
    int Coef1, Coef2;
    int Delta;
    int Sample1, Sample2;

    int16_t Apply(int Nibble)
    {
        // Coefficients come from the file: the products may exceed 32 bits.
        int64_t prediction = (int64_t(Sample1) * Coef1 + int64_t(Sample2) * Coef2) / 256;
        int code = Nibble >= 8 ? Nibble - 16 : Nibble;
        int sample = int(std::clamp<int64_t>(prediction + int64_t(code) * Delta, -32768, 32767));
        Delta = std::max(int(int64_t(Delta) * AdaptationTable[Nibble] / 256), 16);
        Sample2 = Sample1;
        Sample1 = sample;
        return static_cast<int16_t>(sample);
    }
};

size_t HeaderSize(int Channels)
{
    return 7 * size_t(Channels);
}

} // namespace

int FramesPerBlock(size_t BlockSize, int Channels, int SamplesPerBlock)
{
    if ((Channels != 1 && Channels != 2) || SamplesPerBlock < 2 || SamplesPerBlock > MaxFramesPerBlock(Channels))
        return 0;
    size_t codeBytes = Channels == 1 ? size_t(SamplesPerBlock - 2) / 2 : size_t(SamplesPerBlock - 2);
    if (HeaderSize(Channels) + codeBytes > BlockSize)
        return 0;
    return Channels == 1 ? 2 + int(codeBytes) * 2 : SamplesPerBlock;
}

int FramesInPart(size_t Bytes, int Channels)
{
    if (Bytes < HeaderSize(Channels))
        return 0;
    // The header holds two frames; then mono codes come two to a byte, stereo one frame a byte.
    const size_t codeBytes = Bytes - HeaderSize(Channels);
    return int(2 + (Channels == 1 ? 2 * codeBytes : codeBytes));
}

bool DecodeBlock(const uint8_t* Block, size_t BlockSize, int Channels, int SamplesPerBlock, const Coefficients& Pairs,
                 int CoefficientCount, int16_t* Out)
{
    int frames = FramesPerBlock(BlockSize, Channels, SamplesPerBlock);
    ChannelState state[2]{};
    for (int c = 0; c < Channels; ++c) {
        int predictor = Block[c];
        if (predictor >= CoefficientCount)
            return false;
        const uint8_t* fields = Block + Channels;
        state[c] = {Pairs[predictor][0], Pairs[predictor][1], ReadS16(fields + 2 * c),
                    ReadS16(fields + 2 * Channels + 2 * c), ReadS16(fields + 4 * Channels + 2 * c)};
        // The block's first two frames are the second and the first previous sample.
        Out[c] = static_cast<int16_t>(state[c].Sample2);
        Out[Channels + c] = static_cast<int16_t>(state[c].Sample1);
    }
    const uint8_t* codes = Block + HeaderSize(Channels);
    int16_t* out = Out + 2 * Channels;
    // Mono: two frames per byte; stereo: one frame per byte, left in the high nibble.
    for (int i = 0; i < (frames - 2) * Channels / 2; ++i) {
        *out++ = state[0].Apply(codes[i] >> 4);
        *out++ = state[Channels - 1].Apply(codes[i] & 0x0F);
    }
    return true;
}

} // namespace ms_adpcm
