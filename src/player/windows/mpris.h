// The player on the session bus as an MPRIS media player, so that media keys and the
// desktop's sound menu can play, pause, stop, move to the next row and show the file's
// name, length and position. Without a session bus the program runs as before.
#pragma once

#include "shell/core/desktop_entry.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace sonbrook {

class TForm1;

// Owns the two interfaces at /org/mpris/MediaPlayer2 and tells listeners what changed.
class Mpris : public QObject {
    Q_OBJECT
public:
    // Registers on the session bus when there is one; isRegistered() tells.
    explicit Mpris(TForm1& form);
    ~Mpris() override;

    bool isRegistered() const { return !serviceName_.isEmpty(); }
    const QString& serviceName() const { return serviceName_; }

    TForm1& form;

    QString playbackStatus() const;
    QVariantMap metadata() const;
    // Sends PropertiesChanged for the player's properties that changed since the last call.
    void publishChanges();

private:
    QString serviceName_;
    QString sentStatus_;
    QVariantMap sentMetadata_;
    double sentVolume_ = -1;
};

class MprisRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)
public:
    explicit MprisRoot(Mpris& mpris);
    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const { return QStringLiteral("Sonbrook"); }
    QString desktopEntry() const { return desktopEntryName(); }
    QStringList none() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    Mpris& mpris_;
};

class MprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ yes)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit MprisPlayer(Mpris& mpris);
    QString playbackStatus() const { return mpris_.playbackStatus(); }
    double rate() const { return 1.0; }
    void setRate(double) {} // one speed only
    QVariantMap metadata() const { return mpris_.metadata(); }
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    bool yes() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    void OpenUri(const QString&) {} // the list is built in the window

signals:
    void Seeked(qlonglong position);

private:
    void seekTo(qlonglong microseconds);
    Mpris& mpris_;
};

} // namespace sonbrook
