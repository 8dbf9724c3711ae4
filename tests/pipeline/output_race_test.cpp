// Races between a run's end and the next Start, hunted with many rapid runs.
// Each harness stops after a fixed number of runs or a few seconds, whichever
// comes first, so a slow machine (or ThreadSanitizer) only makes it shorter.
#include "test_support.h"

#include <QCoreApplication>

using namespace std::chrono_literals;

namespace {

constexpr auto HarnessTime = 3s;

bool TimeLeft(std::chrono::steady_clock::time_point Deadline)
{
    return std::chrono::steady_clock::now() < Deadline;
}

// Polls State until the output is idle; a waiter in the manner of the conversion chain.
void PollUntilIdle(TACSOutput& Output)
{
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (Output.State() != osIdle && TimeLeft(deadline)) {}
    ASSERT_EQ(Output.State(), osIdle) << "the run did not end";
}

} // namespace

// The conversion chain waits while State is osRunning and then deletes the
// source: an osAsleep during a run would end that wait under a worker that is
// still reading. Runs started from OnDone are where the worker goes to sleep
// just as the next run begins.
TEST(OutputRace, StateIsNeverAsleepWhileRunsFollowOneAnother)
{
    constexpr int Runs = 20000;
    MemoryInput input(Bytes(64, 1));
    CollectingOutput output;
    std::atomic<int> runs{0};
    output.SetOnDone([&](QObject*) {
        if (++runs < Runs)
            output.Start();
    });
    output.AssignInput(&input);

    std::atomic<bool> finished{false};
    std::atomic<int> asleepSeenByWatcher{0};
    std::thread watcher([&] {
        while (!finished)
            if (output.State() == osAsleep)
                ++asleepSeenByWatcher;
    });
    int asleepSeenByWaiter = 0;
    auto deadline = std::chrono::steady_clock::now() + HarnessTime;
    output.Start();
    // Each poll on this thread also delivers the pending OnDone, which starts the next run.
    while (runs < Runs && TimeLeft(deadline))
        if (output.State() == osAsleep)
            ++asleepSeenByWaiter;
    finished = true;
    watcher.join();
    output.SetOnDone(nullptr);
    PollUntilIdle(output);
    EXPECT_GT(runs, 100) << "too few runs to mean anything";
    EXPECT_EQ(asleepSeenByWaiter, 0) << "in " << runs << " runs";
    EXPECT_EQ(asleepSeenByWatcher, 0) << "in " << runs << " runs";
}

class IdleStopRace : public testing::TestWithParam<bool> {};

// A stop asked for while no run is in progress is for no run: no run is cut
// short, whether the worker sleeps between runs or keeps cycling.
TEST_P(IdleStopRace, StopWhileIdleNeverCutsTheNextRun)
{
    constexpr int Runs = 50000;
    constexpr size_t Size = 100;
    MemoryInput input(Bytes(Size, 2));
    CollectingOutput output;
    output.SetSuspendWhenIdle(GetParam());
    output.AssignInput(&input);
    int runs = 0, cut = 0;
    auto deadline = std::chrono::steady_clock::now() + HarnessTime;
    while (runs < Runs && TimeLeft(deadline)) {
        output.Start();
        // The conversion chain's wait: once it ends, the run is over and a stop
        // asked for now must touch nothing.
        while (output.State() == osRunning) {}
        output.RequestStop();
        PollUntilIdle(output);
        ++runs;
        if (output.Collected.size() != Size)
            ++cut;
    }
    EXPECT_GT(runs, 100) << "too few runs to mean anything";
    EXPECT_EQ(cut, 0) << "runs cut short out of " << runs;
}

INSTANTIATE_TEST_SUITE_P(Worker, IdleStopRace, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& Info) {
                             return Info.param ? "SleepsWhenIdle" : "CyclesWhenIdle";
                         });
