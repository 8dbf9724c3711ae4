// Fuzz target of the ADPCM block codecs: any block bytes and layout decode
// within the frames the layout announces, or are refused; any PCM encodes to an
// IMA ADPCM block that decodes again.
#include "pipeline/ima_adpcm.h"
#include "pipeline/ms_adpcm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The layout takes the first 6 bytes: channels, block size, samples per block,
// coefficient count; the coefficient pairs follow.
void DecodeMs(const uint8_t* Data, size_t Size)
{
    if (Size < 6)
        return;
    int channels = Data[0] % 3;
    size_t blockSize = size_t(Data[1] | Data[2] << 8);
    int samplesPerBlock = Data[3] | Data[4] << 8;
    int count = Data[5] % 34;
    Data += 6, Size -= 6;
    ms_adpcm::Coefficients pairs{};
    size_t held = std::min<size_t>(size_t(count), 32);
    if (Size < held * 4)
        return;
    for (size_t i = 0; i < held; ++i) {
        pairs[i][0] = int16_t(Data[4 * i] | Data[4 * i + 1] << 8);
        pairs[i][1] = int16_t(Data[4 * i + 2] | Data[4 * i + 3] << 8);
    }
    Data += held * 4, Size -= held * 4;
    int frames = ms_adpcm::FramesPerBlock(blockSize, channels, samplesPerBlock);
    if (frames == 0)
        return;
    if (frames > ms_adpcm::MaxFramesPerBlock(channels))
        std::abort();
    // Exactly sized, so that the sanitizer sees any access past either buffer.
    std::vector<uint8_t> block(Data, Data + std::min(Size, blockSize));
    block.resize(blockSize);
    std::vector<int16_t> out(size_t(frames) * size_t(channels));
    ms_adpcm::DecodeBlock(block.data(), blockSize, channels, samplesPerBlock, pairs, int(held), out.data());
}

void DecodeIma(const uint8_t* Data, size_t Size)
{
    if (Size < 3)
        return;
    int channels = Data[0] % 3;
    size_t blockSize = size_t(Data[1] | Data[2] << 8) % (ima_adpcm::MaxBlockSize + 1);
    Data += 3, Size -= 3;
    int frames = ima_adpcm::FramesPerBlock(blockSize, channels);
    if (frames == 0)
        return;
    if (size_t(frames) * size_t(channels) * 2 > 16384)
        std::abort();
    std::vector<uint8_t> block(Data, Data + std::min(Size, blockSize));
    block.resize(blockSize);
    std::vector<int16_t> out(size_t(frames) * size_t(channels));
    if (!ima_adpcm::DecodeBlock(block.data(), blockSize, channels, out.data()))
        return;

    // The same bytes as PCM: encoded and decoded again, the first frame is kept exactly.
    std::vector<int16_t> pcm(out.size());
    std::memcpy(pcm.data(), block.data(), std::min(block.size(), pcm.size() * 2));
    ima_adpcm::Encoder encoder;
    encoder.Reset();
    std::vector<uint8_t> encoded(blockSize);
    encoder.EncodeBlock(pcm.data(), blockSize, channels, encoded.data());
    if (!ima_adpcm::DecodeBlock(encoded.data(), blockSize, channels, out.data()))
        std::abort();
    for (int c = 0; c < channels; ++c)
        if (out[size_t(c)] != pcm[size_t(c)])
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 1)
        return 0;
    if (Data[0] & 1)
        DecodeMs(Data + 1, Size - 1);
    else
        DecodeIma(Data + 1, Size - 1);
    return 0;
}
