#include "pipeline/wave_in.h"

#include "pipeline/pipeline_exception.h"

#include <algorithm>

TWaveIn::TWaveIn(QObject* Owner) : TACSFileIn(Owner) {}

TWaveIn::~TWaveIn()
{
    NotifyRemoval();
}

void TWaveIn::OpenFile()
{
    auto file = std::make_unique<BinaryFile>(FileName(), BinaryFile::Mode::Read);
    WavFileSource source(*file);
    Header = ScanWavHeader(source, WavScanPurpose::Reading);
    FDataOffset = static_cast<uint16_t>(Header.DataOffset);
    StoredBits = Header.BitsPerSample;
    StoredChannels = Header.Channels;
    StoredRate = static_cast<int>(Header.SampleRate);
    FTotalBytes = 0;
    FSampleCount = 0;
    if (Header.Kind == wtPCM) {
        FTotalBytes = static_cast<int32_t>(Header.DataSize);
        int frameBytes = (StoredBits / 8) * StoredChannels;
        // A header without a frame size is refused when reading begins.
        FSampleCount = frameBytes > 0 ? FTotalBytes / frameBytes : 0;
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
    int32_t wanted = std::min(BlockBufferSize, FTotalBytes - FBytesDelivered);
    if (wanted <= 0)
        return 0;
    return static_cast<int32_t>(SourceStream->Read(Block.data(), static_cast<size_t>(wanted)));
}
