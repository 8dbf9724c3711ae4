// Fixtures of the pipeline tests: WAV images, a PCM source in memory, a minimal
// output, waiting for a run, and decoders that check encoded files.
#pragma once

#include "audio_decoders.h"
#include "pipeline/file_output.h"
#include "pipeline/input.h"
#include "pipeline/output.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;

// ---- WAV images ----

struct Chunk {
    std::string Id;
    Bytes Body;
};
// "RIFF", size, "WAVE" and the chunks, each padded to an even length.
Bytes RiffImage(const std::vector<Chunk>& Chunks);
// A "fmt " body; PCM when Tag is 1.
Bytes FmtBody(uint16_t Tag, uint16_t Channels, uint32_t Rate, uint16_t Bits);
Bytes PcmWav(uint16_t Channels, uint32_t Rate, uint16_t Bits, const Bytes& Data);
Bytes SampleBytes(const std::vector<int16_t>& Samples);
std::vector<int16_t> SamplesOf(const Bytes& Data);
// A sine of Frames frames on each channel, amplitude 0.5 of full scale.
std::vector<int16_t> Sine(int Frames, int Channels, int Rate, double Hz = 440.0);
double Rms(const std::vector<int16_t>& Samples);
uint32_t LE32At(const Bytes& Data, size_t Offset);

// Fails the test unless Call raises the component error Message.
void ExpectMessage(const std::function<void()>& Call, const char* Message);

void WriteBytes(const QString& Path, const Bytes& Data);
Bytes ReadBytes(const QString& Path);
int OpenFileCount();

// ---- A PCM source in memory ----

class MemoryInput : public TACSInput {
    Q_OBJECT

public:
    MemoryInput(Bytes Data, int Channels = 2, int Rate = 44100, int Bits = 16);
    ~MemoryInput() override;

    int SampleBits() override { return Bits; }
    int ChannelCount() override { return Channels; }
    int SamplesPerSecond() override { return Rate; }
    uint32_t ChannelMask() override { return Mask; }
    int32_t ReadAudio(void* Buffer, int32_t BufferSize) override;
    void BeginReading() override;
    void EndReading() override;

    // The speaker positions announced.
    uint32_t Mask = 0;
    // What BeginReading announces; the data's size unless set (-1: unknown).
    std::optional<int32_t> Announce;
    // At most this many bytes per ReadAudio call.
    int32_t MaxPerRead = 1 << 30;
    // The read with this 1-based number raises.
    int FailAtRead = 0;
    // Runs inside ReadAudio before it copies, on the reading thread.
    std::function<void()> OnRead;

    std::atomic<int> Reads{0};
    std::atomic<int> Begins{0};
    std::atomic<int> Ends{0};
    void SetDelivered(int32_t Delivered, int32_t Total);

private:
    Bytes Data;
    int Channels, Rate, Bits;
    size_t Position = 0;
};

// Holds readers until it is opened.
class Gate {
public:
    void Wait();
    void Open();
    // Blocks until a reader is waiting at the gate, processing events meanwhile.
    void AwaitArrival();

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    bool IsOpen = false;
    bool Arrived = false;
};

// ---- A minimal output that keeps what it reads ----

class CollectingOutput : public TACSOutput {
    Q_OBJECT

public:
    using TACSOutput::TACSOutput;
    ~CollectingOutput() override { ShutDownWorker(); }

    bool FailBegin = false;
    Bytes Collected;
    std::atomic<int> EndOutputs{0};

protected:
    void BeginOutput() override;
    bool WriteStep(bool StopRequested) override;
    void EndOutput() override;
};

// ---- Runs and their events ----

// Records the events of an output, with the thread each ran on. WaitForIdle
// on an output with a log also waits for the event that ends each run (OnDone
// may follow the output's turn to osIdle).
struct EventLog {
    explicit EventLog(TACSOutput& Output);
    std::atomic<int> Ended{0};
    int EndsWaitedFor = 0;
    std::vector<int> Progress;
    int Done = 0;
    std::vector<std::string> Errors;
    bool AllOnMainThread = true;
    bool ErrorsOnWorker = true;
    TOutputState StateAtDone = osRunning;
};

// Processes events until the output is idle (and its run's last event has come);
// fails the test after 20 s.
void WaitForIdle(TACSOutput& Output);
// Starts and waits.
void RunToEnd(TACSOutput& Output);
// A temporary folder, and the encoding of an input into a file of it: the writers' tests.
class WriterTest : public testing::Test {
protected:
    QString Path(const char* Name) const { return Dir.filePath(Name); }
    // Runs Out from Input into the file Name to the end; returns the errors the run reported.
    std::vector<std::string> Encode(TACSInput& Input, TACSFileOut& Out, const char* Name);

    QTemporaryDir Dir;
};
// Runs Output from Input and asks it to stop while the reading thread is held inside read
// number AtRead; returns once the run has ended. Takes Input's OnRead.
void StopDuringRead(TACSOutput& Output, MemoryInput& Input, int AtRead);

// ---- Real decoders ----

using sonbrook::test::Decoded;
inline Decoded DecodeMp3(const QString& Path)
{
    return sonbrook::test::decodeMp3(QFile::encodeName(Path).toStdString());
}
inline Decoded DecodeOgg(const QString& Path)
{
    return sonbrook::test::decodeOgg(QFile::encodeName(Path).toStdString());
}
inline Decoded DecodeOpus(const QString& Path)
{
    return sonbrook::test::decodeOpus(QFile::encodeName(Path).toStdString());
}
