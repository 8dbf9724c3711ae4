/*
 * Publishes the player on the session D-Bus as an MPRIS media player. Mpris owns two adaptors, the
 * root and the player interface, which registerObject exports before a service name is claimed.
 * Property changes are not relayed automatically: on each tick of the form's Timer1,
 * publishChanges compares the status, metadata and volume with what was last sent and emits one
 * PropertiesChanged holding only what differs. Commands drive the form's own button handlers and
 * sliders inside runGuarded, so they take the same paths as clicks in the window.
 */
#include "player/windows/mpris.h"

#include "player/windows/player_window.h"
#include "shell/forms/main_window.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace sonbrook {

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

double lengthSeconds(HSTREAM stream)
{
    return BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE));
}

} // namespace

Mpris::Mpris(TForm1& form) : QObject(&form), form(form)
{
    // The adaptors must exist before registerObject so ExportAdaptors finds them; both are
    // children of this object.
    new MprisRoot(*this);
    new MprisPlayer(*this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // On any failure the constructor returns with serviceName_ empty and publishChanges never
    // connected.
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors))
        return;
    // A second running program takes a name of its own, as the interface allows.
    QString name = QStringLiteral("org.mpris.MediaPlayer2.sonbrook");
    if (!bus.registerService(name)) {
        // With process id 4242 the second name is "org.mpris.MediaPlayer2.sonbrook.instance4242".
        name += QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            // With no name to be had, the object is taken off the bus again.
            bus.unregisterObject(kObjectPath);
            return;
        }
    }
    serviceName_ = name;
    // Changes are told at the pace of the position display.
    connect(form.Timer1, &QTimer::timeout, this, &Mpris::publishChanges);
}

Mpris::~Mpris()
{
    // Only a registration that happened is undone.
    if (!isRegistered())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(serviceName_);
    bus.unregisterObject(kObjectPath);
}

QString Mpris::playbackStatus() const
{
    switch (form.player->player.state()) {
    case PlayerState::Stopped:
        return QStringLiteral("Stopped");
    case PlayerState::Paused:
        return QStringLiteral("Paused");
    case PlayerState::Measuring: // it plays once the measure ends
    case PlayerState::Playing:
        break;
    }
    return QStringLiteral("Playing");
}

QVariantMap Mpris::metadata() const
{
    const QString& file = form.player->player.playingFile();
    const HSTREAM stream = form.player->player.stream();
    const double length = lengthSeconds(stream);
    // No file yet, or the length query failed (below 0): only the interface's reserved NoTrack id
    // is sent.
    if (file.isEmpty() || length < 0)
        return {{QStringLiteral("mpris:trackid"),
                 QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
    return {
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/sonbrook/track/") + QString::number(stream)))},
        {QStringLiteral("mpris:length"), qlonglong(std::llround(length * 1e6))},
        {QStringLiteral("xesam:title"), file.section(QChar('/'), -1)},
        {QStringLiteral("xesam:url"), QUrl::fromLocalFile(file).toString()},
    };
}

void Mpris::publishChanges()
{
    QVariantMap changed;
    const QString status = playbackStatus();
    // The assignment inside insert records what is sent, so the next tick compares against it.
    if (status != sentStatus_)
        changed.insert(QStringLiteral("PlaybackStatus"), sentStatus_ = status);
    const QVariantMap data = metadata();
    if (data != sentMetadata_)
        changed.insert(QStringLiteral("Metadata"), sentMetadata_ = data);
    // The slider is read as percent over 100, so 100 is a volume of 1.0.
    const double volume = form.RxSlider3->value() / 100.0;
    if (volume != sentVolume_)
        changed.insert(QStringLiteral("Volume"), sentVolume_ = volume);
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // PropertiesChanged's arguments: the interface, the changed map and an empty list of
    // invalidated names.
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

MprisRoot::MprisRoot(Mpris& mpris) : QDBusAbstractAdaptor(&mpris), mpris_(mpris) {}

void MprisRoot::Raise()
{
    mpris_.form.showNormal();
    mpris_.form.raise();
    mpris_.form.activateWindow();
}

void MprisRoot::Quit()
{
    mpris_.form.close();
}

MprisPlayer::MprisPlayer(Mpris& mpris) : QDBusAbstractAdaptor(&mpris), mpris_(mpris)
{
    // Changes go out only through publishChanges.
    setAutoRelaySignals(false);
}

double MprisPlayer::volume() const
{
    return mpris_.form.RxSlider3->value() / 100.0;
}

void MprisPlayer::setVolume(double volume)
{
    TForm1& form = mpris_.form;
    // Clamped to 0 to 1.3 before scaling; 0.555 becomes 56 by rounding.
    form.runGuarded([&] { form.RxSlider3->setValue(int(std::lround(std::clamp(volume, 0.0, 1.3) * 100))); });
}

qlonglong MprisPlayer::position() const
{
    const HSTREAM stream = mpris_.form.player->player.stream();
    const double seconds = BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
    // A failed query is reported as position 0.
    return seconds < 0 ? 0 : std::llround(seconds * 1e6);
}

void MprisPlayer::Next()
{
    TForm1& form = mpris_.form;
    form.runGuarded([&] { form.player->player.next(); });
}

void MprisPlayer::Previous()
{
    TForm1& form = mpris_.form;
    form.runGuarded([&] { form.player->player.previous(); });
}

void MprisPlayer::Play()
{
    TForm1& form = mpris_.form;
    // Presses the play button only when not already playing; paused and stopped both press it.
    if (mpris_.playbackStatus() != QLatin1String("Playing"))
        form.runGuarded([&] { form.JvSpeedButton8Click(); });
}

void MprisPlayer::Pause()
{
    TForm1& form = mpris_.form;
    // Measuring counts as playing, so Pause presses the pause button then too.
    if (mpris_.playbackStatus() == QLatin1String("Playing"))
        form.runGuarded([&] { form.JvSpeedButton9Click(); });
}

void MprisPlayer::PlayPause()
{
    if (mpris_.playbackStatus() == QLatin1String("Playing"))
        Pause();
    else
        Play();
}

void MprisPlayer::Stop()
{
    TForm1& form = mpris_.form;
    form.runGuarded([&] { form.JvSpeedButton1Click(); });
}

void MprisPlayer::seekTo(qlonglong microseconds)
{
    TForm1& form = mpris_.form;
    const double length = lengthSeconds(form.player->player.stream());
    // Without a stream whose length can be read, a seek is ignored.
    if (length < 0)
        return;
    // The position control works in whole seconds; past the end moves on, as the interface asks.
    const int seconds = int(std::max<qlonglong>(0, microseconds) / 1000000);
    // Whole seconds against a fractional length: with 185.4 s, 185 seeks and 186 moves to the next
    // row.
    if (seconds > length) {
        Next();
        return;
    }
    // Seeking goes through the position control.
    form.runGuarded([&] { form.RxSlider2->setValue(seconds); });
    // Reports the position read back after the move, not the one asked for.
    emit Seeked(position());
}

void MprisPlayer::Seek(qlonglong offset)
{
    // Relative to the current position; a result below 0 is clamped in seekTo.
    seekTo(position() + offset);
}

void MprisPlayer::SetPosition(const QDBusObjectPath& track, qlonglong microseconds)
{
    // Only a request naming the current track id seeks; a stale id is ignored.
    if (track.path() == mpris_.metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path())
        seekTo(microseconds);
}

} // namespace sonbrook
