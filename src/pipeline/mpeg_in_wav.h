// MPEG Layer-3 audio held in a WAV file (format tag 85), decoded as a whole to
// 16-bit PCM in memory with libmpg123, for TWaveIn.
//
// The PCM lines up with the audio that was encoded: when the stream carries an
// encoder tag, libmpg123's gapless decoding drops the encoder delay and padding
// it gives; otherwise the delay of LAME-based writers (their 576 samples plus
// the decoder's 529) is dropped, and the "fact" sample count, which such writers
// give with that delay included, ends the audio.
#pragma once

#include "pipeline/wav_header_scan.h"

#include <cstdint>
#include <vector>

class BinaryFile;

struct MpegPcm {
    int Channels = 0;
    int Rate = 0;
    std::vector<uint8_t> Data;
};

// Decodes Size bytes of MPEG audio; FactSamples is the file's "fact" count (0 if
// none). Returns false when no audio could be decoded.
bool DecodeMpegAudio(const uint8_t* Data, size_t Size, uint32_t FactSamples, MpegPcm& Pcm);

// Decodes the "data" chunk of File, whose header is of kind wtACM.
bool DecodeMpegInWav(const WavHeader& Header, BinaryFile& File, MpegPcm& Pcm);

// The delay without an encoder tag: LAME's encoder delay and the decoder's.
constexpr int64_t UntaggedMpegDelay = 576 + 529;
