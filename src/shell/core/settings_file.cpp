/*
 * Turns start.ini into a list of lines and back. Reading goes from bytes to text to lines:
 * textLines refuses binary or non-UTF-8 contents, splitLines takes any line ending, and knownLines
 * shapes the list to the numbered lines. Writing ends every line with CR LF and throws
 * SettingsFileError when it fails.
 */
#include "shell/core/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

namespace sonbrook {

namespace {

// Lines end with CR LF, LF or a lone CR; a break at the very end adds no empty line.
QStringList splitLines(const QString& text)
{
    QString unified = text;
    // CR LF is replaced first, since the other order would make it two breaks and an empty line:
    // "a\r\nb\rc\n" becomes "a\nb\nc\n", split into a, b, c and an empty last item that is
    // dropped.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    QStringList lines = unified.split(QChar('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines of a file's contents; nothing when they are not UTF-8 text or hold no line.
std::optional<QStringList> textLines(const QByteArray& contents)
{
    // UTF-8 decoding would accept a zero byte, so a file holding one is refused here as binary.
    if (contents.contains('\0'))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QStringList lines = splitLines(utf8(contents));
    // Empty contents split into one empty line, which splitLines drops, so they count as damaged.
    if (utf8.hasError() || lines.isEmpty())
        return std::nullopt;
    return lines;
}

// The file's lines as they stand; nothing when it is missing, unreadable or damaged.
std::optional<QStringList> readLines(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return textLines(contents);
}

QStringList knownLines(QStringList lines)
{
    while (lines.size() < RequiredSettingsLines)
        lines.append(QString());
    // A file of 10 lines is padded to the 14 required; one of 25 is cut to the 20 that
    // SettingsLineCount counts.
    return lines.mid(0, SettingsLineCount);
}

} // namespace

QString userSettingsFolder()
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = QDir::isAbsolutePath(configHome) ? configHome : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/sonbrook");
}

QString settingsFilePath(const QString& folder)
{
    return folder + QStringLiteral("/start.ini");
}

std::optional<QStringList> readSettingsLines(const QString& path)
{
    const auto lines = readLines(path);
    return lines ? std::optional<QStringList>(knownLines(*lines)) : std::nullopt;
}

std::optional<QStringList> settingsLinesFromBytes(const QByteArray& contents)
{
    const auto lines = textLines(contents);
    return lines ? std::optional<QStringList>(knownLines(*lines)) : std::nullopt;
}

void writeSettingsLines(const QString& path, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        const bool oneLine = !line.contains(QChar('\n')) && !line.contains(QChar('\r'));
        // A value with a break is written empty but keeps its line, so later lines keep their
        // numbers.
        bytes += (oneLine ? line.toUtf8() : QByteArray()) + "\r\n";
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw SettingsFileError("cannot create the folder " + folder.toStdString());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw SettingsFileError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

void replaceFirstSettingsLine(const QString& path, const QStringList& defaults, const QString& text)
{
    // Uses readLines, not readSettingsLines, so lines past the known ones stay and no padding is
    // added. textLines never gives an empty list, so lines[0] exists when the file is read;
    // otherwise defaults must hold at least one line.
    QStringList lines = readLines(path).value_or(defaults);
    lines[0] = text;
    writeSettingsLines(path, lines);
}

std::optional<int> settingsNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString userDocumentsFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace sonbrook
