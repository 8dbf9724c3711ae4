// The run of an output: start, steps on the worker, progress and completion on
// the main thread, stop, errors, input replacement and removal, destruction.
#include "test_support.h"
#include "wait_until.h"

#include "pipeline/converter.h"
#include "pipeline/ms_converter.h"
#include "pipeline/pipeline_exception.h"
#include "pipeline/wave_out.h"

#include <QCoreApplication>

#include <future>

using namespace std::chrono_literals;
using sonbrook::test::waitUntil;

namespace {

// Byte i holds i*7 mod 256; for example, byte 37 holds 259 mod 256 = 3. Since 7 is odd, the
// pattern runs through all 256 values before repeating, so lost, repeated or reordered bytes
// change the result.
Bytes Counting(size_t Size)
{
    Bytes b(Size);
    for (size_t i = 0; i < Size; ++i)
        b[i] = uint8_t(i * 7);
    return b;
}

} // namespace

// A full run delivers every byte and calls EndOutput once. Done arrives on the main thread, with
// the output already idle.
TEST(OutputRun, DeliversEveryByteThenDoneOnTheMainThreadWhenIdle)
{
    MemoryInput input(Counting(100000));
    CollectingOutput output;
    EventLog log(output);
    output.AssignInput(&input);
    RunToEnd(output);
    EXPECT_EQ(output.Collected, Counting(100000));
    EXPECT_EQ(output.EndOutputs, 1);
    EXPECT_EQ(log.Done, 1);
    EXPECT_EQ(log.StateAtDone, osIdle);
    EXPECT_TRUE(log.AllOnMainThread);
    EXPECT_EQ(input.Ends, 1);
    EXPECT_FALSE(input.Reading());
}

// 1000 bytes read 10 at a time give 100 reads of one percent each. The first run reports 1 to 100
// without an initial 0, while the second run starts from 0 and so reports 101 values.
TEST(OutputRun, ProgressSkipsTheFirstZeroAndRestartsFromZeroOnTheNextRun)
{
    MemoryInput input(Counting(1000));
    input.MaxPerRead = 10;
    CollectingOutput output;
    EventLog log(output);
    output.AssignInput(&input);
    RunToEnd(output);
    std::vector<int> oneToHundred;
    for (int p = 1; p <= 100; ++p)
        oneToHundred.push_back(p);
    EXPECT_EQ(log.Progress, oneToHundred);

    log.Progress.clear();
    RunToEnd(output);
    ASSERT_EQ(log.Progress.size(), 101u);
    EXPECT_EQ(log.Progress.front(), 0);
    EXPECT_EQ(log.Progress.back(), 100);
}

// When the total is unknown, progress is reported once, as -1, and the data is still delivered in
// full.
TEST(OutputRun, UnknownSizeReportsMinusOneOnce)
{
    MemoryInput input(Counting(50000));
    input.Announce = -1;
    input.MaxPerRead = 1000;
    CollectingOutput output;
    EventLog log(output);
    output.AssignInput(&input);
    RunToEnd(output);
    EXPECT_EQ(log.Progress, std::vector<int>{-1});
    EXPECT_EQ(output.Collected.size(), 50000u);
}

TEST(OutputRun, PercentDoneRoundsHalvesToEven)
{
    struct Case {
        int32_t Delivered, Total;
        int Percent;
    } cases[] = {{125, 1000, 12}, {135, 1000, 14}, {5, 0, 0}, {7, -1, -1}, {1500, 1000, 150}, {999, 1000, 100}};
    MemoryInput input({});
    CollectingOutput output;
    EXPECT_EQ(output.PercentDone(), 0) << "no input";
    output.AssignInput(&input);
    for (const Case& c : cases) {
        input.SetDelivered(c.Delivered, c.Total);
        EXPECT_EQ(output.PercentDone(), c.Percent) << c.Delivered << "/" << c.Total;
    }
}

// Start without an input throws at once and leaves the output idle.
TEST(OutputRun, StartWithoutInputRaisesAndOpensNothing)
{
    CollectingOutput output;
    try {
        output.Start();
        FAIL() << "no error";
    } catch (const EACSException& e) {
        EXPECT_STREQ(e.what(), "Input is not assigned");
    }
    EXPECT_EQ(output.State(), osIdle);
}

// The gate holds the worker inside a read, so the second Start is certain to hit a running output.
// That first run then finishes with all its data and one Done.
TEST(OutputRun, StartDuringARunRaisesBusyAndLeavesTheRunAlone)
{
    Gate gate;
    MemoryInput input(Counting(20000));
    input.OnRead = [&] { gate.Wait(); };
    CollectingOutput output;
    EventLog log(output);
    output.AssignInput(&input);
    output.Start();
    gate.AwaitArrival();
    EXPECT_EQ(output.State(), osRunning);
    try {
        output.Start();
        FAIL() << "no error";
    } catch (const EACSException& e) {
        EXPECT_STREQ(e.what(), "Component is Busy");
    }
    gate.Open();
    WaitForIdle(output);
    EXPECT_EQ(output.Collected, Counting(20000));
    EXPECT_EQ(log.Done, 1);
}

// BeginOutput fails because no file name is set. Start still returns normally: the error goes to
// the handler on the calling thread, no Done follows and the input is never begun.
TEST(OutputRun, FailingBeginReportsOnTheCallerWithoutDone)
{
    MemoryInput input(Counting(100));
    TWaveOut output; // no FileName
    EventLog log(output);
    output.AssignInput(&input);
    output.Start(); // returns normally
    WaitForIdle(output);
    EXPECT_EQ(output.State(), osIdle);
    EXPECT_EQ(log.Errors, std::vector<std::string>{"File name is not assigned."});
    EXPECT_FALSE(log.ErrorsOnWorker) << "BeginOutput errors are reported where Start was called";
    EXPECT_EQ(log.Done, 0);
    EXPECT_EQ(input.Begins, 0);
}

// Reads of 1000 bytes fail at the fifth, so four reads (4000 bytes) are collected. The error is
// reported on the worker, and EndOutput and the input's end still run.
TEST(OutputRun, FailingStepEndsTheRunOnTheWorkerWithoutDone)
{
    MemoryInput input(Counting(100000));
    input.MaxPerRead = 1000;
    input.FailAtRead = 5;
    CollectingOutput output;
    EventLog log(output);
    output.AssignInput(&input);
    RunToEnd(output);
    EXPECT_EQ(log.Errors, std::vector<std::string>{"read failed"});
    EXPECT_TRUE(log.ErrorsOnWorker);
    EXPECT_EQ(log.Done, 0);
    EXPECT_EQ(output.EndOutputs, 1) << "the target is completed";
    EXPECT_EQ(input.Ends, 1);
    EXPECT_EQ(output.Collected.size(), 4000u);
    // The failed run leaves nothing behind, so a second run completes with Done.
    RunToEnd(output); // and the output can run again
    EXPECT_EQ(log.Done, 1);
}

// The stop is requested during the third read. Those 3000 bytes are kept, EndOutput runs and Done
// fires once.
TEST(OutputRun, RequestStopEndsTheRunAtTheNextStepWithDone)
{
    MemoryInput input(Counting(100000));
    input.MaxPerRead = 1000;
    CollectingOutput output;
    EventLog log(output);
    StopDuringRead(output, input, 3);
    EXPECT_EQ(output.Collected.size(), 3000u);
    EXPECT_EQ(output.EndOutputs, 1);
    EXPECT_EQ(log.Done, 1);
}

// A stop requested while idle is not kept for later, so the following run delivers all 30000
// bytes.
TEST(OutputRun, StopRequestWhileIdleDoesNotTouchTheNextRun)
{
    MemoryInput input(Counting(30000));
    CollectingOutput output;
    output.AssignInput(&input);
    RunToEnd(output);
    output.RequestStop();
    RunToEnd(output);
    EXPECT_EQ(output.Collected.size(), 30000u);
}

// The worker is not suspended between runs. Collected holds only the latest run's bytes, hence
// 30000 after two runs, while Done and EndOutput count both runs.
TEST(OutputRun, WorkerThatStaysAwakeRunsAgain)
{
    MemoryInput input(Counting(30000));
    CollectingOutput output;
    EventLog log(output);
    output.SetSuspendWhenIdle(false);
    output.AssignInput(&input);
    RunToEnd(output);
    EXPECT_EQ(output.State(), osIdle);
    RunToEnd(output);
    EXPECT_EQ(output.Collected.size(), 30000u);
    EXPECT_EQ(log.Done, 2);
    EXPECT_EQ(output.EndOutputs, 2);
}

TEST(OutputRun, StartFromOnDoneIsNotLost)
{
    MemoryInput input(Counting(30000));
    CollectingOutput output;
    int runs = 0;
    // Each Done starts the next run until five have run. Every such Start must be honoured, even
    // though it is made while the previous run is finishing.
    output.SetOnDone([&](QObject*) {
        if (++runs < 5)
            output.Start();
    });
    output.AssignInput(&input);
    output.Start();
    // Events are processed for up to 20 seconds, because Done and the restarts are delivered
    // through the event loop.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (runs < 5 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    WaitForIdle(output);
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(output.EndOutputs, 5);
}

// A waiter on the main thread that has stopped processing events still sees
// the run end: polling State delivers the progress and completion hand-offs.
TEST(OutputRun, WaiterThatDoesNotProcessEventsDoesNotHang)
{
    MemoryInput input(Counting(200000));
    input.MaxPerRead = 1000;
    CollectingOutput output;
    EventLog log(output);
    output.AssignInput(&input);
    output.Start();
    // This waitUntil processes no events. Only the State calls it makes can let the run reach
    // idle.
    ASSERT_TRUE(waitUntil([&] { return output.State() != osRunning; }, 20s));
    EXPECT_EQ(output.Collected.size(), 200000u);
    EXPECT_EQ(log.Progress.back(), 100);
    EXPECT_TRUE(log.AllOnMainThread);
    // OnDone follows the turn to idle; further polls deliver it.
    waitUntil(
        [&] {
            // The call is made for its side effect: each poll delivers pending hand-offs, Done
            // among them.
            output.State();
            return log.Done > 0;
        },
        20s);
    EXPECT_EQ(log.Done, 1);
}

// The gate blocks the second read, so the output is destroyed while its worker is mid-read. The
// opener thread releases the read after 20 ms, while the destructor waits.
TEST(OutputRun, DestroyingARunningOutputCompletesItsTargetWithoutEvents)
{
    Gate gate;
    MemoryInput input(Counting(100000));
    input.MaxPerRead = 1000;
    input.OnRead = [&] {
        if (input.Reads == 2)
            gate.Wait();
    };
    auto output = std::make_unique<CollectingOutput>();
    int done = 0;
    output->SetOnDone([&](QObject*) { ++done; });
    output->AssignInput(&input);
    output->Start();
    gate.AwaitArrival();
    // Opened once the destructor is likely waiting; opened earlier, the test still holds.
    std::thread opener([&] {
        std::this_thread::sleep_for(20ms);
        gate.Open();
    });
    output.reset();
    opener.join();
    EXPECT_EQ(input.Ends, 1) << "EndOutput ended the read cycle";
    QCoreApplication::processEvents();
    // Even with events processed afterwards, a destroyed output never delivers Done.
    EXPECT_EQ(done, 0);
}

// With no event processing, the worker stalls at its first progress hand-off. Destroying the
// output there must still return, end the input and run no progress handler.
TEST(OutputRun, DestroyingAnOutputWhoseWorkerWaitsForAHandOffDoesNotHang)
{
    MemoryInput input(Counting(100000));
    input.MaxPerRead = 1000;
    auto output = std::make_unique<CollectingOutput>();
    std::atomic<int> progress{0};
    output->SetOnProgress([&](QObject*) { ++progress; });
    output->AssignInput(&input);
    output->Start();
    // No events are processed: the worker blocks at its first progress hand-off.
    ASSERT_TRUE(waitUntil([&] { return input.Reads >= 1; }));
    // Time to reach the hand-off, which shows no sign of it; a destroy before it holds too.
    std::this_thread::sleep_for(20ms);
    output.reset();
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(input.Ends, 1);
}

// The gate blocks the third read of the first input. AssignInput, called from another thread, must
// block until that read finishes; the test checks this with the 50 ms timeout.
TEST(OutputRun, AssignInputDuringARunWaitsForTheReadAndSwapsCycles)
{
    Gate gate;
    MemoryInput first(Bytes(10000, 1));
    first.MaxPerRead = 1000;
    first.OnRead = [&] {
        if (first.Reads == 3)
            gate.Wait();
    };
    MemoryInput second(Bytes(5000, 2));
    CollectingOutput output;
    output.AssignInput(&first);
    output.Start();
    gate.AwaitArrival();
    auto swap = std::async(std::launch::async, [&] { output.AssignInput(&second); });
    EXPECT_EQ(swap.wait_for(50ms), std::future_status::timeout) << "a read is in progress";
    EXPECT_EQ(second.Begins, 1) << "the new input is opened before the swap";
    EXPECT_TRUE(first.Reading());
    gate.Open();
    swap.get();
    EXPECT_EQ(first.Ends, 1);
    WaitForIdle(output);
    // Whole reads of the first input (at least the three begun before the swap),
    // then all of the second.
    auto firstEnd = std::find(output.Collected.begin(), output.Collected.end(), 2);
    size_t fromFirst = size_t(firstEnd - output.Collected.begin());
    EXPECT_GE(fromFirst, 3000u);
    // The swap happens between reads, so the first input contributes only whole 1000-byte reads.
    EXPECT_EQ(fromFirst % 1000, 0u);
    EXPECT_EQ(Bytes(firstEnd, output.Collected.end()), Bytes(5000, 2));
    EXPECT_EQ(second.Ends, 1);
}

TEST(OutputRun, RemovedInputIsDroppedAndTheRunEndsCleanly)
{
    // Destroying an input while it is assigned must clear the pointer in both an idle output and a
    // converter.
    CollectingOutput idle;
    TMSConverter converter;
    {
        MemoryInput input(Counting(100));
        idle.AssignInput(&input);
        converter.AssignInput(&input);
    }
    EXPECT_EQ(idle.Input(), nullptr);
    EXPECT_EQ(converter.Input(), nullptr);

    Gate gate;
    auto input = std::make_unique<MemoryInput>(Counting(100000));
    input->MaxPerRead = 1000;
    input->OnRead = [&] {
        if (input->Reads == 2)
            gate.Wait();
    };
    CollectingOutput output;
    EventLog log(output);
    output.AssignInput(input.get());
    output.Start();
    gate.AwaitArrival();
    // Opened once the input's destructor is likely waiting; opened earlier, the test still holds.
    std::thread opener([&] {
        std::this_thread::sleep_for(20ms);
        gate.Open();
    });
    // The input is destroyed during its second read. The output keeps those 2000 bytes, then fails
    // its next step with "Input is not assigned" and still calls EndOutput.
    input.reset(); // waits for the read in progress, then the output lets go
    opener.join();
    WaitForIdle(output);
    EXPECT_EQ(output.Input(), nullptr);
    EXPECT_EQ(output.Collected.size(), 2000u);
    EXPECT_EQ(log.Errors, std::vector<std::string>{"Input is not assigned"});
    EXPECT_EQ(output.EndOutputs, 1);
}

// Assigning a converter as its own input is ignored, and the previous input stays.
TEST(OutputRun, ConverterCannotBeItsOwnInput)
{
    MemoryInput input(Counting(100));
    TMSConverter converter;
    converter.AssignInput(&input);
    converter.AssignInput(&converter);
    EXPECT_EQ(converter.Input(), &input);
}

namespace {

// Processes events until Condition holds; fails the test after 20 s.
void WaitUntil(const std::function<bool()>& Condition)
{
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!Condition()) {
        QCoreApplication::processEvents();
        // The deadline is checked after each round of event processing, so a condition that never
        // holds ends in a failure rather than a hang.
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "waited in vain";
            return;
        }
        std::this_thread::sleep_for(1ms);
    }
}

// Thrower picks which handler throws, and Thrown picks whether it throws a std::exception or
// something else.
enum class Thrower { Progress, Done, ThreadException };
enum class Thrown { StdException, Other };

[[noreturn]] void Throw(Thrown What)
{
    if (What == Thrown::StdException)
        throw std::runtime_error("handler failed");
    // An int is not a std::exception; the cases expect such a throw to reach OnThreadException as
    // "Unknown error".
    throw 42;
}

} // namespace

// A handler that throws must not take the process down, wherever it runs (the
// worker or the main thread), whatever it throws; the output stays usable.
TEST(OutputHandlers, ThrowingHandlerNeverAbortsAndTheOutputRunsAgain)
{
    struct Case {
        Thrower Where;
        Thrown What;
        bool FailBegin;                  // the error handler runs on the caller of Start
        std::vector<std::string> Errors; // what OnThreadException received
        // This is how many times OnDone must have run.
        int Done;
    } cases[] = {
        {Thrower::Progress, Thrown::StdException, false, {"handler failed"}, 0},
        {Thrower::Progress, Thrown::Other, false, {"Unknown error"}, 0},
        {Thrower::Done, Thrown::StdException, false, {"handler failed"}, 1},
        {Thrower::Done, Thrown::Other, false, {"Unknown error"}, 1},
        {Thrower::ThreadException, Thrown::StdException, false, {"read failed"}, 0},
        {Thrower::ThreadException, Thrown::Other, false, {"read failed"}, 0},
        {Thrower::ThreadException, Thrown::StdException, true, {"begin failed"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Where) << "/" << int(c.What) << "/" << c.FailBegin);
        MemoryInput input(Counting(1000));
        input.MaxPerRead = 100;
        // Only the step-failure rows fail a read; the begin-failure row fails through FailBegin
        // instead.
        if (c.Where == Thrower::ThreadException && !c.FailBegin)
            input.FailAtRead = 3;
        CollectingOutput output;
        output.FailBegin = c.FailBegin;
        std::vector<std::string> errors;
        // The counters are atomic because the handlers may run on the worker. ended counts both
        // Done and error calls, so the wait below can wait for every expected handler call.
        std::atomic<int> done{0}, ended{0};
        output.SetOnProgress([&](QObject*) {
            if (c.Where == Thrower::Progress)
                Throw(c.What);
        });
        output.SetOnDone([&](QObject*) {
            ++done;
            ++ended;
            if (c.Where == Thrower::Done)
                Throw(c.What);
        });
        output.SetOnThreadException([&](QObject*, const std::exception& E) {
            errors.push_back(E.what());
            ++ended;
            if (c.Where == Thrower::ThreadException)
                Throw(c.What);
        });
        output.AssignInput(&input);
        output.Start();
        // The wait needs both conditions, because the handlers may still be running when State
        // turns idle.
        WaitUntil([&] { return output.State() == osIdle && ended >= int(c.Errors.size()) + c.Done; });
        // A throw from OnThreadException itself is not reported back to it, so the list holds only
        // the original error.
        EXPECT_EQ(errors, c.Errors);
        EXPECT_EQ(done, c.Done);
        // When BeginOutput fails, EndOutput is never called.
        EXPECT_EQ(output.EndOutputs, c.FailBegin ? 0 : 1);
        EXPECT_FALSE(input.Reading());

        // The handlers and failure switches are cleared, so a clean run can show the output still
        // works.
        output.SetOnProgress(nullptr);
        output.SetOnDone(nullptr);
        output.SetOnThreadException(nullptr);
        output.FailBegin = false;
        input.FailAtRead = 0;
        RunToEnd(output);
        EXPECT_EQ(output.Collected, Counting(1000)) << "the output runs again";
    }
}

// An OnDone that starts the next run and then throws: its error is reported,
// and the run it started goes on untouched.
TEST(OutputHandlers, ThrowingOnDoneLeavesTheRunItStartedAlone)
{
    MemoryInput input(Counting(50000));
    input.MaxPerRead = 1000;
    CollectingOutput output;
    std::vector<std::string> errors;
    int done = 0;
    // The first Done starts a second run and then throws. The second run must still deliver all
    // its data and end normally.
    output.SetOnDone([&](QObject*) {
        if (++done == 1) {
            output.Start();
            throw std::runtime_error("done failed");
        }
    });
    output.SetOnThreadException([&](QObject*, const std::exception& E) { errors.push_back(E.what()); });
    output.AssignInput(&input);
    output.Start();
    WaitUntil([&] { return done == 2; });
    // The handler's error reaches OnThreadException exactly once.
    EXPECT_EQ(errors, std::vector<std::string>{"done failed"});
    EXPECT_EQ(output.Collected, Counting(50000));
    EXPECT_EQ(output.EndOutputs, 2);
}

// OnThreadException runs before the output turns idle (on the worker for a
// failed run), so a Start from it is refused with an error that says why.
TEST(OutputHandlers, StartFromOnThreadExceptionIsRefused)
{
    // Runs once with a failing read and once with a failing BeginOutput, since the two report the
    // error on different threads.
    for (bool failBegin : {false, true}) {
        SCOPED_TRACE(failBegin ? "BeginOutput failed" : "a step failed");
        MemoryInput input(Counting(1000));
        input.MaxPerRead = 100;
        // A value of 0 disables read failure; the same value is used below to reset it.
        input.FailAtRead = failBegin ? 0 : 2;
        CollectingOutput output;
        output.FailBegin = failBegin;
        std::string refusal;
        std::atomic<bool> reported{false};
        output.SetOnThreadException([&](QObject*, const std::exception&) {
            try {
                output.Start();
                refusal = "accepted";
            } catch (const EACSException& e) {
                refusal = e.what();
            }
            reported = true;
        });
        output.AssignInput(&input);
        output.Start();
        WaitUntil([&] { return reported && output.State() == osIdle; });
        // In both paths the Start is refused with this message, and the refusal leaves the failed
        // run to end as usual.
        EXPECT_EQ(refusal, "Start cannot be called from OnThreadException");
        EXPECT_EQ(output.EndOutputs, failBegin ? 0 : 1);

        output.SetOnThreadException(nullptr);
        output.FailBegin = false;
        input.FailAtRead = 0;
        RunToEnd(output);
        EXPECT_EQ(output.Collected, Counting(1000)) << "the main thread starts it again";
    }
}
