// Runs sync callbacks of playing streams on a thread of their own, each when its
// audio reaches the listener, in time order.
#pragma once

#include "engine.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace sonbrook {

class SyncDispatcher {
public:
    using Clock = std::chrono::steady_clock;

    SyncDispatcher();
    ~SyncDispatcher();

    // Runs `action` on the sync thread at `due`. `channel` ties it to a stream for cancel().
    void post(Clock::time_point due, DWORD channel, std::function<void()> action);
    // Drops what is pending for a channel and waits for its running callback, if any
    // (unless called from that callback).
    void cancel(DWORD channel);

private:
    struct Item {
        Clock::time_point due;
        uint64_t order;
        DWORD channel;
        std::function<void()> action;
        bool operator>(const Item& o) const { return due != o.due ? due > o.due : order > o.order; }
    };
    void run();

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::vector<Item> queue_; // a heap ordered by due time
    uint64_t order_ = 0;
    DWORD running_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace sonbrook
