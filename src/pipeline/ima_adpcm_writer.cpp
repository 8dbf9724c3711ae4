/*
 * Writes PCM from the pipeline as an IMA ADPCM WAV file, either new or appended to an existing
 * one. Begin validates the format, then either writes a header holding estimated sizes or seeks
 * past the old data, and sizes the buffers to one block. Each WriteBlock call reads up to a
 * block's PCM, encodes it and writes it. End then patches the data size, the fact sample count and
 * the RIFF size from the actual file length and the frames read, so it must follow the last
 * WriteBlock.
 */
#include "pipeline/ima_adpcm_writer.h"

#include "common/little_endian.h"
#include "pipeline/binary_file.h"
#include "pipeline/input.h"
#include "pipeline/pipeline_exception.h"
#include "pipeline/rounding.h"

#include <algorithm>
#include <cstring>

void ImaAdpcmWriter::Begin(BinaryFile& File, TACSInput& Input, uint16_t Size, const WavHeader* ExistingFile,
                           uint64_t RiffLimit)
{
    Limit = RiffLimit;
    if (Input.SampleBits() != 16)
        throw EACSException("Cannot encode 8 bit sound into ADPCM.");
    Existing = ExistingFile;
    BlockSize = Size;
    Channels = Input.ChannelCount();
    FramesPerBlock = ima_adpcm::FramesPerBlock(BlockSize, Channels);
    // An existing file whose blocks cannot hold its own channels, or that the reader
    // cannot decode, takes no more blocks.
    if (Existing
        && ((FramesPerBlock == 0 && ima_adpcm::FramesPerBlock(BlockSize, Existing->Channels) == 0)
            || BlockSize > ima_adpcm::MaxBlockSize))
        throw EACSException("Cannot append data to this .wav file.");
    // The append case never reaches this line: a zero FramesPerBlock there is rejected just below,
    // with the format message.
    if (FramesPerBlock == 0 && !Existing)
        throw EACSException("IMA ADPCM is written in mono or stereo, with blocks of whole code groups.");
    uint32_t rate = static_cast<uint32_t>(Input.SamplesPerSecond());
    if (Existing) {
        if (FramesPerBlock == 0 || rate != Existing->SampleRate || Channels != Existing->Channels)
            throw EACSException("Cannot append data in different audio format.");
        // New blocks must start on a block boundary of the old data.
        if (Existing->DataSize % BlockSize != 0)
            throw EACSException("Cannot append data to this .wav file.");
        File.Seek(int64_t(Existing->DataOffset) + Existing->DataSize);
    } else {
        int32_t total = Input.TotalBytes();
        uint32_t samples = total > 0 ? uint32_t(total / 2 / Channels) : 0;
        // This is only an estimate, from the frame count the input announces; End overwrites it.
        uint32_t dataSize = uint32_t(RoundHalfEven(double(samples) / FramesPerBlock)) * BlockSize;
        // Layout: RIFF size at 4, fmt chunk of 20 bytes at 12, fact chunk at 40 holding the sample
        // count at 48, and data size at 56, giving 60 bytes before the data.
        uint8_t h[HeaderSize];
        std::memcpy(h, "RIFF", 4);
        PutLE32(h + 4, dataSize + 52);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        PutLE32(h + 16, 20);
        PutLE16(h + 20, 17);
        PutLE16(h + 22, uint16_t(Channels));
        PutLE32(h + 24, rate);
        // Average bytes per second. For example, 44100 Hz in 256-byte mono blocks of 505 frames
        // gives 44100 / 505 * 256 = 87 * 256 = 22272.
        PutLE32(h + 28, rate / uint32_t(FramesPerBlock) * BlockSize);
        PutLE16(h + 32, BlockSize);
        PutLE16(h + 34, 4);
        PutLE16(h + 36, 2);
        PutLE16(h + 38, uint16_t(FramesPerBlock));
        std::memcpy(h + 40, "fact", 4);
        PutLE32(h + 44, 4);
        PutLE32(h + 48, samples);
        std::memcpy(h + 52, "data", 4);
        PutLE32(h + 56, dataSize);
        File.Write(h, sizeof h);
    }
    Encoder.Reset();
    FramesRead = 0;
    // PcmBytes receives exactly one block's worth of interleaved 16-bit frames.
    PcmBytes.resize(size_t(FramesPerBlock) * size_t(Channels) * 2);
    Pcm.resize(size_t(FramesPerBlock) * size_t(Channels));
    Block.resize(BlockSize);
}

bool ImaAdpcmWriter::WriteBlock(BinaryFile& File, const std::function<int32_t(void*, int32_t)>& Read)
{
    // Zeroing the buffer means that when input ends mid-block, the rest of the block encodes
    // silence.
    std::fill(PcmBytes.begin(), PcmBytes.end(), uint8_t(0));
    size_t filled = 0;
    bool ended = false;
    while (filled < PcmBytes.size()) {
        int32_t count = Read(PcmBytes.data() + filled, int32_t(PcmBytes.size() - filled));
        if (count <= 0) {
            ended = true;
            break;
        }
        filled += size_t(count);
    }
    size_t frameBytes = 2 * size_t(Channels);
    // A partial frame counts as a whole one. For example, 6 bytes of stereo give 2 frames.
    FramesRead += int64_t((filled + frameBytes - 1) / frameBytes);
    // The pipeline's PCM is little-endian, as the machine's own order.
    std::memcpy(Pcm.data(), PcmBytes.data(), PcmBytes.size());
    Encoder.EncodeBlock(Pcm.data(), BlockSize, Channels, Block.data());
    if (uint64_t(File.Position()) + Block.size() > Limit)
        throw EACSException("The .wav file would pass 4 GiB, the most a RIFF file holds.");
    File.Write(Block.data(), Block.size());
    // The block is written even when the input ended during it, so the final partial block is
    // still saved.
    return !ended;
}

void ImaAdpcmWriter::End(BinaryFile& File)
{
    int64_t length = File.Size();
    if (Existing) {
        // Old frames are taken as whole blocks, since Begin required the old data to fill them
        // exactly.
        int64_t oldFrames = int64_t(Existing->DataSize / BlockSize) * FramesPerBlock;
        File.PatchLE32(Existing->DataSizeOffset, uint32_t(length - Existing->DataOffset));
        File.PatchLE32(Existing->FactCountOffset, uint32_t(oldFrames + FramesRead));
    } else {
        File.PatchLE32(56, uint32_t(length - HeaderSize));
        File.PatchLE32(48, uint32_t(FramesRead));
    }
    File.PatchLE32(4, uint32_t(length - 8));
}
