// ReadGuard: an atomic test-and-set flag held while a consumer reads from its
// input or replaces it. Waiters block on the flag instead of spinning.
#pragma once

#include <atomic>

class ReadGuard {
public:
    void Take()
    {
        while (Flag.test_and_set(std::memory_order_acquire))
            Flag.wait(true, std::memory_order_relaxed);
    }
    void Release()
    {
        Flag.clear(std::memory_order_release);
        Flag.notify_all();
    }

private:
    std::atomic_flag Flag;
};

// Holds a ReadGuard for one scope, so that an error never leaves it taken.
class ReadGuardHold {
public:
    explicit ReadGuardHold(ReadGuard& Guard) : Guard(Guard) { Guard.Take(); }
    ~ReadGuardHold() { Guard.Release(); }
    ReadGuardHold(const ReadGuardHold&) = delete;
    ReadGuardHold& operator=(const ReadGuardHold&) = delete;

private:
    ReadGuard& Guard;
};
