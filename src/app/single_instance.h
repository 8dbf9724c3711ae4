// One window per user: a second `sonbrook` hands its files to the window already running,
// through a local socket that only the same user can reach.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace sonbrook {

// $XDG_RUNTIME_DIR/sonbrook.socket, else sonbrook.socket in a folder of the temporary folder
// that only this user may enter. Empty when no such place can be trusted: every launch then
// opens a window of its own.
QString instanceSocketPath();

// True when a running window took the files (an empty list just brings it forward).
bool handToRunningInstance(const QString& socketPath, const QStringList& files);

// Listens for later launches; `filesReceived` gives the files each one hands over.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    // False when the socket cannot be made; the program then runs on alone.
    bool listen(const QString& socketPath);

signals:
    void filesReceived(const QStringList& files);

private:
    QLocalServer* server_;
};

} // namespace sonbrook
