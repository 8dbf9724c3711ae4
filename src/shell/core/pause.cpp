#include "shell/core/pause.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace sonbrook {

void pauseDispatching(int milliseconds, const bool& stoprequested)
{
    // One millisecond more: the wait ends when more than the time asked for has passed.
    QDeadlineTimer deadline(milliseconds + 1, Qt::PreciseTimer);
    // Wakes the event wait at the deadline when no other event comes.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    while (!deadline.hasExpired()) {
        if (stoprequested) {
            // A stop is under way: nothing more is dispatched, the time is only waited out.
            QThread::msleep(static_cast<unsigned long>(deadline.remainingTime()));
            break;
        }
        if (!wake.isActive())
            wake.start(static_cast<int>(deadline.remainingTime()) + 1);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace sonbrook
