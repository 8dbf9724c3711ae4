// MPEG Layer-3 audio held in a WAV file (format tag 85), decoded to 16-bit PCM
// with libmpg123 as it is read, for TWaveIn. One pass over the data decodes it:
// opening reads only the first frames, and the length comes from the encoder
// tag or the "fact" count (a stream with neither is scanned for it). Seeking is
// sample-accurate. Like other decoders, it resyncs through damaged data.
//
// The PCM lines up with the audio that was encoded: when the stream carries an
// encoder tag, libmpg123's gapless decoding drops the encoder delay and padding
// it gives; otherwise the delay of LAME-based writers (their 576 samples plus
// the decoder's 529) is dropped, and the "fact" sample count, which such writers
// give with that delay included, ends the audio. A count far below what the
// data's size and bit rate give is wrong: the stream is then scanned instead.
//
// What cannot be delivered is said through the warning sink, and the audio then
// ends early: a change of format inside the stream ends the audio there, and a
// stream that gives less than its length announced (damage that lost frames)
// is reported with what is missing.
#pragma once

#include "pipeline/wav_header_scan.h"

#include <cstdint>
#include <functional>
#include <string>

class BinaryFile;
struct mpg123_handle_struct;

class MpegInWavDecoder {
public:
    using WarningSink = std::function<void(const std::string&)>;

    // Header is of kind wtACM; File stays open while the decoder lives.
    MpegInWavDecoder(const WavHeader& Header, BinaryFile& File, WarningSink Warn);
    ~MpegInWavDecoder();
    MpegInWavDecoder(const MpegInWavDecoder&) = delete;
    MpegInWavDecoder& operator=(const MpegInWavDecoder&) = delete;

    // False when the data holds no MPEG audio that can be decoded.
    bool Usable() const { return Frames > 0; }
    int Channels() const { return FChannels; }
    int Rate() const { return FRate; }
    // Sample frames the audio announces, at most what 32-bit byte counts hold.
    int64_t SampleCount() const { return Frames; }

    bool SeekToFrame(int64_t Frame);
    // Decodes up to Size bytes (whole frames) into Out; 0 at the end.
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
    // Decodes the next MPEG frame into Pending; false when the stream gives no
    // more or its format changes.
    bool DecodeFrame();
    // The stream gives no more: says what is missing of the length announced.
    void EndOfStream();
    void Warn(const std::string& Text);
    std::string TimeText(int64_t Frame) const;

    DataReader Data;
    WarningSink Sink;
    mpg123_handle_struct* Handle = nullptr;
    int FChannels = 0;
    long FRate = 0;
    // Frames of decoded output before the audio begins.
    int64_t Delay = 0;
    int64_t Frames = 0;
    // The next frame Read delivers.
    int64_t Position = 0;
    // Decoded PCM not yet delivered, in libmpg123's buffer.
    const unsigned char* Pending = nullptr;
    size_t PendingSize = 0;
    // The stream gives no more audio (its end, damage beyond repair, or a change
    // of format); what was missing has been reported.
    bool Ended = false;
};
