/*
 * Answers format queries and runs read cycles over a file whose opening is counted, so that nested
 * users share one open file. A query opens the source, reads a value that the opening filled in,
 * and closes it again; BeginReading holds an opening until EndReading, and AbandonReading releases
 * the file whatever the count. Every step takes the recursive SourceMutex, so these methods can
 * call one another while holding it.
 */
#include "pipeline/file_input.h"

#include "pipeline/pipeline_exception.h"
#include "pipeline/rounding.h"

#include <algorithm>
#include <limits>
#include <string>

// Value refers to a member, so it is read only after OpenSource has filled it in.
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

namespace {

// What TotalBytes can announce of a byte count: -1 beyond its 32 bits.
int32_t Announced(int64_t Bytes)
{
    // For example, 3,000,000,000 data bytes are announced as -1.
    return Bytes <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(Bytes) : -1;
}

} // namespace

int TACSFileIn::DurationSeconds()
{
    std::lock_guard lock(SourceMutex);
    OpenSource();
    // 44100 Hz stereo at 16 bits gives 176400 bytes a second, so 3,528,000 bytes last 20 s. During
    // a cycle only the cut range counts. A format problem or a zero factor gives 0.
    int64_t bytesPerSecond = int64_t(StoredRate) * StoredChannels * (StoredBits / 8);
    double seconds = FormatProblem.empty() && bytesPerSecond > 0
                         ? double(FReading ? CycleBytes : DataBytes) / double(bytesPerSecond)
                         : 0.0;
    CloseSource();
    return static_cast<int>(RoundHalfEven(std::min(seconds, double(std::numeric_limits<int>::max()))));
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
    // Only the outermost opening opens and parses the file, and TotalBytes then announces the
    // whole data.
    if (OpenCount == 0) {
        OpenFile();
        FTotalBytes = Announced(DataBytes);
    }
    ++OpenCount;
}

void TACSFileIn::CloseSource()
{
    std::lock_guard lock(SourceMutex);
    if (OpenCount == 1)
        CloseFile();
    // A close with nothing open leaves the count at 0 rather than below it.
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
    if (FStartSample < 0)
        throw EACSException("The start sample " + std::to_string(FStartSample.load())
                            + " is before the beginning of the file");
    OpenSource();
    // The opening is undone before refusing, so a refused start leaves the count as it was.
    if (!FormatProblem.empty()) {
        CloseSource();
        throw EACSException(FormatProblem);
    }
    CycleBytes = DataBytes;
    if (FStartSample != 0)
        SeekToSample(FStartSample);
    if (FStartSample != 0 || FEndSample != -1) {
        // The end is cut at the file's last frame: bytes after the audio data are
        // never delivered as sound.
        int64_t frameBytes = (StoredBits / 8) * StoredChannels;
        int64_t fileFrames = frameBytes > 0 ? DataBytes / frameBytes : 0;
        int64_t end = FEndSample == -1 ? fileFrames : std::min<int64_t>(FEndSample, fileFrames);
        // With 4-byte frames, StartSample 100, EndSample -1 and 4000 data bytes, the file holds
        // 1000 frames, so the cycle is 900 frames (3600 bytes). An end before the start gives 0.
        CycleBytes = std::max<int64_t>(end - FStartSample, 0) * frameBytes;
    }
    FTotalBytes = Announced(CycleBytes);
    CycleBytesRead = 0;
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
