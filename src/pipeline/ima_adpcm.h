// IMA (DVI) ADPCM blocks, as WAV files hold them (format tag 17): for each
// channel a 4-byte header (the first sample, the step index, a reserved 0), then
// 4-bit codes, low nibble first; stereo blocks alternate 4 bytes of left codes
// with 4 bytes of right codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ima_adpcm {

// The largest block the reader decodes: its PCM must fit the reader's 16384-byte
// block buffer.
constexpr size_t MaxBlockSize = 4096;

// The frames one block of BlockSize bytes holds for 1 or 2 channels; 0 when such
// a block holds no whole layout (too small, or stereo codes that do not fill
// whole 8-byte groups).
int FramesPerBlock(size_t BlockSize, int Channels);

// The frames that the first Bytes of a block hold (a file may end inside its last
// block), before the cut at FramesPerBlock: none until every channel's header is
// whole.
int FramesInPart(size_t Bytes, int Channels);

// Decodes one whole block into interleaved 16-bit frames; Out holds
// FramesPerBlock frames. Returns false, writing nothing past Out, when a header's
// step index is beyond the table (the block is malformed).
bool DecodeBlock(const uint8_t* Block, size_t BlockSize, int Channels, int16_t* Out);

// Encodes blocks of FramesPerBlock frames, carrying each channel's step index
// from one block to the next.
class Encoder {
public:
    // Starts a new file: both step indices back to 0.
    void Reset();
    // Pcm holds FramesPerBlock(BlockSize, Channels) interleaved frames.
    void EncodeBlock(const int16_t* Pcm, size_t BlockSize, int Channels, uint8_t* Block);

private:
    uint8_t StepIndex[2] = {0, 0};
};

} // namespace ima_adpcm
