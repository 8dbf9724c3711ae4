#include "pipeline/adpcm_block_reader.h"

#include "pipeline/binary_file.h"
#include "pipeline/ima_adpcm.h"
#include "pipeline/ms_adpcm.h"
#include "pipeline/pipeline_exception.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

AdpcmBlockReader::AdpcmBlockReader(const WavHeader& Header, BinaryFile& File)
    : Header(Header), Channels(Header.Channels), DataStart(int64_t(Header.DataOffset)), Position(DataStart)
{
    bool ima = Header.Kind == wtDVIADPCM;
    if (ima && Header.BlockSize <= ima_adpcm::MaxBlockSize)
        Frames = ima_adpcm::FramesPerBlock(Header.BlockSize, Channels);
    else if (!ima)
        Frames = ms_adpcm::FramesPerBlock(Header.BlockSize, Channels, Header.SamplesPerBlock);
    if (Frames == 0)
        throw EACSException(ima ? "The IMA ADPCM block layout of the file is not supported"
                                : "The Microsoft ADPCM block layout of the file is not supported");
    // A "data" size beyond the end of the file (or the size of a stream of unknown
    // length) stops at the end of the file.
    const int64_t held =
        int64_t(std::min<uint64_t>(Header.DataSize, uint64_t(std::max<int64_t>(File.Size() - DataStart, 0))));
    DataEnd = DataStart + held;
    const int64_t whole = held / Header.BlockSize;
    const size_t rest = size_t(held % Header.BlockSize);
    // Without a "fact" count (or with 0, which other readers take as absent too) the
    // data tells: its whole blocks and the frames a cut last block holds.
    int64_t samples = whole * Frames;
    if (Header.FactSamples > 0)
        samples = std::min<int64_t>(Header.FactSamples, (whole + (rest > 0)) * Frames);
    else if (rest > 0)
        samples +=
            std::min(Frames, ima ? ima_adpcm::FramesInPart(rest, Channels) : ms_adpcm::FramesInPart(rest, Channels));
    // Sizes in bytes of the delivered PCM stay within 32 bits.
    Samples = std::min<int64_t>(samples, std::numeric_limits<int32_t>::max() / (2 * Channels));
    BlockBytes.resize(Header.BlockSize);
    Pcm.resize(size_t(Frames) * size_t(Channels));
}

void AdpcmBlockReader::SeekToFrame(BinaryFile& File, int64_t Frame)
{
    Position = std::min(DataEnd, DataStart + Frame / Frames * Header.BlockSize);
    SkipFrames = int(Frame % Frames);
    File.Seek(Position);
}

int32_t AdpcmBlockReader::DecodeNext(BinaryFile& File, uint8_t* Out)
{
    size_t wanted = size_t(std::min<int64_t>(Header.BlockSize, DataEnd - Position));
    size_t got = wanted > 0 ? File.Read(BlockBytes.data(), wanted) : 0;
    if (got == 0)
        return 0;
    Position += int64_t(got);
    std::fill(BlockBytes.begin() + int64_t(got), BlockBytes.end(), uint8_t(0));
    bool ok = Header.Kind == wtDVIADPCM
                  ? ima_adpcm::DecodeBlock(BlockBytes.data(), BlockBytes.size(), Channels, Pcm.data())
                  : ms_adpcm::DecodeBlock(BlockBytes.data(), BlockBytes.size(), Channels, Header.SamplesPerBlock,
                                          Header.Coefficients, Header.CoefficientCount, Pcm.data());
    if (!ok)
        throw EACSException(Header.Kind == wtDVIADPCM ? "The file holds a malformed IMA ADPCM block"
                                                      : "The file holds a malformed Microsoft ADPCM block");
    size_t skip = size_t(std::exchange(SkipFrames, 0)) * size_t(Channels);
    size_t bytes = (Pcm.size() - skip) * sizeof(int16_t);
    // The PCM is little-endian in the buffer, as everywhere in the pipeline.
    std::memcpy(Out, Pcm.data() + skip, bytes);
    return int32_t(bytes);
}
