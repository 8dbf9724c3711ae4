// Runs calls from a worker thread on the thread that owns this object, and makes
// the worker wait until each call has returned (errors travel back to it).
//
// A pending call is delivered by the owner thread's event loop, or by Deliver()
// from owner-thread code that waits without processing events, so a waiter that
// polls its output's State never deadlocks with the worker. Close() releases a
// blocked worker and makes later calls return at once without running.
#pragma once

#include <QObject>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

class SyncHandOff : public QObject {
    Q_OBJECT

public:
    explicit SyncHandOff(QObject* Parent);

    // Worker thread. Rethrows what the call raised.
    void Run(const std::function<void()>& Call);
    // Owner thread. Runs the pending call, if any and if none is running already.
    Q_INVOKABLE void Deliver();
    void Close();

private:
    std::mutex Mutex;
    std::condition_variable Finished;
    const std::function<void()>* Pending = nullptr;
    bool Running = false;
    bool Closed = false;
    std::exception_ptr Error;
};
