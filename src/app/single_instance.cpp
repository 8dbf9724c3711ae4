#include "app/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace sonbrook {

namespace {

constexpr int handOverMilliseconds = 2000;

// A folder that exists, belongs to this user and lets nobody else in.
bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

} // namespace

QString instanceSocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return runtime + QStringLiteral("/sonbrook.socket");
    const QString folder = QDir::tempPath() + QStringLiteral("/sonbrook-") + QString::number(::getuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700); // fails harmlessly when it exists
    return isPrivateFolder(folder) ? folder + QStringLiteral("/sonbrook.socket") : QString();
}

bool handToRunningInstance(const QString& socketPath, const QStringList& files)
{
    if (socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(handOverMilliseconds))
        return false;
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream << files;
    socket.write(message);
    if (!socket.waitForBytesWritten(handOverMilliseconds))
        return false;
    socket.disconnectFromServer();
    return socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(handOverMilliseconds);
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this))
{
    // Only this user may connect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            // The whole list has arrived when the other side hangs up.
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                QStringList files;
                QDataStream stream(socket->readAll());
                stream >> files;
                socket->deleteLater();
                if (stream.status() == QDataStream::Ok)
                    emit filesReceived(files);
            });
        }
    });
}

bool InstanceServer::listen(const QString& socketPath)
{
    if (socketPath.isEmpty())
        return false;
    // Nobody answered there: what is left is the socket of a program that ended abruptly.
    QLocalServer::removeServer(socketPath);
    return server_->listen(socketPath);
}

} // namespace sonbrook
