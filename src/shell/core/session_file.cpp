/*
 * Reads and writes the session as UTF-8 lines of a keyword, a blank and a value, writing through
 * QSaveFile so a failed write leaves the old file whole.
 */
#include "shell/core/session_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace sonbrook {

namespace {

// One entry a line: a word, a blank, the value. Rows keep the list's order.
constexpr char kVolume[] = "volume";
constexpr char kKaraoke[] = "karaoke";
constexpr char kReplay[] = "replay";
constexpr char kTicked[] = "ticked";
constexpr char kUnticked[] = "unticked";

} // namespace

QString sessionFilePath(const QString& settingsFolder)
{
    return settingsFolder + QStringLiteral("/session.txt");
}

std::optional<Session> readSession(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Session session;
    // Empty lines are skipped; a later line of the same keyword overrides an earlier one, except
    // rows, which add up in file order.
    for (QString line : QString::fromUtf8(file.readAll()).split(QChar('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QChar('\r')))
            line.chop(1); // an editor's CR LF
        const QString word = line.section(QChar(' '), 0, 0);
        // The value is all after the first blank, so a path with blanks stays whole: "ticked /a
        // b.mid" gives the ticked row "/a b.mid".
        const QString value = line.section(QChar(' '), 1);
        bool number = false;
        const int n = value.toInt(&number);
        // A volume outside 0 to 130, or not a number, is passed over and leaves the volume unset.
        if (word == QLatin1String(kVolume) && number && n >= 0 && n <= 130)
            session.volume = n;
        else if (word == QLatin1String(kKaraoke) && number)
            session.karaoke = n != 0;
        else if (word == QLatin1String(kReplay) && number)
            session.replay = n != 0;
        else if ((word == QLatin1String(kTicked) || word == QLatin1String(kUnticked)) && !value.isEmpty())
            session.rows.push_back({value, word == QLatin1String(kTicked)});
    }
    return session;
}

bool writeSession(const QString& path, const Session& session)
{
    QByteArray bytes;
    if (session.volume)
        bytes += QByteArray(kVolume) + ' ' + QByteArray::number(*session.volume) + '\n';
    // Karaoke and replay are always written, as 1 or 0.
    bytes += QByteArray(kKaraoke) + ' ' + (session.karaoke ? '1' : '0') + '\n';
    bytes += QByteArray(kReplay) + ' ' + (session.replay ? '1' : '0') + '\n';
    for (const SessionRow& row : session.rows)
        if (!row.path.contains(QChar('\n')) && !row.path.contains(QChar('\r')))
            bytes += QByteArray(row.ticked ? kTicked : kUnticked) + ' ' + row.path.toUtf8() + '\n';
    // The folder is made first, since QSaveFile creates its temporary file in it.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace sonbrook
