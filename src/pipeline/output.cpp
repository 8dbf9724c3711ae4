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

TOutputState TACSThread::StateOfRun()
{
    // The flag and the sleep are read together, under the lock that both the
    // worker's sleep and Wake take.
    std::lock_guard lock(Mutex);
    if (!Owner.RunInProgress)
        return osIdle;
    return IsAsleep ? osAsleep : osRunning;
}

void TACSThread::SleepUntilWoken()
{
    std::unique_lock lock(Mutex);
    // A Start that came after the run ended but before this point is not lost,
    // and the worker is never marked asleep while a run is in progress.
    if (Owner.RunInProgress || QuitRequested)
        return;
    IsAsleep = true;
    WakeUp.wait(lock, [this] { return Owner.RunInProgress || QuitRequested; });
    IsAsleep = false;
}

void TACSThread::Run()
{
    while (!QuitRequested) {
        const uint64_t run = Owner.RunNumber;
        const bool stop = StopRequested == run;
        try {
            Owner.ReportProgress();
            bool more = Owner.WriteStep(stop);
            if (stop || !more) {
                Owner.FinishRun(run);
                if (SuspendWhenIdle)
                    SleepUntilWoken();
            }
        } catch (...) {
            Owner.ReportRunError(std::current_exception());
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
    if (ReportingThread == std::this_thread::get_id())
        throw EACSException("Start cannot be called from OnThreadException");
    if (RunInProgress)
        throw EACSException("Component is Busy");
    if (!Input())
        throw EACSException("Input is not assigned");
    try {
        BeginOutput();
    } catch (...) {
        ReportRunError(std::current_exception());
        return;
    }
    Worker.Wake([this] {
        ++RunNumber;
        InputCycleOpen = true;
        RunInProgress = true;
        OutputEnabled = true;
    });
}

int32_t TACSOutput::ReadFromInput(void* Buffer, int32_t BufferSize)
{
    return AsReadError([&] { return InputOf.Read(Buffer, BufferSize); });
}

void TACSOutput::RequestStop()
{
    // While idle this names the run that has ended, which no step serves any more.
    Worker.StopRequested = RunNumber.load();
}

TOutputState TACSOutput::State()
{
    if (QThread::currentThread() == thread())
        HandOff->Deliver();
    return Worker.StateOfRun();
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

void TACSOutput::FinishRun(uint64_t Run)
{
    // Only the run that the step served ends. A worker that stays awake between
    // runs also steps while idle, and the next run may begin during such a step:
    // told to stop by a request for the run before, the step did nothing, and
    // the new run goes on. (RunInProgress is read first: Start numbers a run
    // before marking it in progress.)
    if (!RunInProgress || RunNumber != Run)
        return;
    if (std::exception_ptr error = EndRun()) {
        ReportRunError(error);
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
    TOutputDoneEvent handler = OnDone();
    if (!handler)
        return;
    try {
        HandOff->Run([&] { handler(this); });
    } catch (...) {
        CallExceptionHandler(std::current_exception());
    }
}

void TACSOutput::ReportRunError(std::exception_ptr Error)
{
    EndRun(); // a second error while completing the target is not reported
    OutputEnabled = false;
    CallExceptionHandler(Error);
    RunInProgress = false;
}

void TACSOutput::CallExceptionHandler(std::exception_ptr Error)
{
    TThreadExceptionEvent handler = OnThreadException();
    if (!handler)
        return;
    ReportingThread = std::this_thread::get_id();
    try {
        try {
            std::rethrow_exception(Error);
        } catch (const std::exception& e) {
            handler(this, e);
        } catch (...) {
            handler(this, EACSException("Unknown error"));
        }
    } catch (...) {
        // The handler's own error: there is no one left to tell.
    }
    ReportingThread = std::thread::id();
}
