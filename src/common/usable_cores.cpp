/*
 * Counts the CPUs in the process's affinity mask, falling back to hardware_concurrency, never
 * below 1.
 */
#include "common/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

int usableCores()
{
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0)
        return std::max(1, CPU_COUNT(&cores));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}
