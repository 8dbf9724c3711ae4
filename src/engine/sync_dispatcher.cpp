#include "sync_dispatcher.h"

#include <algorithm>

namespace sonbrook {

SyncDispatcher::SyncDispatcher() : thread_([this] { run(); }) {}

SyncDispatcher::~SyncDispatcher()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SyncDispatcher::post(Clock::time_point due, DWORD channel, std::function<void()> action)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({due, order_++, channel, std::move(action)});
        std::push_heap(queue_.begin(), queue_.end(), std::greater<>());
    }
    wake_.notify_all();
}

void SyncDispatcher::cancel(DWORD channel)
{
    std::unique_lock lock(mutex_);
    std::erase_if(queue_, [&](const Item& i) { return i.channel == channel; });
    std::make_heap(queue_.begin(), queue_.end(), std::greater<>());
    if (std::this_thread::get_id() != thread_.get_id())
        idle_.wait(lock, [&] { return running_ != channel; });
}

void SyncDispatcher::run()
{
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        if (const auto due = queue_.front().due; Clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        std::pop_heap(queue_.begin(), queue_.end(), std::greater<>());
        Item item = std::move(queue_.back());
        queue_.pop_back();
        running_ = item.channel;
        lock.unlock();
        item.action();
        lock.lock();
        running_ = 0;
        idle_.notify_all();
    }
}

} // namespace sonbrook
