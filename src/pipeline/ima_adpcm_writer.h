// The IMA ADPCM part of TWaveOut: the 60-byte header, one block per step, and
// the sizes and sample count completed when the run ends.
//
// Every run writes (frames div samples per block) + 1 blocks: the last block is
// completed with silence. The "fact" sample count ends up as the frames that
// were read, so readers that honour it drop that silence.
#pragma once

#include "pipeline/ima_adpcm.h"
#include "pipeline/wav_header_scan.h"

#include <cstdint>
#include <functional>
#include <vector>

class BinaryFile;
class TACSInput;

class ImaAdpcmWriter {
public:
    static constexpr int HeaderSize = 60;

    // Checks Input (16-bit, mono or stereo) and BlockSize, then writes the header,
    // or, when Existing is given, checks that the file takes Input's rate and
    // channels and positions File after its last block. Raises EACSException.
    // The file may not grow beyond RiffLimit bytes.
    void Begin(BinaryFile& File, TACSInput& Input, uint16_t BlockSize, const WavHeader* Existing, uint64_t RiffLimit);
    // Reads one block's PCM through Read (0 meaning the end) and writes the block;
    // returns false once the input has ended. Raises EACSException rather than
    // take the file past the RIFF limit.
    bool WriteBlock(BinaryFile& File, const std::function<int32_t(void*, int32_t)>& Read);
    // Completes the data size, the sample count and the RIFF size.
    void End(BinaryFile& File);

private:
    ima_adpcm::Encoder Encoder;
    const WavHeader* Existing = nullptr;
    uint16_t BlockSize = 0;
    uint64_t Limit = 0;
    int Channels = 0;
    int FramesPerBlock = 0;
    int64_t FramesRead = 0;
    std::vector<uint8_t> PcmBytes;
    std::vector<int16_t> Pcm;
    std::vector<uint8_t> Block;
};
