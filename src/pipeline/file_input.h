// A source that reads a file named by FileName. The file is opened by nesting
// (OpenSource / CloseSource), so format queries work before reading begins (the
// file is opened and parsed just for the query) and during a read cycle.
#pragma once

#include "pipeline/input.h"

#include <QString>

#include <mutex>
#include <string>

class TACSFileIn : public TACSStreamedInput {
    Q_OBJECT

public:
    using TACSStreamedInput::TACSStreamedInput;

    int SampleBits() override;
    int ChannelCount() override;
    int SamplesPerSecond() override;
    int DurationSeconds() override;
    void BeginReading() override;
    void EndReading() override;
    void AbandonReading() override;

    // Opens the file if it is not open yet (parsing its header, leaving the stream
    // at the first data byte) and counts the nesting.
    void OpenSource();
    // Releases the file when the outermost opening ends.
    void CloseSource();
    // Positions the open source at a sample frame; false when the kind cannot seek.
    virtual bool SeekToSample(int32_t SampleNumber) = 0;

    QString FileName() const;
    void SetFileName(const QString& Value);
    // Restart from StartSample when the data ends.
    bool Loop() const { return FLoop; }
    void SetLoop(bool Value) { FLoop = Value; }
    // First sample frame delivered.
    int32_t StartSample() const { return FStartSample; }
    void SetStartSample(int32_t Value) { FStartSample = Value; }
    // Frame at which delivery stops (not delivered itself); -1 for the end of the file.
    int32_t EndSample() const { return FEndSample; }
    void SetEndSample(int32_t Value) { FEndSample = Value; }
    // Sample frames in the file.
    int32_t SampleCount();

protected:
    // Opens FileName into SourceStream and fills the stored format, DataBytes,
    // FSampleCount and FormatProblem, leaving the stream at the first data byte.
    // TotalBytes is derived from DataBytes.
    virtual void OpenFile() = 0;
    virtual void CloseFile() = 0;

    // Serialises opening, closing and the stored format between the thread that
    // reads and queries from other threads.
    std::recursive_mutex SourceMutex;
    int32_t OpenCount = 0;
    int StoredBits = 0;
    int StoredRate = 0;
    int StoredChannels = 0;
    int32_t FSampleCount = 0;
    // The audio bytes the file delivers when read whole. 64-bit, since a file may
    // hold more than TotalBytes can announce (it then announces -1).
    int64_t DataBytes = 0;
    // Why the open file cannot be read, in words for the user; empty when it can.
    // The queries still answer; BeginReading refuses with this text.
    std::string FormatProblem;
    // The bytes of the current read cycle, and those read from the file so far.
    int64_t CycleBytes = 0;
    int64_t CycleBytesRead = 0;

private:
    int QueryStored(const int& Value);

    QString FFileName;
    std::atomic<bool> FLoop{false};
    std::atomic<int32_t> FStartSample{0};
    std::atomic<int32_t> FEndSample{-1};
};
