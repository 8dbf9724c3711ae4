// Reads the "data" chunk of an IMA or Microsoft ADPCM WAV file block by block
// and decodes each block into 16-bit PCM, for TWaveIn.
//
// The layout in the header is checked once, when the file opens: a block whose
// PCM would not fit the reader's block buffer, or that cannot hold the codes the
// header announces, is refused with an error that says so. A block with a
// malformed header found while reading ends the read with an error. A short last
// block is completed with zero bytes. Reading never goes past the "data" chunk.
#pragma once

#include "pipeline/wav_header_scan.h"

#include <cstdint>
#include <vector>

class BinaryFile;

class AdpcmBlockReader {
public:
    // Header is of kind wtDVIADPCM or wtMSADPCM; File is positioned at its first
    // data byte.
    AdpcmBlockReader(const WavHeader& Header, BinaryFile& File);

    int FramesPerBlock() const { return Frames; }
    // The "fact" sample count, cut to the frames the blocks in the file hold; without
    // one (or with 0), the frames that the data holds.
    int64_t SampleCount() const { return Samples; }

    // Positions File at the block that holds Frame; the next block decoded starts
    // at Frame itself.
    void SeekToFrame(BinaryFile& File, int64_t Frame);
    // Decodes the next block into Out (room for FramesPerBlock frames); returns the
    // bytes of PCM, 0 when no block is left.
    int32_t DecodeNext(BinaryFile& File, uint8_t* Out);

private:
    WavHeader Header;
    int Channels;
    int Frames = 0;
    int64_t Samples = 0;
    int64_t DataStart;
    int64_t DataEnd;
    int64_t Position;
    // Frames to drop from the front of the next block, after a seek.
    int SkipFrames = 0;
    std::vector<uint8_t> BlockBytes;
    std::vector<int16_t> Pcm;
};
