#include "pipeline/wave_in.h"

#include "pipeline/pipeline_exception.h"

#include <algorithm>
#include <limits>
#include <string>

TWaveIn::TWaveIn(QObject* Owner) : TACSFileIn(Owner) {}

TWaveIn::~TWaveIn()
{
    NotifyRemoval();
}

namespace {

// Why a PCM header cannot be read, or empty. Samples sit in whole bytes, so a
// depth that is not a multiple of 8 (12-bit PCM) fills ContainerBytes bytes.
std::string PcmFormatProblem(const WavHeader& Header, int ContainerBytes)
{
    if (Header.Channels == 0)
        return "The WAV file has no channels";
    if (Header.SampleRate == 0 || Header.SampleRate > uint32_t(std::numeric_limits<int32_t>::max()))
        return "The WAV file's sample rate of " + std::to_string(Header.SampleRate) + " Hz is not valid";
    if (Header.BitsPerSample == 0 || Header.BitsPerSample > 32)
        return "The WAV file's samples of " + std::to_string(Header.BitsPerSample) + " bits are not supported";
    if (Header.BlockSize != Header.Channels * ContainerBytes)
        return "The WAV file's block align of " + std::to_string(Header.BlockSize) + " bytes does not fit "
            + std::to_string(Header.Channels) + " channels of " + std::to_string(Header.BitsPerSample) + " bits";
    return {};
}

} // namespace

void TWaveIn::OpenFile()
{
    auto file = std::make_unique<BinaryFile>(FileName(), BinaryFile::Mode::Read);
    const int64_t fileSize = file->Size();
    WavFileSource source(*file);
    Header = ScanWavHeader(source, WavScanPurpose::Reading);
    FDataOffset = static_cast<uint16_t>(Header.DataOffset);
    StoredBits = Header.BitsPerSample;
    StoredChannels = Header.Channels;
    StoredRate = static_cast<int>(Header.SampleRate);
    DataBytes = 0;
    FSampleCount = 0;
    FormatProblem.clear();
    if (Header.Kind == wtPCM) {
        // The samples are delivered in their containers, which is what consumers
        // count in: 12-bit PCM is 16-bit PCM whose low bits are 0.
        const int containerBytes = (Header.BitsPerSample + 7) / 8;
        StoredBits = containerBytes * 8;
        FormatProblem = PcmFormatProblem(Header, containerBytes);
        const int64_t frameBytes = int64_t(containerBytes) * Header.Channels;
        // A WAV streamed to a pipe announces 0xFFFFFFFF, and a cut one more than it
        // holds: either way the audio is what the file holds, in whole frames.
        const int64_t held = std::max<int64_t>(fileSize - Header.DataOffset, 0);
        DataBytes = Header.DataSize != 0xFFFFFFFF && Header.DataSize <= held
            ? int64_t(Header.DataSize)
            : (frameBytes > 0 ? held - held % frameBytes : held);
        FSampleCount = frameBytes > 0
            ? static_cast<int32_t>(std::min<int64_t>(DataBytes / frameBytes, std::numeric_limits<int32_t>::max()))
            : 0;
    }
    SourceStream = std::move(file);
}

void TWaveIn::CloseFile()
{
    SourceStream.reset();
}

bool TWaveIn::SeekToSample(int32_t SampleNumber)
{
    std::lock_guard lock(SourceMutex);
    if (Header.Kind != wtPCM)
        return false;
    OpenSource();
    int64_t frameBytes = (StoredBits / 8) * StoredChannels;
    SourceStream->Seek(int64_t(SampleNumber) * frameBytes + FDataOffset);
    CloseSource();
    return true;
}

int32_t TWaveIn::ReadAudio(void* Buffer, int32_t BufferSize)
{
    if (!FReading)
        throw EACSException("The Stream is not opened");
    if (BufferNext >= BufferLast && !Refill())
        return 0;
    int32_t count = HandOut(Block.data(), Buffer, BufferSize);
    FBytesDelivered += count;
    return count;
}

bool TWaveIn::Refill()
{
    BufferNext = 0;
    BufferLast = 0;
    if (Header.Kind != wtPCM)
        return false;
    int32_t count = ReadPcmBlock();
    if (count <= 0 && Loop()) {
        EndReading();
        BeginReading();
        count = ReadPcmBlock();
    }
    BufferLast = std::max(count, 0);
    return BufferLast > 0;
}

int32_t TWaveIn::ReadPcmBlock()
{
    int64_t wanted = std::min<int64_t>(BlockBufferSize, CycleBytes - CycleBytesRead);
    if (wanted <= 0)
        return 0;
    size_t got = SourceStream->Read(Block.data(), static_cast<size_t>(wanted));
    CycleBytesRead += static_cast<int64_t>(got);
    return static_cast<int32_t>(got);
}
