#include "pipeline/sync_hand_off.h"

SyncHandOff::SyncHandOff(QObject* Parent) : QObject(Parent) {}

void SyncHandOff::Run(const std::function<void()>& Call)
{
    std::unique_lock lock(Mutex);
    if (Closed)
        return;
    Pending = &Call;
    Error = nullptr;
    // Queued by name: the posted event carries no data of ours, only the
    // request to look at Pending on the owner thread.
    QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
    Finished.wait(lock, [this] { return Pending == nullptr; });
    if (Error)
        std::rethrow_exception(std::exchange(Error, nullptr));
}

void SyncHandOff::Deliver()
{
    std::unique_lock lock(Mutex);
    if (!Pending || Running)
        return;
    Running = true;
    const std::function<void()>& call = *Pending;
    lock.unlock();
    std::exception_ptr error;
    try {
        call();
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    Running = false;
    Pending = nullptr;
    Error = error;
    Finished.notify_all();
}

void SyncHandOff::Close()
{
    std::lock_guard lock(Mutex);
    Closed = true;
    if (!Running) {
        Pending = nullptr;
        Finished.notify_all();
    }
}
