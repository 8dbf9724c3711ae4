#include "pipeline/wav_header_scan.h"

#include "common/little_endian.h"
#include "pipeline/binary_file.h"

#include <algorithm>
#include <cstring>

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

TWavType KindOfTag(uint16_t Tag, WavScanPurpose Purpose)
{
    switch (Tag) {
    case 1:
        return wtPCM;
    case 17:
        return wtDVIADPCM;
    case 2:
        return Purpose == WavScanPurpose::Reading ? wtMSADPCM : wtUnsupported;
    case 85:
        return Purpose == WavScanPurpose::Reading ? wtACM : wtUnsupported;
    default:
        return wtUnsupported;
    }
}

void DecodeFormat(const uint8_t* Body, uint32_t Length, WavHeader& Header)
{
    Header.Channels = GetLE16(Body + 2);
    Header.SampleRate = GetLE32(Body + 4);
    Header.BlockSize = GetLE16(Body + 12);
    Header.BitsPerSample = GetLE16(Body + 14);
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
    bool ok = scan.ReadWindow();
    while (ok) {
        if (scan.Consumed > WavScanLimit)
            return {};
        switch (state) {
        case ScanState::RIFF:
        case ScanState::WAVE: {
            bool riff = state == ScanState::RIFF;
            if (scan.Matches(riff ? "RIFF" : "WAVE")) {
                // After "RIFF" the window takes the RIFF size, which the slide
                // looking for "WAVE" passes over; after "WAVE" the first chunk id.
                ok = scan.ReadWindow();
                state = riff ? ScanState::WAVE : ScanState::FMT;
            } else {
                ok = scan.Slide();
            }
            break;
        }
        case ScanState::FMT:
            if (!scan.Matches("fmt ")) {
                ok = scan.SkipChunk() && scan.ReadWindow();
                break;
            }
            if (!scan.ReadChunkBody(body, length))
                return {};
            header.Kind = KindOfTag(GetLE16(body.data()), Purpose);
            if (header.Kind == wtUnsupported)
                return {};
            DecodeFormat(body.data(), length, header);
            ok = scan.ReadWindow();
            state = header.Kind == wtPCM ? ScanState::DATA : ScanState::FACT;
            break;
        case ScanState::FACT:
            if (!scan.Matches("fact")) {
                ok = scan.SkipChunk() && scan.ReadWindow();
                break;
            }
            header.FactCountOffset = static_cast<uint32_t>(scan.Consumed + 4);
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
            header.DataSizeOffset = static_cast<uint32_t>(scan.Consumed);
            if (!scan.ReadLE32(header.DataSize))
                return {};
            header.DataOffset = static_cast<uint32_t>(scan.Consumed);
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
