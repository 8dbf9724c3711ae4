#include "pipeline/wav_header_scan.h"

#include "common/little_endian.h"
#include "pipeline/binary_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

enum class ScanState { RIFF, WAVE, FMT, FACT, DATA };

// The running window of the last four bytes consumed, and the count consumed.
class Scanner {
public:
    explicit Scanner(WavByteSource& Source) : Source(Source) {}

    uint64_t Consumed = 0;

    // Reads the next four bytes into the window.
    bool ReadWindow() { return Take(Window.data(), 4); }

    // Slides the window on by one byte.
    bool Slide()
    {
        uint8_t next;
        if (!Take(&next, 1))
            return false;
        std::memmove(Window.data(), Window.data() + 1, 3);
        Window[3] = next;
        return true;
    }

    // Letter case is ignored the way the format's readers have always done it: a
    // byte also matches when it differs from the expected one by exactly 32.
    bool Matches(const char* Id) const
    {
        for (int i = 0; i < 4; ++i) {
            int expected = static_cast<uint8_t>(Id[i]);
            int got = Window[i];
            if (got != expected && got != expected + 32 && got != expected - 32)
                return false;
        }
        return true;
    }

    bool ReadLE32(uint32_t& Value)
    {
        uint8_t bytes[4];
        if (!Take(bytes, 4))
            return false;
        Value = GetLE32(bytes);
        return true;
    }

    // Reads a chunk's size and body into Body (zero beyond the body), then its pad
    // byte. A body larger than the header buffer is refused.
    bool ReadChunkBody(std::array<uint8_t, WavHeaderBufferSize>& Body, uint32_t& Length)
    {
        if (!ReadLE32(Length) || Length > Body.size())
            return false;
        Body.fill(0);
        return Take(Body.data(), Length) && SkipBytes(Length & 1);
    }

    // Passes over a chunk that is not used: its size, its body and its pad byte.
    bool SkipChunk()
    {
        uint32_t length;
        if (!ReadLE32(length))
            return false;
        return SkipBytes(uint64_t(length) + (length & 1));
    }

private:
    bool Take(uint8_t* Buffer, size_t Count)
    {
        Consumed += Count;
        return Source.Read(Buffer, Count) == Count;
    }

    bool SkipBytes(uint64_t Count)
    {
        Consumed += Count;
        Source.Skip(Count);
        return true;
    }

    WavByteSource& Source;
    std::array<uint8_t, 4> Window{};
};

// The kind of a format tag, and how PCM kinds code their samples. The WAV writer
// appends to integer PCM and IMA ADPCM only.
TWavType KindOfTag(uint16_t Tag, WavScanPurpose Purpose, PcmEncoding& Encoding)
{
    const bool reading = Purpose == WavScanPurpose::Reading;
    switch (Tag) {
    case 1:
        Encoding = PcmEncoding::Integer;
        return wtPCM;
    case 3:
        Encoding = PcmEncoding::Float;
        return reading ? wtPCM : wtUnsupported;
    case 6:
        Encoding = PcmEncoding::ALaw;
        return reading ? wtPCM : wtUnsupported;
    case 7:
        Encoding = PcmEncoding::MuLaw;
        return reading ? wtPCM : wtUnsupported;
    case 17:
        return wtDVIADPCM;
    case 2:
        return reading ? wtMSADPCM : wtUnsupported;
    case 85:
        return reading ? wtACM : wtUnsupported;
    default:
        return wtUnsupported;
    }
}

constexpr uint16_t ExtensibleTag = 0xFFFE;

// The tag that says how the data is coded: WAVE_FORMAT_EXTENSIBLE carries it in
// the first two bytes of its sub-format GUID, whose other 14 bytes are fixed.
uint16_t EffectiveTag(const uint8_t* Body, uint32_t Length)
{
    static constexpr uint8_t GuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    const uint16_t tag = GetLE16(Body);
    if (tag != ExtensibleTag || Length < 40)
        return tag;
    return std::memcmp(Body + 26, GuidTail, sizeof GuidTail) == 0 ? GetLE16(Body + 24) : tag;
}

void DecodeFormat(const uint8_t* Body, uint32_t Length, WavHeader& Header)
{
    Header.Channels = GetLE16(Body + 2);
    Header.SampleRate = GetLE32(Body + 4);
    Header.BlockSize = GetLE16(Body + 12);
    Header.BitsPerSample = GetLE16(Body + 14);
    if (GetLE16(Body) == ExtensibleTag && Length >= 40)
        Header.ChannelMask = GetLE32(Body + 20);
    if (Header.Kind == wtPCM)
        return;
    Header.SamplesPerBlock = GetLE16(Body + 18);
    if (Header.Kind != wtMSADPCM)
        return;
    uint32_t held = Length > 22 ? (Length - 22) / 4 : 0;
    Header.CoefficientCount = static_cast<uint16_t>(std::min<uint32_t>({GetLE16(Body + 20), held, 32}));
    for (int i = 0; i < Header.CoefficientCount; ++i) {
        Header.Coefficients[i][0] = static_cast<int16_t>(GetLE16(Body + 22 + 4 * i));
        Header.Coefficients[i][1] = static_cast<int16_t>(GetLE16(Body + 24 + 4 * i));
    }
}

} // namespace

WavHeader ScanWavHeader(WavByteSource& Source, WavScanPurpose Purpose)
{
    Scanner scan(Source);
    WavHeader header;
    std::array<uint8_t, WavHeaderBufferSize> body;
    uint32_t length = 0;
    ScanState state = ScanState::RIFF;
    // RF64 and BW64 files are read, never appended to: their sizes live in "ds64".
    const bool reading = Purpose == WavScanPurpose::Reading;
    bool rf64 = false;
    std::optional<uint64_t> ds64DataSize;
    int chunks = 0;
    bool ok = scan.ReadWindow();
    while (ok) {
        const bool inChunks = state != ScanState::RIFF && state != ScanState::WAVE;
        if ((scan.Consumed > WavScanLimit && (!inChunks || !reading)) || (inChunks && ++chunks > WavChunkLimit))
            return {};
        if (inChunks && rf64 && scan.Matches("ds64")) {
            if (!scan.ReadChunkBody(body, length) || length < 16)
                return {};
            ds64DataSize = GetLE64(body.data() + 8);
            ok = scan.ReadWindow();
            continue;
        }
        switch (state) {
        case ScanState::RIFF:
        case ScanState::WAVE: {
            bool riff = state == ScanState::RIFF;
            bool big = riff && reading && (scan.Matches("RF64") || scan.Matches("BW64"));
            if (big || scan.Matches(riff ? "RIFF" : "WAVE")) {
                // After "RIFF" the window takes the RIFF size, which the slide
                // looking for "WAVE" passes over; after "WAVE" the first chunk id.
                rf64 = rf64 || big;
                ok = scan.ReadWindow();
                state = riff ? ScanState::WAVE : ScanState::FMT;
            } else {
                ok = scan.Slide();
            }
            break;
        }
        case ScanState::FMT: {
            if (!scan.Matches("fmt ")) {
                ok = scan.SkipChunk() && scan.ReadWindow();
                break;
            }
            if (!scan.ReadChunkBody(body, length))
                return {};
            // What the writer appends to is plain PCM, never WAVE_FORMAT_EXTENSIBLE.
            const uint16_t tag = reading ? EffectiveTag(body.data(), length) : GetLE16(body.data());
            header.Kind = KindOfTag(tag, Purpose, header.Encoding);
            if (header.Kind == wtUnsupported) {
                // Nothing else is vouched for, but the tag names the codec refused.
                WavHeader refused;
                refused.FormatTag = tag;
                return refused;
            }
            header.FormatTag = tag;
            DecodeFormat(body.data(), length, header);
            ok = scan.ReadWindow();
            state = header.Kind == wtPCM ? ScanState::DATA : ScanState::FACT;
            break;
        }
        case ScanState::FACT:
            // Without "fact", the reader takes the length of ADPCM from its data.
            if (reading && scan.Matches("data")) {
                state = ScanState::DATA;
                continue;
            }
            if (!scan.Matches("fact")) {
                ok = scan.SkipChunk() && scan.ReadWindow();
                break;
            }
            header.FactCountOffset = scan.Consumed + 4;
            if (!scan.ReadChunkBody(body, length))
                return {};
            header.FactSamples = GetLE32(body.data());
            ok = scan.ReadWindow();
            state = ScanState::DATA;
            break;
        case ScanState::DATA:
            if (!scan.Matches("data")) {
                ok = scan.SkipChunk() && scan.ReadWindow();
                break;
            }
            header.DataSizeOffset = scan.Consumed;
            uint32_t size = 0;
            if (!scan.ReadLE32(size))
                return {};
            header.DataSize = size == 0xFFFFFFFF && ds64DataSize ? *ds64DataSize : size;
            header.DataOffset = scan.Consumed;
            return header;
        }
        if (Source.AtEnd())
            return {};
    }
    return {};
}

WavFileSource::WavFileSource(BinaryFile& File) : File(File), FileSize(File.Size()), Position(File.Position()) {}

size_t WavFileSource::Read(uint8_t* Buffer, size_t Count)
{
    size_t done = File.Read(Buffer, Count);
    Position += static_cast<int64_t>(done);
    return done;
}

void WavFileSource::Skip(uint64_t Count)
{
    // Never seek past the end: a huge chunk size just ends the scan there.
    Position =
        std::min<int64_t>(FileSize, Position + static_cast<int64_t>(std::min<uint64_t>(Count, uint64_t(FileSize))));
    File.Seek(Position);
}

bool WavFileSource::AtEnd()
{
    return Position >= FileSize;
}

size_t WavMemorySource::Read(uint8_t* Buffer, size_t Count)
{
    size_t done = static_cast<size_t>(std::min<uint64_t>(Count, Size - Position));
    if (done > 0)
        std::memcpy(Buffer, Data + Position, done);
    Position += done;
    return done;
}

void WavMemorySource::Skip(uint64_t Count)
{
    Position = std::min<uint64_t>(Size, Position + std::min<uint64_t>(Count, Size));
}

std::string CodecName(uint16_t FormatTag)
{
    switch (FormatTag) {
    case 0x0001:
        return "PCM";
    case 0x0002:
        return "Microsoft ADPCM";
    case 0x0003:
        return "floating-point PCM";
    case 0x0006:
        return "A-law";
    case 0x0007:
        return "\xC2\xB5-law";
    case 0x0010:
        return "OKI ADPCM";
    case 0x0011:
        return "IMA ADPCM";
    case 0x0014:
        return "G.723 ADPCM";
    case 0x0020:
        return "Yamaha ADPCM";
    case 0x0022:
        return "DSP Group TrueSpeech";
    case 0x0031:
        return "GSM 6.10";
    case 0x0040:
        return "G.721 ADPCM";
    case 0x0042:
        return "G.723.1";
    case 0x0045:
        return "G.726 ADPCM";
    case 0x0050:
        return "MPEG Layer 1 or 2";
    case 0x0055:
        return "MPEG Layer-3";
    case 0x0064:
        return "G.726 ADPCM";
    case 0x0069:
        return "Voxware";
    case 0x0092:
    case 0x2000:
        return "AC-3";
    case 0x00FF:
    case 0x1610:
        return "AAC";
    case 0x0160:
    case 0x0161:
    case 0x0162:
    case 0x0163:
        return "Windows Media Audio";
    case 0x0200:
        return "Creative ADPCM";
    case 0x2001:
        return "DTS";
    case 0x674F:
    case 0x6750:
    case 0x6751:
        return "Vorbis";
    case 0xF1AC:
        return "FLAC";
    case 0xFFFE:
        return "WAVE_FORMAT_EXTENSIBLE with an unknown sub-format";
    default: {
        char number[8];
        std::snprintf(number, sizeof number, "0x%04X", FormatTag);
        return std::string("format tag ") + number;
    }
    }
}
