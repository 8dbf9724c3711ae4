// MPEG Layer-3 audio held in a WAV file (format tag 85), decoded to 16-bit PCM
// with libmpg123 as it is read, for TWaveIn. Opening scans the frames (without
// decoding them) for the exact length; seeking is sample-accurate.
//
// The PCM lines up with the audio that was encoded: when the stream carries an
// encoder tag, libmpg123's gapless decoding drops the encoder delay and padding
// it gives; otherwise the delay of LAME-based writers (their 576 samples plus
// the decoder's 529) is dropped, and the "fact" sample count, which such writers
// give with that delay included, ends the audio.
#pragma once

#include "pipeline/wav_header_scan.h"

#include <cstdint>
#include <memory>

class BinaryFile;
struct mpg123_handle_struct;

class MpegInWavDecoder {
public:
    // Header is of kind wtACM; File stays open while the decoder lives.
    MpegInWavDecoder(const WavHeader& Header, BinaryFile& File);
    ~MpegInWavDecoder();
    MpegInWavDecoder(const MpegInWavDecoder&) = delete;
    MpegInWavDecoder& operator=(const MpegInWavDecoder&) = delete;

    // False when the data holds no MPEG audio that can be decoded.
    bool Usable() const { return Frames > 0; }
    int Channels() const { return FChannels; }
    int Rate() const { return FRate; }
    // Sample frames of the audio, at most what 32-bit byte counts hold.
    int64_t SampleCount() const { return Frames; }

    bool SeekToFrame(int64_t Frame);
    // Decodes up to Size bytes (whole frames) into Out; 0 at the end. Frames that
    // a damaged stream fails to give are delivered as silence at its end, so the
    // length is the one announced.
    int32_t Read(uint8_t* Out, int32_t Size);

    // The delay without an encoder tag: LAME's encoder delay and the decoder's.
    static constexpr int64_t UntaggedDelay = 576 + 529;

    // The "data" chunk as libmpg123 reads it.
    struct DataReader {
        BinaryFile& File;
        int64_t Start;
        int64_t Size;
        int64_t Position = 0;
        // The file is positioned by the next read only after a seek: libmpg123
        // reads in small pieces, which the file's own buffering serves.
        bool Moved = true;
    };

private:
    // What libmpg123 gives for up to Wanted bytes, in whole frames; 0 when it has no more.
    size_t Decode(uint8_t* Out, size_t Wanted);

    DataReader Data;
    mpg123_handle_struct* Handle = nullptr;
    int FChannels = 0;
    long FRate = 0;
    // Frames of decoded output before the audio begins.
    int64_t Delay = 0;
    int64_t Frames = 0;
    // The next frame Read delivers.
    int64_t Position = 0;
};
