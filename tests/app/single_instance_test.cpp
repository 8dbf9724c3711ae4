/*
 * Tests the single-instance link between launches. A running window listens on a local socket, and
 * a later launch hands its file list over that socket and receives it back through the
 * filesToReceive signal. The tests also check that the socket file allows only its owner, that a
 * stale file left at the socket path is replaced, and that the socket's folder comes from
 * XDG_RUNTIME_DIR only when that folder is private and absolute.
 */
#include "app/single_instance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sonbrook {
namespace {

TEST(SingleInstance, ALaterLaunchHandsItsFilesToTheRunningWindow)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + "/sonbrook.socket";
    InstanceServer server;
    ASSERT_TRUE(server.listen(socket));
    QSignalSpy received(&server, &InstanceServer::filesReceived);

    // A line break and non-ASCII letters inside the paths show that each path arrives whole and
    // unchanged, not split or re-encoded.
    const QStringList files = {"/music/a.mid", "/music/with\nline break.kar", "/música/ü.midi"};
    ASSERT_TRUE(handToRunningInstance(socket, files));
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.takeFirst().at(0).toStringList(), files);

    // A launch without files only brings the window forward.
    ASSERT_TRUE(handToRunningInstance(socket, {}));
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.takeFirst().at(0).toStringList(), QStringList());
}

TEST(SingleInstance, OnlyTheSameUserMayConnect)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + "/sonbrook.socket";
    InstanceServer server;
    ASSERT_TRUE(server.listen(socket));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // Masking with 077 keeps the group and other permission bits, which must all be clear.
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST(SingleInstance, WithoutARunningWindowTheLaunchOpensItsOwnAndReplacesALeftSocket)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + "/sonbrook.socket";
    // Nothing listens at this path yet, and an empty path cannot be connected to at all: both
    // report false, so the launch opens its own window.
    EXPECT_FALSE(handToRunningInstance(socket, {"/a.mid"}));
    EXPECT_FALSE(handToRunningInstance(QString(), {"/a.mid"}));
    {
        InstanceServer crashed;
        ASSERT_TRUE(crashed.listen(socket));
    }
    QFile left(socket); // what an abrupt end leaves behind
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    InstanceServer server;
    // listen succeeds even though a file is already at the socket path.
    EXPECT_TRUE(server.listen(socket));
}

TEST(SingleInstance, TheSocketLivesWhereOnlyTheUserCanReachIt)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    // Owner-only access (0700) is accepted, so the socket lives directly in this folder.
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    EXPECT_EQ(instanceSocketPath(), runtime.path() + "/sonbrook.socket");

    // A runtime folder that others may enter is not trusted; nor is a relative one.
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                          | QFile::ReadOther | QFile::ExeOther));
    // Checks three cases in turn: the folder after group and others gained read and enter access,
    // a relative path, and an empty value. Each must fall back to another folder that is owned by
    // this user and has no group or other bits set.
    for (const QByteArray& value : {runtime.path().toLocal8Bit(), QByteArray("relative"), QByteArray()}) {
        qputenv("XDG_RUNTIME_DIR", value);
        const QString path = instanceSocketPath();
        ASSERT_FALSE(path.isEmpty());
        EXPECT_FALSE(path.startsWith(runtime.path()));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 077, 0u);
        EXPECT_EQ(info.st_uid, ::getuid());
    }
    // Puts the variable back so that later tests see the environment they started with.
    qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
} // namespace sonbrook

// QSignalSpy::wait and the local sockets need an application object, which is created before gtest
// runs the tests.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
