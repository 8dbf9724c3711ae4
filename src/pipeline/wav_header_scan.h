// The scan that finds the format and the audio data of a RIFF WAVE file.
//
// It reads the file front sequentially: a 4-byte window slides byte by byte to
// find "RIFF" and then "WAVE" (so leading bytes and the RIFF size are passed
// over), then walks the chunks to "fmt ", for compressed kinds "fact", and
// "data", skipping any other chunk with its pad byte; chunk bodies are passed over
// by seeking, so a large chunk before "data" costs nothing. Identifiers match in
// any letter case. The scan gives up (wtUnsupported) at the end of the file, when
// "RIFF" and "WAVE" are not found within the first 8192 bytes, or after
// WavChunkLimit chunks. For appending, "data" must begin within the first 8192
// bytes. IMA and Microsoft ADPCM files are read without a "fact" chunk (their
// length then comes from the data), but never appended to without one.
//
// RF64 and BW64 files (which begin "RF64" or "BW64" in place of "RIFF") are read
// too: their "ds64" chunk gives the 64-bit size that the "data" chunk's 32-bit
// field cannot hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

enum TWavType { wtUnsupported = 0, wtPCM = 1, wtDVIADPCM = 2, wtMSADPCM = 3, wtACM = 4 };

// How wtPCM samples are coded.
enum class PcmEncoding { Integer, Float, ALaw, MuLaw };

// The name of the codec of a format tag, for messages ("GSM 6.10"); a tag this
// table does not know is named by its number.
std::string CodecName(uint16_t FormatTag);

// Where the scan reads from: a file, or memory for tests and fuzzing.
class WavByteSource {
public:
    virtual ~WavByteSource() = default;
    // Returns fewer than Count bytes only at the end.
    virtual size_t Read(uint8_t* Buffer, size_t Count) = 0;
    // Passes over Count bytes; may move past the end.
    virtual void Skip(uint64_t Count) = 0;
    virtual bool AtEnd() = 0;
};

// Which format tags the scan accepts: a reader decodes four kinds, the WAV
// writer appends to two.
enum class WavScanPurpose { Reading, Appending };

struct WavHeader {
    TWavType Kind = wtUnsupported;
    // The "fmt " format tag (of WAVE_FORMAT_EXTENSIBLE, its sub-format's), also
    // when the kind is wtUnsupported, so that a refusal can name the codec.
    uint16_t FormatTag = 0;
    PcmEncoding Encoding = PcmEncoding::Integer;
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint16_t BlockSize = 0;
    uint16_t BitsPerSample = 0;
    // WAVE_FORMAT_EXTENSIBLE's speaker positions of the channels; 0 when not given.
    uint32_t ChannelMask = 0;
    // Compressed kinds only.
    uint16_t SamplesPerBlock = 0;
    // The "fact" sample count, 0 when there is no "fact" chunk, and the offset of
    // the count.
    uint32_t FactSamples = 0;
    uint64_t FactCountOffset = 0;
    // Microsoft ADPCM predictor coefficients: at most 32 pairs are kept, and never
    // more than the "fmt " body holds.
    uint16_t CoefficientCount = 0;
    std::array<std::array<int16_t, 2>, 32> Coefficients{};
    // The "data" chunk: its size (from "ds64" in RF64 files), the offset of its
    // size field and of its first byte.
    uint64_t DataSize = 0;
    uint64_t DataSizeOffset = 0;
    uint64_t DataOffset = 0;
};

WavHeader ScanWavHeader(WavByteSource& Source, WavScanPurpose Purpose);

// Bytes consumed before "RIFF" and "WAVE" are found, and for appending before
// "data" begins; beyond this the scan gives up.
constexpr uint32_t WavScanLimit = 8192;
// Chunks passed over before "data"; beyond this the scan gives up, so that a file
// of countless small chunks cannot keep it going.
constexpr int WavChunkLimit = 1024;
// The largest "fmt " or "fact" body the scan keeps.
constexpr uint32_t WavHeaderBufferSize = 4096;

class BinaryFile;

// Scans a file from its current position.
class WavFileSource : public WavByteSource {
public:
    explicit WavFileSource(BinaryFile& File);
    size_t Read(uint8_t* Buffer, size_t Count) override;
    void Skip(uint64_t Count) override;
    bool AtEnd() override;

private:
    BinaryFile& File;
    int64_t FileSize;
    int64_t Position;
};

// Scans bytes in memory.
class WavMemorySource : public WavByteSource {
public:
    WavMemorySource(const uint8_t* Data, size_t Size) : Data(Data), Size(Size) {}
    size_t Read(uint8_t* Buffer, size_t Count) override;
    void Skip(uint64_t Count) override;
    bool AtEnd() override { return Position >= Size; }

private:
    const uint8_t* Data;
    size_t Size;
    uint64_t Position = 0;
};
