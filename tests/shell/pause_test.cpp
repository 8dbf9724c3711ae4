/*
 * Checks pauseDispatching(milliseconds, stop): each call must last longer than the given time, and
 * Qt events are delivered during it unless stop is true. The CPU test tells a blocking wait from a
 * busy loop. The timer tests count handler runs. Once a handler sets stop, no later event is
 * delivered, but the call still waits out the full time.
 */
#include "shell/core/pause.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>

namespace sonbrook {
namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TEST(Pause, WaitsForEventsInsteadOfSpinning)
{
    bool stop = false;
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    pauseDispatching(4000, stop);
    EXPECT_GT(wall.elapsed(), 4000);
    // A busy wait would cost about the whole 4 seconds.
    EXPECT_LT(processCpuSeconds() - cpuBefore, 0.4);
}

TEST(Pause, DispatchesEventsWhileWaiting)
{
    bool stop = false;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer wall;
    wall.start();
    pauseDispatching(300, stop);
    EXPECT_GT(wall.elapsed(), 300);
    // A 20 ms timer over 300 ms gives about 15 ticks; asking for 5 leaves room for a slow machine.
    EXPECT_GE(ticks, 5);
}

TEST(Pause, DispatchesNothingWhileAStopIsRequested)
{
    bool stop = true;
    bool fired = false;
    // The timer dies with the test: left pending, it would write to this finished test's locals.
    QObject scope;
    QTimer::singleShot(10, &scope, [&] { fired = true; });
    QElapsedTimer wall;
    wall.start();
    pauseDispatching(200, stop);
    EXPECT_GT(wall.elapsed(), 200);
    EXPECT_FALSE(fired);
}

TEST(Pause, AStopRequestedByAHandlerEndsTheDispatchingButNotTheWait)
{
    bool stop = false;
    int later = 0;
    QObject scope;
    // Stop is set at 20 ms, so the handler due at 100 ms, still inside the 250 ms wait, must never
    // run.
    QTimer::singleShot(20, &scope, [&] { stop = true; });
    QTimer::singleShot(100, &scope, [&] { ++later; });
    QElapsedTimer wall;
    wall.start();
    pauseDispatching(250, stop);
    EXPECT_GT(wall.elapsed(), 250);
    EXPECT_EQ(later, 0);
}

} // namespace
} // namespace sonbrook
