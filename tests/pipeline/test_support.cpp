/*
 * Builds the fixtures the pipeline tests share: RIFF/WAVE images assembled from chunks, 16-bit
 * sample helpers, an in-memory source whose reads are counted and can be held or made to fail, and
 * an output that copies what it reads. CollectingOutput opens its input in BeginOutput, copies
 * from it in WriteStep and closes it in EndOutput. EventLog stores itself on the output as a
 * property so that WaitForIdle, given only the output, can also wait for the run's ending event.
 * StopDuringRead uses MemoryInput's OnRead hook to hold a Gate, which stops a run at a chosen
 * read.
 */
#include "test_support.h"

#include "common/little_endian.h"
#include "pipeline/pipeline_exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QVariant>

#include <chrono>
#include <cmath>
#include <cstring>

// ---- WAV images ----

static void Append32(Bytes& Out, uint32_t V)
{
    // Writes the low byte first, as RIFF sizes are little-endian: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        Out.push_back(uint8_t(V >> (8 * i)));
}

static void AppendId(Bytes& Out, const std::string& Id)
{
    // Copies the characters with no terminator; callers pass four-character ids.
    Out.insert(Out.end(), Id.begin(), Id.end());
}

Bytes RiffImage(const std::vector<Chunk>& Chunks)
{
    // The body begins with "WAVE" because the RIFF size counts it along with every chunk.
    Bytes body;
    AppendId(body, "WAVE");
    for (const Chunk& c : Chunks) {
        AppendId(body, c.Id);
        Append32(body, uint32_t(c.Body.size()));
        body.insert(body.end(), c.Body.begin(), c.Body.end());
        // An odd body gets one pad byte that its size field does not count: a 3-byte body takes 8
        // + 3 + 1 = 12 bytes.
        if (c.Body.size() % 2)
            body.push_back(0);
    }
    Bytes out;
    AppendId(out, "RIFF");
    // The RIFF size covers everything after its own field, so the whole image is 8 bytes longer
    // than that size.
    Append32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes FmtBody(uint16_t Tag, uint16_t Channels, uint32_t Rate, uint16_t Bits)
{
    // Bytes per frame: 2 channels of 16 bits give 4, so the byte rate written at offset 8 is 44100
    // * 4 = 176400.
    const uint16_t align = uint16_t(Channels * Bits / 8);
    Bytes b(16);
    PutLE16(&b[0], Tag);
    PutLE16(&b[2], Channels);
    PutLE32(&b[4], Rate);
    PutLE32(&b[8], Rate * align);
    PutLE16(&b[12], align);
    PutLE16(&b[14], Bits);
    return b;
}

Bytes PcmWav(uint16_t Channels, uint32_t Rate, uint16_t Bits, const Bytes& Data)
{
    return RiffImage({{"fmt ", FmtBody(1, Channels, Rate, Bits)}, {"data", Data}});
}

Bytes SampleBytes(const std::vector<int16_t>& Samples)
{
    Bytes b(Samples.size() * 2);
    std::memcpy(b.data(), Samples.data(), b.size());
    return b;
}

std::vector<int16_t> SamplesOf(const Bytes& Data)
{
    // A trailing odd byte is dropped: 5 bytes give two samples.
    std::vector<int16_t> s(Data.size() / 2);
    std::memcpy(s.data(), Data.data(), s.size() * 2);
    return s;
}

std::vector<int16_t> Sine(int Frames, int Channels, int Rate, double Hz)
{
    std::vector<int16_t> s;
    s.reserve(size_t(Frames) * Channels);
    for (int i = 0; i < Frames; ++i)
        for (int c = 0; c < Channels; ++c)
            s.push_back(int16_t(std::lround(16384 * std::sin(2 * M_PI * Hz * (c + 1) * i / Rate))));
    return s;
}

double Rms(const std::vector<int16_t>& Samples)
{
    double sum = 0;
    for (int16_t v : Samples)
        sum += double(v) * v;
    // An empty vector gives 0 instead of dividing by zero.
    return Samples.empty() ? 0 : std::sqrt(sum / Samples.size());
}

uint32_t LE32At(const Bytes& Data, size_t Offset)
{
    // An offset past the end fails the test, and 0 is returned so that nothing past the end is
    // read.
    EXPECT_LE(Offset + 4, Data.size());
    return Offset + 4 <= Data.size() ? GetLE32(Data.data() + Offset) : 0;
}

void ExpectMessage(const std::function<void()>& Call, const char* Message)
{
    try {
        Call();
        // Reached only if Call returns; an exception of any other type escapes this catch.
        ADD_FAILURE() << "no error for " << Message;
    } catch (const EACSException& e) {
        EXPECT_STREQ(e.what(), Message);
    }
}

void WriteBytes(const QString& Path, const Bytes& Data)
{
    QFile f(Path);
    // ASSERT_ in a void helper returns only from this helper, so the caller carries on after a
    // failed open.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(Data.data()), qint64(Data.size()));
}

Bytes ReadBytes(const QString& Path)
{
    QFile f(Path);
    // A missing or unreadable file reads as empty.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = f.readAll();
    return Bytes(all.begin(), all.end());
}

int OpenFileCount()
{
    // Counts this process's open descriptors through /proc/self/fd, which exists on Linux.
    return int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// ---- MemoryInput ----

MemoryInput::MemoryInput(Bytes Data, int Channels, int Rate, int Bits)
    : Data(std::move(Data)), Channels(Channels), Rate(Rate), Bits(Bits)
{}

MemoryInput::~MemoryInput()
{
    NotifyRemoval();
}

void MemoryInput::BeginReading()
{
    // A second BeginReading without an EndReading raises, so a run that leaves its input open
    // shows up at the next Start.
    if (FReading)
        throw EACSException("The component is Busy");
    ++Begins;
    Position = 0;
    // Announce, when set, replaces the total the input reports: for example -1 for an unknown
    // size.
    FTotalBytes = Announce.value_or(int32_t(Data.size()));
    FBytesDelivered = 0;
    FReading = true;
}

void MemoryInput::EndReading()
{
    ++Ends;
    FReading = false;
}

int32_t MemoryInput::ReadAudio(void* Buffer, int32_t BufferSize)
{
    if (!FReading)
        throw EACSException("The Stream is not opened");
    // Read numbers start at 1 and include a failing read. OnRead runs before the failure check, so
    // a held read can also be the one that fails.
    int number = ++Reads;
    if (OnRead)
        OnRead();
    if (number == FailAtRead)
        throw EACSException("read failed");
    // Takes the smallest of the buffer, MaxPerRead and what is left. With 100 bytes left, a
    // 4096-byte buffer and MaxPerRead 64, it copies 64; at the end it returns 0.
    size_t count = std::min({size_t(BufferSize), size_t(MaxPerRead), Data.size() - Position});
    std::memcpy(Buffer, Data.data() + Position, count);
    Position += count;
    FBytesDelivered += int32_t(count);
    return int32_t(count);
}

void MemoryInput::SetDelivered(int32_t Delivered, int32_t Total)
{
    FBytesDelivered = Delivered;
    FTotalBytes = Total;
}

// ---- Gate ----

void Gate::Wait()
{
    std::unique_lock lock(Mutex);
    // Arrived is set under the lock, so AwaitArrival sees the reader even if it checks later.
    Arrived = true;
    Changed.notify_all();
    // If Open came first, the predicate lets Wait return at once; it also absorbs spurious
    // wakeups.
    Changed.wait(lock, [this] { return IsOpen; });
}

void Gate::Open()
{
    std::lock_guard lock(Mutex);
    IsOpen = true;
    Changed.notify_all();
}

void Gate::AwaitArrival()
{
    // Events are processed meanwhile: the worker may have hand-offs to make first.
    std::unique_lock lock(Mutex);
    // Waits in 1 ms slices and drops the mutex while events run, so the reader can still take it
    // to arrive.
    while (!Changed.wait_for(lock, std::chrono::milliseconds(1), [this] { return Arrived; })) {
        lock.unlock();
        QCoreApplication::processEvents();
        lock.lock();
    }
}

// ---- CollectingOutput ----

void CollectingOutput::BeginOutput()
{
    // Raises before the input is opened, so the input's Begins count stays unchanged.
    if (FailBegin)
        throw EACSException("begin failed");
    Collected.clear();
    Input()->BeginReading();
}

bool CollectingOutput::WriteStep(bool StopRequested)
{
    if (!OutputEnabled)
        return true;
    // The stop is checked before reading, so a read that was held when the stop came has already
    // kept its bytes.
    if (StopRequested)
        return false;
    uint8_t block[4096];
    int32_t count = ReadFromInput(block, sizeof block);
    Collected.insert(Collected.end(), block, block + count);
    // A zero-byte read marks the input's end and ends the steps.
    return count > 0;
}

void CollectingOutput::EndOutput()
{
    ++EndOutputs;
    // Input may be null here, so the count above still grows for a run without input.
    if (TACSInput* input = Input())
        input->EndReading();
}

// ---- Runs and events ----

EventLog::EventLog(TACSOutput& Output)
{
    // The pointer is never cleared, so the log must outlive every WaitForIdle on this output.
    Output.setProperty("eventLog", QVariant::fromValue<void*>(this));
    QThread* main = QThread::currentThread();
    Output.SetOnProgress([this, main, &Output](QObject*) {
        AllOnMainThread = AllOnMainThread && QThread::currentThread() == main;
        Progress.push_back(Output.PercentDone());
    });
    Output.SetOnDone([this, main, &Output](QObject*) {
        AllOnMainThread = AllOnMainThread && QThread::currentThread() == main;
        StateAtDone = Output.State();
        ++Done;
        // Done counts OnDone only; Ended counts both ways a run ends, OnDone and a thread
        // exception.
        ++Ended;
    });
    Output.SetOnThreadException([this, main](QObject*, const std::exception& E) {
        // The reverse check: this turns false once an error reaches the thread that made the log.
        ErrorsOnWorker = ErrorsOnWorker && QThread::currentThread() != main;
        Errors.push_back(E.what());
        ++Ended;
    });
}

void WaitForIdle(TACSOutput& Output)
{
    auto* log = static_cast<EventLog*>(Output.property("eventLog").value<void*>());
    // Without a log, the idle state alone ends the wait. With a log, an ending event newer than
    // the last wait is also needed, since OnDone may arrive after the state turns idle.
    auto ended = [&] { return Output.State() == osIdle && (!log || log->Ended > log->EndsWaitedFor); };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ended()) {
        QCoreApplication::processEvents();
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the run did not end";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Records the endings seen so far, so after two runs the next wait needs a third ending.
    if (log)
        log->EndsWaitedFor = log->Ended;
}

void RunToEnd(TACSOutput& Output)
{
    Output.Start();
    WaitForIdle(Output);
}

std::vector<std::string> WriterTest::Encode(TACSInput& Input, TACSFileOut& Out, const char* Name)
{
    EventLog log(Out);
    Out.SetFileName(Path(Name));
    Out.AssignInput(&Input);
    RunToEnd(Out);
    return log.Errors;
}

void StopDuringRead(TACSOutput& Output, MemoryInput& Input, int AtRead)
{
    Gate gate;
    // Only read AtRead is held; earlier reads pass through.
    Input.OnRead = [&] {
        if (Input.Reads == AtRead)
            gate.Wait();
    };
    Output.AssignInput(&Input);
    Output.Start();
    // Processes events while waiting, so the worker's hand-offs to this thread are not blocked.
    gate.AwaitArrival();
    Output.RequestStop();
    gate.Open();
    WaitForIdle(Output);
    // Cleared because the lambda refers to the local gate.
    Input.OnRead = nullptr;
}

// ---- Decoders ----
