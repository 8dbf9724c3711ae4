/*
 * Reads and writes the settings file as UTF-8 text, one value per line, and turns those lines into
 * StoredSettings. Reading unifies line breaks, then pads or cuts the list to SettingsLineCount
 * lines. Writing ends each line with CR LF and replaces the whole file. Read and write failures
 * throw SettingsFileError carrying the path and Qt's error text.
 */
#include "shell/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace sonbrook {

namespace {

// Lines end with CR LF, LF or a lone CR; a break at the very end adds no empty line.
QStringList splitLines(const QString& text)
{
    // CR LF is replaced first so it does not become two breaks: "a\r\nb" becomes "a\nb", not
    // "a\n\nb".
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    QStringList lines = unified.split(QChar('\n'));
    // Only one trailing empty entry is dropped: "a\n\n" gives ["a", ""], and empty text gives no
    // lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SettingsFileError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    return file.readAll();
}

// Numbers are written without leading zeros, as decimal text with an optional sign.
std::optional<int> toInteger(const QString& text)
{
    bool ok = false;
    // Empty text, other characters or a value beyond the range of int all give no value.
    int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

QString settingsFilePath(const QString& programFolder)
{
    return programFolder + QStringLiteral("/start.ini");
}

std::optional<QStringList> readSettingsLines(const QString& path)
{
    // A missing path or a folder gives no value, but a file that exists and cannot be opened
    // throws from readBytes.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return settingsLinesFromBytes(readBytes(path));
}

QStringList settingsLinesFromBytes(const QByteArray& contents)
{
    // Three lines become 14 with eleven empty ones appended, and 20 lines are cut to the first 14.
    QStringList lines = splitLines(QString::fromUtf8(contents));
    while (lines.size() < SettingsLineCount)
        lines.append(QString());
    return lines.mid(0, SettingsLineCount);
}

void writeSettingsLines(const QString& path, const QStringList& lines)
{
    QByteArray bytes;
    // Every line, the last one included, gets CR LF, so splitLines drops only that final break
    // when the file is read back.
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    QFile file(path);
    // Truncate empties an existing file before writing; a failed open, a short write or a failed
    // flush all throw.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        throw SettingsFileError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

void replaceFirstSettingsLine(const QString& path, const QString& text)
{
    if (!QFileInfo(path).isFile())
        throw SettingsFileError("no settings file " + path.toStdString());
    // The lines are used as they stand, without padding to SettingsLineCount, so a file of three
    // lines is written back with three.
    QStringList lines = splitLines(QString::fromUtf8(readBytes(path)));
    if (lines.isEmpty())
        throw SettingsFileError("empty settings file " + path.toStdString());
    lines[0] = text;
    writeSettingsLines(path, lines);
}

StoredSettings parseSettings(const QStringList& lines)
{
    // An index past the end reads as empty text, so a short list is accepted.
    auto line = [&lines](SettingsLine n) { return n < lines.size() ? lines[n] : QString(); };
    StoredSettings s;
    s.language = line(LanguageLine);
    s.soundFont = line(SoundFontLine);

    // Each step either takes its value or, for a number that is not one, ends the reading.
    auto number = [&](SettingsLine n, std::optional<int>& field) {
        field = toInteger(line(n));
        return field.has_value();
    };
    auto text = [&](SettingsLine n, std::optional<QString>& field) {
        field = line(n);
        return true;
    };
    number(MasterVolumeLine, s.masterVolume)
        && text(ChannelsLine, s.channels)
        && text(FormatLine, s.format)
        && number(Mp3BitrateLine, s.mp3Bitrate)
        && text(RateLine, s.rate)
        && text(OutputFolderLine, s.outputFolder)
        && text(NormaliseTargetLine, s.normaliseTarget)
        && number(OggNominalLine, s.oggNominal)
        && number(OggMaximumLine, s.oggMaximum)
        && number(OggMinimumLine, s.oggMinimum)
        && number(OggCompressionLine, s.oggCompression)
        && text(NormaliseLine, s.normalise);
    return s;
}

QString userDocumentsFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // An empty location, or one that is not an existing folder, falls back to the home folder.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace sonbrook
