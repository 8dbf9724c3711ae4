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
    FTotalBytes = FSampleCount * 2 * StoredChannels;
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
    FTotalBytes = FSampleCount * 2 * StoredChannels;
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
    int32_t wanted = std::min(BlockBufferSize, FTotalBytes - FBytesDelivered);
    if (wanted <= 0)
        return 0;
    switch (Header.Kind) {
    case wtPCM:
        return ReadPcmBlock();
    case wtDVIADPCM:
    case wtMSADPCM:
        // The frames of the last block beyond the file's sample count are not audio.
        return std::min(Adpcm->DecodeNext(*SourceStream, Block.data()), wanted);
    case wtACM:
        return Mpeg->Read(Block.data(), wanted);
    case wtUnsupported:
        break;
    }
    return 0;
}

int32_t TWaveIn::ReadPcmBlock()
{
    int32_t wanted = std::min(BlockBufferSize, FTotalBytes - FBytesDelivered);
    if (wanted <= 0)
        return 0;
    return static_cast<int32_t>(SourceStream->Read(Block.data(), static_cast<size_t>(wanted)));
}
