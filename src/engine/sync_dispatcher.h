// Runs sync callbacks of playing streams on a thread of their own, each when its
// audio reaches the listener, in time order.
//
// The mixing thread posts without locking or allocating: into a fixed ring that only
// the holder of the dispatcher's lock drains.
#pragma once

#include "engine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <type_traits>
#include <vector>

namespace sonbrook {

class SyncDispatcher {
public:
    using Clock = std::chrono::steady_clock;
    struct Item {
        Clock::time_point due;
        DWORD channel;
        SYNCPROC* proc; // null: the channel's end, for auto-free
        HSYNC sync;
        DWORD data;
        void* user;
    };

    // `ended` runs for the items without a callback: a stream that frees itself at its end.
    explicit SyncDispatcher(std::function<void(DWORD channel)> ended);
    ~SyncDispatcher();

    // From the mixing thread only: lock-free, allocation-free. Returns false (and drops the
    // item) only when the ring is full, i.e. the sync thread has been stuck for long.
    bool post(const Item& item);
    // Drops what is pending for a channel.
    void drop(DWORD channel);
    // Drops what is pending for one sync; a callback already running goes on.
    void dropSync(HSYNC sync);
    // Drops what is pending for a channel and waits for its running callback, if any
    // (unless called from that callback).
    void cancel(DWORD channel);

private:
    struct Queued {
        Item item;
        uint64_t order;
        bool operator>(const Queued& o) const
        {
            return item.due != o.item.due ? item.due > o.item.due : order > o.order;
        }
    };
    // Room for the syncs of many blocks, also when one block fires thousands; memory that
    // is never written costs nothing, so only what a song uses is ever touched.
    static constexpr size_t kRing = 65536;
    static_assert(std::is_trivially_copyable_v<Item> && std::is_trivially_destructible_v<Item>);
    struct RawDelete {
        void operator()(Item* p) const { ::operator delete(p); }
    };

    void drainLocked();
    template <typename Which>
    void dropLocked(Which&& which);
    void run();

    std::function<void(DWORD)> ended_;
    std::unique_ptr<Item, RawDelete> ring_{
        static_cast<Item*>(::operator new(sizeof(Item) * kRing))}; // raw: untouched until used
    std::atomic<size_t> ringHead_{0}, ringTail_{0};                // written by the mixer, read under mutex_
    std::atomic<bool> wakePending_{false};
    std::counting_semaphore<> wake_{0};

    std::mutex mutex_;
    std::condition_variable idle_;
    std::vector<Queued> queue_; // a heap ordered by due time
    uint64_t order_ = 0;
    DWORD running_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace sonbrook
