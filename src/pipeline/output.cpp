#include "pipeline/output.h"

#include "pipeline/pipeline_exception.h"
#include "pipeline/rounding.h"
#include "pipeline/sync_hand_off.h"

#include <QThread>

// ---- TACSThread ----

TACSThread::TACSThread(TACSOutput& Owner) : Owner(Owner) {}

TACSThread::~TACSThread()
{
    Quit();
}

void TACSThread::Wake()
{
    {
        // Marking the worker awake here, not when it wakes, keeps State() from
        // reporting a run that has just started as osAsleep to a waiter.
        std::lock_guard lock(Mutex);
        IsAsleep = false;
    }
    WakeUp.notify_one();
    if (!Thread.joinable())
        Thread = std::thread(&TACSThread::Run, this);
}

void TACSThread::Quit()
{
    {
        std::lock_guard lock(Mutex);
        QuitRequested = true;
    }
    WakeUp.notify_one();
    if (Thread.joinable())
        Thread.join();
}

void TACSThread::SleepUntilWoken()
{
    std::unique_lock lock(Mutex);
    // A Start that came after the run ended but before this point is not lost:
    // the worker only sleeps while no run is in progress.
    IsAsleep = true;
    WakeUp.wait(lock, [this] { return Owner.RunInProgress || QuitRequested; });
    IsAsleep = false;
}

void TACSThread::Run()
{
    while (!QuitRequested) {
        try {
            Owner.ReportProgress();
            bool more = Owner.WriteStep(StopRequested);
            if (StopRequested || !more) {
                StopRequested = false;
                Owner.FinishRun();
                if (SuspendWhenIdle)
                    SleepUntilWoken();
            }
        } catch (const std::exception& e) {
            StopRequested = false;
            Owner.ReportRunError(e);
            if (SuspendWhenIdle)
                SleepUntilWoken();
        }
    }
}

// ---- TACSOutput ----

TACSOutput::TACSOutput(QObject* Owner) : QObject(Owner), HandOff(new SyncHandOff(this)) {}

TACSOutput::~TACSOutput()
{
    ShutDownWorker();
}

void TACSOutput::ShutDownWorker()
{
    HandOff->Close();
    Worker.Quit();
    // A run cut short by the destruction still gets its file completed and its
    // input's read cycle ended, as after a stop; no event is delivered.
    EndRun();
    RunInProgress = false;
}

void TACSOutput::AssignInput(TACSInput* Value)
{
    InputOf.Assign(Value);
}

TOutputDoneEvent TACSOutput::OnDone() const
{
    std::lock_guard lock(HandlersMutex);
    return DoneHandler;
}

void TACSOutput::SetOnDone(TOutputDoneEvent Handler)
{
    std::lock_guard lock(HandlersMutex);
    DoneHandler = std::move(Handler);
}

TOutputProgressEvent TACSOutput::OnProgress() const
{
    std::lock_guard lock(HandlersMutex);
    return ProgressHandler;
}

void TACSOutput::SetOnProgress(TOutputProgressEvent Handler)
{
    std::lock_guard lock(HandlersMutex);
    ProgressHandler = std::move(Handler);
}

TThreadExceptionEvent TACSOutput::OnThreadException() const
{
    std::lock_guard lock(HandlersMutex);
    return ExceptionHandler;
}

void TACSOutput::SetOnThreadException(TThreadExceptionEvent Handler)
{
    std::lock_guard lock(HandlersMutex);
    ExceptionHandler = std::move(Handler);
}

void TACSOutput::Start()
{
    if (RunInProgress)
        throw EACSException("Component is Busy");
    if (!Input())
        throw EACSException("Input is not assigned");
    try {
        BeginOutput();
    } catch (const std::exception& e) {
        ReportRunError(e);
        return;
    }
    // A stale stop request must not end the new run, so it is cleared first.
    Worker.StopRequested = false;
    InputCycleOpen = true;
    RunInProgress = true;
    OutputEnabled = true;
    Worker.Wake();
}

void TACSOutput::RequestStop()
{
    Worker.StopRequested = true;
}

TOutputState TACSOutput::State()
{
    if (QThread::currentThread() == thread())
        HandOff->Deliver();
    if (!RunInProgress)
        return osIdle;
    return Worker.Asleep() ? osAsleep : osRunning;
}

int TACSOutput::PercentDone() const
{
    TACSInput* input = Input();
    if (!input)
        return 0;
    int32_t total = input->TotalBytes();
    if (total == -1)
        return -1;
    if (total == 0)
        return 0;
    return static_cast<int>(RoundHalfEven(double(input->BytesDelivered()) / total * 100.0));
}

void TACSOutput::ReportProgress()
{
    if (!OutputEnabled)
        return;
    int percent = 0;
    // Under the guard, so the input cannot be removed while it is asked.
    InputOf.WithGuard([&] { percent = PercentDone(); });
    if (percent == LastPercent)
        return;
    LastPercent = percent;
    if (TOutputProgressEvent handler = OnProgress())
        HandOff->Run([&] { handler(this); });
}

void TACSOutput::FinishRun()
{
    if (!RunInProgress) // a stop request reached a worker that stays awake between runs
        return;
    if (std::exception_ptr error = EndRun()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            ReportRunError(e);
        }
        return;
    }
    RunInProgress = false;
    DeliverDone();
}

std::exception_ptr TACSOutput::EndRun()
{
    std::exception_ptr error;
    // Under the guard, so an input swap either precedes the end of the cycle
    // (and EndOutput ends the new input) or follows it (and finds no run).
    InputOf.WithGuard([&] {
        if (!InputCycleOpen)
            return;
        OutputEnabled = false;
        try {
            EndOutput();
        } catch (...) {
            error = std::current_exception();
        }
        InputCycleOpen = false;
    });
    return error;
}

void TACSOutput::DeliverDone()
{
    if (TOutputDoneEvent handler = OnDone())
        HandOff->Run([&] { handler(this); });
}

void TACSOutput::ReportRunError(const std::exception& E)
{
    EndRun(); // a second error while completing the target is not reported
    OutputEnabled = false;
    if (TThreadExceptionEvent handler = OnThreadException())
        handler(this, E);
    RunInProgress = false;
}
