/*
 * Carries stream syncs from the mixing thread to one worker. post writes each item into the ring
 * without locking; the worker, under mutex_, drains the ring into a min-heap ordered by due time
 * and then post order, sleeps on wake_ until the earliest item is due, and runs it with the lock
 * released.
 */
#include "sync_dispatcher.h"

#include <algorithm>
#include <memory>

namespace sonbrook {

SyncDispatcher::SyncDispatcher(std::function<void(DWORD)> ended) : ended_(std::move(ended)), thread_([this] { run(); })
{}

SyncDispatcher::~SyncDispatcher()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.release();
    thread_.join();
}

bool SyncDispatcher::post(const Item& item)
{
    const size_t head = ringHead_.load(std::memory_order_relaxed);
    // Head and tail only ever grow, so their difference is the fill level even after the counters
    // wrap.
    if (head - ringTail_.load(std::memory_order_acquire) == kRing)
        return false;
    std::construct_at(ring_.get() + head % kRing, item);
    ringHead_.store(head + 1, std::memory_order_release);
    // One wake-up per drain keeps the semaphore's count bounded.
    if (!wakePending_.exchange(true))
        wake_.release();
    return true;
}

void SyncDispatcher::drainLocked()
{
    // Cleared before reading the head, so a post landing after this raises the semaphore again and
    // its wake-up is not lost.
    wakePending_.store(false);
    const size_t head = ringHead_.load(std::memory_order_acquire);
    size_t tail = ringTail_.load(std::memory_order_relaxed);
    for (; tail != head; ++tail) {
        // The order stamp keeps items with equal due times in the order they were posted.
        queue_.push_back({ring_.get()[tail % kRing], order_++});
        std::push_heap(queue_.begin(), queue_.end(), std::greater<>());
    }
    ringTail_.store(tail, std::memory_order_release);
}

template <typename Which>
void SyncDispatcher::dropLocked(Which&& which)
{
    // Draining first catches items still in the ring; erase_if breaks the heap, hence make_heap.
    drainLocked();
    std::erase_if(queue_, [&](const Queued& q) { return which(q.item); });
    std::make_heap(queue_.begin(), queue_.end(), std::greater<>());
}

void SyncDispatcher::drop(DWORD channel)
{
    std::lock_guard lock(mutex_);
    dropLocked([&](const Item& item) { return item.channel == channel; });
}

void SyncDispatcher::dropSync(HSYNC sync)
{
    std::lock_guard lock(mutex_);
    dropLocked([&](const Item& item) { return item.proc && item.sync == sync; });
}

void SyncDispatcher::cancel(DWORD channel)
{
    std::unique_lock lock(mutex_);
    dropLocked([&](const Item& item) { return item.channel == channel; });
    // The callback runs on thread_ with running_ set to its channel, so waiting there would never
    // end.
    if (std::this_thread::get_id() != thread_.get_id())
        idle_.wait(lock, [&] { return running_ != channel; });
}

void SyncDispatcher::run()
{
    std::unique_lock lock(mutex_);
    while (!quit_) {
        drainLocked();
        if (queue_.empty()) {
            lock.unlock();
            wake_.acquire();
            lock.lock();
            continue;
        }
        if (const auto due = queue_.front().item.due; Clock::now() < due) {
            lock.unlock();
            (void)wake_.try_acquire_until(due);
            lock.lock();
            continue;
        }
        std::pop_heap(queue_.begin(), queue_.end(), std::greater<>());
        const Item item = queue_.back().item;
        queue_.pop_back();
        // Set before unlocking, so cancel can see which channel's callback is running.
        running_ = item.channel;
        lock.unlock();
        if (item.proc)
            item.proc(item.sync, item.channel, item.data, item.user);
        else
            ended_(item.channel);
        lock.lock();
        running_ = 0;
        idle_.notify_all();
    }
}

} // namespace sonbrook
