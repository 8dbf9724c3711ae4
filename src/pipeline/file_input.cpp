#include "pipeline/file_input.h"

#include "pipeline/pipeline_exception.h"
#include "pipeline/rounding.h"

#include <algorithm>

int TACSFileIn::QueryStored(const int& Value)
{
    std::lock_guard lock(SourceMutex);
    OpenSource();
    int result = Value;
    CloseSource();
    return result;
}

int TACSFileIn::SampleBits()
{
    return QueryStored(StoredBits);
}

int TACSFileIn::ChannelCount()
{
    return QueryStored(StoredChannels);
}

int TACSFileIn::SamplesPerSecond()
{
    return QueryStored(StoredRate);
}

int32_t TACSFileIn::SampleCount()
{
    return QueryStored(FSampleCount);
}

int TACSFileIn::DurationSeconds()
{
    std::lock_guard lock(SourceMutex);
    OpenSource();
    int bytesPerSecond = StoredRate * StoredChannels * (StoredBits / 8);
    int result = bytesPerSecond > 0 ? static_cast<int>(RoundHalfEven(double(FTotalBytes) / bytesPerSecond)) : 0;
    CloseSource();
    return result;
}

QString TACSFileIn::FileName() const
{
    return FFileName;
}

void TACSFileIn::SetFileName(const QString& Value)
{
    FFileName = Value;
}

void TACSFileIn::OpenSource()
{
    std::lock_guard lock(SourceMutex);
    if (OpenCount == 0)
        OpenFile();
    ++OpenCount;
}

void TACSFileIn::CloseSource()
{
    std::lock_guard lock(SourceMutex);
    if (OpenCount == 1)
        CloseFile();
    if (OpenCount > 0)
        --OpenCount;
}

void TACSFileIn::BeginReading()
{
    std::lock_guard lock(SourceMutex);
    if (FReading)
        throw EACSException("The component is Busy");
    if (FFileName.isEmpty())
        throw EACSException("The file name is not assigned");
    OpenSource();
    int frameBytes = (StoredBits / 8) * StoredChannels;
    // A header whose frames have no size (0 channels, or fewer than 8 bits) cannot
    // be cut into sample frames: refuse it rather than divide by zero.
    if (frameBytes == 0 && FTotalBytes > 0) {
        CloseSource();
        throw EACSException("The audio format of the file is not valid");
    }
    if (FStartSample != 0)
        SeekToSample(FStartSample);
    if (FStartSample != 0 || FEndSample != -1) {
        // The end is cut at the file's last frame: bytes after the audio data are
        // never delivered as sound.
        int32_t end = FEndSample == -1 ? FSampleCount : std::min(FEndSample.load(), FSampleCount);
        int64_t frames = std::max<int64_t>(int64_t(end) - FStartSample, 0);
        FTotalBytes = static_cast<int32_t>(frames * frameBytes);
    }
    FReading = true;
    BufferNext = 0;
    BufferLast = 0;
    FBytesDelivered = 0;
}

void TACSFileIn::EndReading()
{
    std::lock_guard lock(SourceMutex);
    CloseSource();
    FReading = false;
}

void TACSFileIn::AbandonReading()
{
    std::lock_guard lock(SourceMutex);
    TACSStreamedInput::AbandonReading();
    // Whatever the nesting, the file is released.
    if (OpenCount > 0) {
        CloseFile();
        OpenCount = 0;
    }
}
