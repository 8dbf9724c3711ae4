// The renderers split a song across the cores the process may use, not the machine's: under
// taskset or a batch scheduler's narrower affinity, more threads than cores only contend.
#include "common/usable_cores.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

TEST(UsableCores, FollowTheAffinityRatherThanTheMachine)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(usableCores(), CPU_COUNT(&all));
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    int narrowed = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0)
            narrowed = usableCores();
    }).join();
    EXPECT_EQ(narrowed, 1);
}
