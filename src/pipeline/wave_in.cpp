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
        FSampleCount =
            frameBytes > 0
                ? static_cast<int32_t>(std::min<int64_t>(DataBytes / frameBytes, std::numeric_limits<int32_t>::max()))
                : 0;
    }
    if (Header.Kind == wtDVIADPCM || Header.Kind == wtMSADPCM)
        OpenAdpcm(*file);
    if (Header.Kind == wtACM)
        OpenMpeg(*file);
    SourceStream = std::move(file);
}

void TWaveIn::OpenAdpcm(BinaryFile& File)
{
    Adpcm.emplace(Header, File);
    StoredBits = 16;
    FSampleCount = static_cast<int32_t>(Adpcm->SampleCount());
    DataBytes = int64_t(FSampleCount) * 2 * StoredChannels;
}

void TWaveIn::OpenMpeg(BinaryFile& File)
{
    Mpeg.emplace(Header, File);
    // Data that cannot be decoded is no audio, as for any kind that is not read.
    if (!Mpeg->Usable()) {
        Mpeg.reset();
        Header = {};
        return;
    }
    StoredBits = 16;
    StoredChannels = Mpeg->Channels();
    StoredRate = Mpeg->Rate();
    FSampleCount = static_cast<int32_t>(Mpeg->SampleCount());
    DataBytes = int64_t(FSampleCount) * 2 * StoredChannels;
}

void TWaveIn::CloseFile()
{
    // The decoders read the file: they go first.
    Adpcm.reset();
    Mpeg.reset();
    SourceStream.reset();
}

bool TWaveIn::SeekToSample(int32_t SampleNumber)
{
    std::lock_guard lock(SourceMutex);
    OpenSource();
    if (Header.Kind == wtUnsupported) {
        CloseSource();
        return false;
    }
    int64_t frameBytes = (StoredBits / 8) * StoredChannels;
    if (Adpcm)
        Adpcm->SeekToFrame(*SourceStream, SampleNumber);
    else if (Mpeg)
        Mpeg->SeekToFrame(SampleNumber);
    else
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
    int32_t count = ReadBlock();
    if (count <= 0 && Loop()) {
        EndReading();
        BeginReading();
        count = ReadBlock();
    }
    BufferLast = std::max(count, 0);
    return BufferLast > 0;
}

int32_t TWaveIn::ReadBlock()
{
    const int64_t left = std::min<int64_t>(BlockBufferSize, CycleBytes - CycleBytesRead);
    if (left <= 0)
        return 0;
    const int32_t wanted = static_cast<int32_t>(left);
    int32_t got = 0;
    switch (Header.Kind) {
    case wtPCM:
        got = static_cast<int32_t>(SourceStream->Read(Block.data(), static_cast<size_t>(wanted)));
        break;
    case wtDVIADPCM:
    case wtMSADPCM:
        // The frames of the last block beyond the file's sample count are not audio.
        got = std::min(Adpcm->DecodeNext(*SourceStream, Block.data()), wanted);
        break;
    case wtACM:
        got = Mpeg->Read(Block.data(), wanted);
        break;
    case wtUnsupported:
        break;
    }
    CycleBytesRead += std::max(got, 0);
    return got;
}
