// Sinks of PCM. Each output owns one worker thread that pulls blocks from its
// Input and writes them, one WriteStep at a time; progress and completion are
// handed to the output's own thread (the UI thread) synchronously.
//
// A caller sets Input and the output's properties, calls Start, and waits while
// State() is osRunning. Polling State() on the output's thread also delivers a
// pending OnProgress or OnDone, so such a wait ends even when the caller has
// stopped processing events. When State() turns osIdle the target is complete
// and closed and Input's read cycle has ended; OnThreadException has already
// run for a failed run, while OnDone comes just after the turn.
//
// A concrete output implements BeginOutput, WriteStep and EndOutput, and calls
// ShutDownWorker() first thing in its destructor, so that no step runs while its
// own members are destroyed. Deleting an output from inside one of its own event
// handlers is not supported (use deleteLater).
#pragma once

#include "pipeline/input.h"
#include "pipeline/input_slot.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class SyncHandOff;
class TACSOutput;

enum TOutputState { osRunning = 0, osAsleep = 1, osIdle = 2 };

using TOutputDoneEvent = std::function<void(QObject* Sender)>;
using TOutputProgressEvent = std::function<void(QObject* Sender)>;
// Runs on the thread where the error happened: the worker for errors of a run,
// the caller of Start for errors of BeginOutput. E lives only during the call.
using TThreadExceptionEvent = std::function<void(QObject* Sender, const std::exception& E)>;

// The worker thread of one output. It is started by the first Start, sleeps
// between runs when SuspendWhenIdle is set, and ends with its output.
class TACSThread {
public:
    explicit TACSThread(TACSOutput& Owner);
    ~TACSThread();

    std::atomic<bool> SuspendWhenIdle{true};
    // The number of the run that must end at its next step. Runs are numbered by
    // Start, so a stop asked for while idle names a run that has already ended
    // and never reaches the next one.
    std::atomic<uint64_t> StopRequested{0};

    // Runs BeginRun (which marks a run in progress) with the worker marked awake,
    // then wakes or starts the worker.
    template <class BeginRunAction>
    void Wake(BeginRunAction&& BeginRun)
    {
        {
            // Under the lock that the worker takes to fall asleep: it never falls
            // asleep once a run is in progress, so State() never sees a run with
            // a sleeping worker.
            std::lock_guard lock(Mutex);
            IsAsleep = false;
            BeginRun();
        }
        WakeUp.notify_one();
        if (!Thread.joinable())
            Thread = std::thread(&TACSThread::Run, this);
    }
    // Makes the loop end after the step in progress, and waits for it.
    void Quit();
    TOutputState StateOfRun();

private:
    void Run();
    void SleepUntilWoken();

    TACSOutput& Owner;
    std::atomic<bool> QuitRequested{false};
    bool IsAsleep = true; // under Mutex
    std::mutex Mutex;
    std::condition_variable WakeUp;
    std::thread Thread;
};

class TACSOutput : public QObject {
    Q_OBJECT

public:
    explicit TACSOutput(QObject* Owner = nullptr);
    ~TACSOutput() override;

    TACSInput* Input() const { return InputOf.Get(); }
    // During a run the new input is opened before the swap and the old one closed
    // after it; reads in progress finish first.
    void AssignInput(TACSInput* Value);

    bool SuspendWhenIdle() const { return Worker.SuspendWhenIdle; }
    void SetSuspendWhenIdle(bool Value) { Worker.SuspendWhenIdle = Value; }

    TOutputDoneEvent OnDone() const;
    void SetOnDone(TOutputDoneEvent Handler);
    TOutputProgressEvent OnProgress() const;
    void SetOnProgress(TOutputProgressEvent Handler);
    TThreadExceptionEvent OnThreadException() const;
    void SetOnThreadException(TThreadExceptionEvent Handler);

    // Begins a run; raises "Component is Busy" or "Input is not assigned". An error
    // of BeginOutput goes to OnThreadException and Start returns normally.
    // OnThreadException runs while its run still counts as in progress, so Start
    // from inside it is refused.
    void Start();
    // Asks the running output to end its run at the next step; any thread.
    void RequestStop();
    TOutputState State();
    // Progress of the run in percent: -1 when the input cannot announce its size.
    int PercentDone() const;

protected:
    // Runs on the caller of Start: opens the target, begins Input's read cycle and
    // writes what precedes the audio. It releases everything it opened before an
    // error leaves it.
    virtual void BeginOutput() = 0;
    // Runs on the worker: returns true at once when OutputEnabled is false, false
    // when StopRequested; otherwise moves one block and returns false at the end.
    virtual bool WriteStep(bool StopRequested) = 0;
    // Runs once after the last step: completes the target and ends Input's read cycle.
    virtual void EndOutput() = 0;

    // ReadAudio of Input under the ReadGuard; what it raises becomes an EACSReadError.
    int32_t ReadFromInput(void* Buffer, int32_t BufferSize);
    void ShutDownWorker();
    // Design-time properties that shape a run may change only while this is false.
    bool RunActive() const { return RunInProgress; }

    std::atomic<bool> OutputEnabled{false};

private:
    friend class TACSThread;

    void ReportProgress();
    // Ends run number Run, whose data ended or that was stopped: completes the
    // target, then delivers OnDone (or OnThreadException when completing it failed).
    void FinishRun(uint64_t Run);
    // Completes the target through EndOutput, once per run; returns its error.
    std::exception_ptr EndRun();
    // An error of OnDone is reported through OnThreadException and touches no run:
    // the one that ended is complete, and OnDone may have started the next.
    void DeliverDone();
    // The run ends with an error: the target is completed and the error reported
    // before the output turns idle, so a waiter that sees osIdle sees the report.
    void ReportRunError(std::exception_ptr Error);
    // Calls OnThreadException, if assigned, with Error; what the handler itself
    // raises has nowhere to go and is dropped.
    void CallExceptionHandler(std::exception_ptr Error);

    std::atomic<bool> RunInProgress{false};
    // Numbers the runs, for StopRequested.
    std::atomic<uint64_t> RunNumber{0};
    // The thread running OnThreadException, while it runs.
    std::atomic<std::thread::id> ReportingThread{};
    // Input's read cycle belongs to the run, from BeginOutput until EndOutput.
    std::atomic<bool> InputCycleOpen{false};
    int LastPercent = 0; // worker only
    InputSlot InputOf{InputCycleOpen};
    mutable std::mutex HandlersMutex;
    TOutputDoneEvent DoneHandler;
    TOutputProgressEvent ProgressHandler;
    TThreadExceptionEvent ExceptionHandler;
    SyncHandOff* HandOff;
    TACSThread Worker{*this};
};
