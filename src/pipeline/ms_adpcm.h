// Microsoft ADPCM blocks, as WAV files hold them (format tag 2): a header per
// channel (predictor index, delta, first and second previous sample; stereo
// headers interleave the fields left before right), then 4-bit codes, high
// nibble first, for stereo the high nibble of each byte belonging to the left
// channel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ms_adpcm {

using Coefficients = std::array<std::array<int16_t, 2>, 32>;

// The largest frame count the reader decodes per block: its PCM must fit the
// reader's 16384-byte block buffer.
constexpr int MaxFramesPerBlock(int Channels)
{
    return 16384 / (2 * Channels);
}

// The frames a block decodes to for 1 or 2 channels, from the "fmt " samples per
// block (mono takes whole code bytes, so an odd count loses its last frame); 0
// when the block of BlockSize bytes cannot hold them or the count is out of bounds.
int FramesPerBlock(size_t BlockSize, int Channels, int SamplesPerBlock);

// The frames that the first Bytes of a block hold (a file may end inside its last
// block), before the cut at FramesPerBlock: none until the header is whole.
int FramesInPart(size_t Bytes, int Channels);

// Decodes one whole block into interleaved 16-bit frames; Out holds
// FramesPerBlock frames. Returns false, writing nothing past Out, when a
// predictor index selects none of the CoefficientCount pairs (a malformed block).
bool DecodeBlock(const uint8_t* Block, size_t BlockSize, int Channels, int SamplesPerBlock, const Coefficients& Pairs,
                 int CoefficientCount, int16_t* Out);

} // namespace ms_adpcm
