// ReadGuard: held while a consumer reads from its input or replaces it. Taking
// it is one atomic operation (drawing a ticket), and holders are served in the
// order they came, so a replacement waits for the read in progress only, not
// for a worker that reads back to back. Waiters block instead of spinning.
#pragma once

#include <atomic>
#include <cstdint>

class ReadGuard {
public:
    void Take()
    {
        uint32_t ticket = NextTicket.fetch_add(1, std::memory_order_relaxed);
        for (uint32_t serving; (serving = Serving.load(std::memory_order_acquire)) != ticket;)
            Serving.wait(serving, std::memory_order_relaxed);
    }
    void Release()
    {
        Serving.fetch_add(1, std::memory_order_release);
        Serving.notify_all();
    }

private:
    std::atomic<uint32_t> NextTicket{0};
    std::atomic<uint32_t> Serving{0};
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
