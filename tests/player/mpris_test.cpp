// The media-player interface on a private session bus, driven by a client of its own as a
// desktop's sound menu would.
#include "shell/program_fixture.h"

#include "midi_builder.h"
#include "player/windows/file_list_view.h"
#include "player/windows/mpris.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace sonbrook::test {
namespace {

// Object path and interface the client addresses; Listener also uses kPlayer to keep only
// player-interface changes.
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Collects the player properties that PropertiesChanged signals report, so a test can wait for a
// value that arrives later over the bus.
class Listener : public QObject {
    Q_OBJECT
public:
    // Merged across signals: inserting a later map replaces an earlier value of the same key, so
    // PlaybackStatus always holds the newest status.
    QVariantMap changed;
public slots:
    void onChanged(const QString& interface, const QVariantMap& properties, const QStringList&)
    {
        // Changes to other interfaces are dropped, and the list of invalidated names is ignored.
        if (interface == kPlayer)
            changed.insert(properties);
    }
};

class MprisTest : public ProgramTest {
protected:
    // A bus of the test's own, set before the program first asks for the session bus.
    static void SetUpTestSuite()
    {
        daemon = new QProcess;
        // With --print-address=1 the daemon writes its bus address to standard output, which is
        // read on the next lines.
        daemon->start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(daemon->waitForReadyRead(5000)) << "dbus-daemon did not start";
        address = QString::fromUtf8(daemon->readLine()).trimmed();
        // Every later session-bus connection, the program's included, now reaches this private
        // daemon rather than the desktop's.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    static void TearDownTestSuite()
    {
        daemon->terminate();
        daemon->waitForFinished(5000);
        delete daemon;
    }

    void SetUp() override
    {
        // The program must be started before findChild can find its Mpris object, and SetUp stops
        // if there is none.
        ProgramTest::SetUp();
        start();
        form1().show();
        form1().loadsf2(kRealFont);
        mpris = form1().findChild<Mpris*>();
        ASSERT_NE(mpris, nullptr);
    }

    QString song(const std::string& name, double seconds)
    {
        // One note lasting seconds × 960 ticks, e.g. 3.5 s gives 3360 ticks, which the Metadata
        // length later reports as 3500000 µs.
        MidiBuilder b;
        b.track().note(0, 60, 100, uint32_t(seconds * 960));
        return QString::fromStdString(b.save(dir.file(name)));
    }

    // Calls without blocking the program's event loop, which serves the call.
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(mpris->serviceName(), kPath, interface, method);
        message.setArguments(arguments);
        // The reply is awaited with qWaitFor, which keeps this thread's event loop turning so the
        // program, in the same process, can answer.
        QDBusPendingCall pending = client.asyncCall(message);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 5000)) << method.toStdString();
        return pending.reply();
    }
    QDBusMessage command(const QString& method, const QVariantList& arguments = {})
    {
        return call(kPlayer, method, arguments);
    }
    QVariant property(const QString& interface, const QString& name)
    {
        // Get answers with the value wrapped in a QDBusVariant; an error reply gives an invalid
        // QVariant, so toString is empty and toBool is false.
        const QDBusMessage reply = call("org.freedesktop.DBus.Properties", "Get", {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // Metadata travels as a dictionary marshalled in a QDBusArgument, which qdbus_cast turns back
    // into a QVariantMap.
    QVariantMap metadata() { return qdbus_cast<QVariantMap>(property(kPlayer, "Metadata").value<QDBusArgument>()); }
    QString status() { return property(kPlayer, "PlaybackStatus").toString(); }

    static inline QProcess* daemon = nullptr;
    static inline QString address;
    // A second, named connection to the same private bus, so every call crosses the daemon as an
    // outside client's would.
    QDBusConnection client = QDBusConnection::connectToBus(address, "client");
    Mpris* mpris = nullptr;
    TempDir dir;
};

TEST_F(MprisTest, TheProgramOwnsTheMediaPlayerName)
{
    ASSERT_TRUE(mpris->isRegistered());
    EXPECT_EQ(mpris->serviceName(), "org.mpris.MediaPlayer2.sonbrook");
    EXPECT_TRUE(client.interface()->isServiceRegistered(mpris->serviceName()).value());
    EXPECT_EQ(property("org.mpris.MediaPlayer2", "Identity").toString(), "Sonbrook");
    EXPECT_EQ(property("org.mpris.MediaPlayer2", "DesktopEntry").toString(), "example.kestrune.Sonbrook");
    EXPECT_EQ(property(kPlayer, "CanGoNext").toBool(), true);
    EXPECT_EQ(property(kPlayer, "CanGoPrevious").toBool(), true);
    // Before any file is added or played, the status is Stopped.
    EXPECT_EQ(status(), "Stopped");
}

TEST_F(MprisTest, PlayPauseStopNextAndPreviousFromTheBusWithTheFilesNameLengthAndPosition)
{
    const QString first = song("first song.mid", 3.5);
    form1().addmidistring(first);
    form1().addmidistring(song("second.mid", 3));
    EXPECT_EQ(command("Play").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(status(), "Playing");
    QVariantMap data = metadata();
    EXPECT_EQ(data.value("xesam:title").toString(), "first song.mid");
    EXPECT_EQ(data.value("xesam:url").toString(), QUrl::fromLocalFile(first).toString());
    // mpris:length is in microseconds: 3.5 s is 3500000.
    EXPECT_EQ(data.value("mpris:length").toLongLong(), 3500000);
    QTest::qWait(600);
    const qlonglong at = property(kPlayer, "Position").toLongLong();
    // After 600 ms of playing the position must pass 300000 µs, which leaves room for a slow
    // start.
    EXPECT_GT(at, 300000);

    command("Pause");
    EXPECT_EQ(status(), "Paused");
    // A pause from the bus shows the window's play button again.
    EXPECT_TRUE(form1().JvSpeedButton8->isVisible());
    command("PlayPause");
    EXPECT_EQ(status(), "Playing");
    // PlayPause resumes rather than restarting, so the position does not fall back below the
    // earlier reading.
    EXPECT_GE(property(kPlayer, "Position").toLongLong(), at);

    command("Next");
    EXPECT_EQ(metadata().value("xesam:title").toString(), "second.mid");
    // Next also moves the list selection to the row now playing.
    EXPECT_EQ(form1().ListView1->selectionModel()->selectedRows().value(0).row(), 1);
    EXPECT_EQ(command("Previous").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(metadata().value("xesam:title").toString(), "first song.mid");
    EXPECT_EQ(form1().ListView1->selectionModel()->selectedRows().value(0).row(), 0);
    EXPECT_EQ(status(), "Playing");

    command("Stop");
    EXPECT_EQ(status(), "Stopped");
    EXPECT_TRUE(form1().JvSpeedButton8->isVisible());
}

TEST_F(MprisTest, ListenersHearOfAStartedFileAndOfItsEnd)
{
    form1().addmidistring(song("a.mid", 0.6));
    Listener listener;
    ASSERT_TRUE(client.connect(mpris->serviceName(), kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                               &listener, SLOT(onChanged(QString, QVariantMap, QStringList))));
    form1().JvSpeedButton8->click(); // from the window: the bus learns of it at the next display tick
    // Both waits read the merged map, so Playing is seen first and Stopped only once the 0.6 s
    // file has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.changed.value("PlaybackStatus") == "Playing"; }, 3000));
    EXPECT_TRUE(listener.changed.contains("Metadata"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.changed.value("PlaybackStatus") == "Stopped"; }, 3000));
}

TEST_F(MprisTest, VolumeAndSeekFromTheBusMoveTheControls)
{
    form1().addmidistring(song("a.mid", 5));
    command("Play");
    // Volume 0.4 on the bus sets the volume slider to 40, a percentage.
    call("org.freedesktop.DBus.Properties", "Set", {kPlayer, "Volume", QVariant::fromValue(QDBusVariant(0.4))});
    EXPECT_EQ(form1().RxSlider3->value(), 40);
    // SetPosition takes the current track's id from Metadata and an absolute time: 3000000 µs puts
    // the position slider at 3 seconds.
    command("SetPosition",
            {QVariant::fromValue(metadata().value("mpris:trackid").value<QDBusObjectPath>()), qlonglong(3000000)});
    EXPECT_EQ(form1().RxSlider2->value(), 3);
    EXPECT_GE(property(kPlayer, "Position").toLongLong(), 3000000);
    // Seek is relative: 3 s minus 2 s leaves the slider at 1.
    command("Seek", {qlonglong(-2000000)});
    EXPECT_EQ(form1().RxSlider2->value(), 1);
}

} // namespace
} // namespace sonbrook::test

#include "mpris_test.moc"
