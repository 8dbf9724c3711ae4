// "start.ini": the settings file beside the executable, 14 lines, one value each.
// A value is known by its line number only, so reading and writing share one numbering.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace sonbrook {

enum SettingsLine {
    LanguageLine,        // "fr" or "en"
    MasterVolumeLine,    // synthesiser master volume
    ChannelsLine,        // "mono" or "stereo"
    FormatLine,          // "wav", "mp3" or "ogg"
    Mp3BitrateLine,      // list index
    RateLine,            // "1", "2" or "3": the rate button
    OutputFolderLine,
    SoundFontLine,
    NormaliseTargetLine,
    NormaliseLine,       // "norme" or "nonorme"
    OggNominalLine,      // list index
    OggMaximumLine,      // list index
    OggMinimumLine,      // list index
    OggCompressionLine,  // 0 to 100
    SettingsLineCount
};

// The file could not be read or written.
class SettingsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString settingsFilePath(const QString& programFolder);

// The file's lines, always SettingsLineCount of them (a missing line reads as empty);
// nothing when there is no such file. Throws SettingsFileError when it cannot be read.
std::optional<QStringList> readSettingsLines(const QString& path);

// The lines of a settings file's contents, as readSettingsLines gives them.
QStringList settingsLinesFromBytes(const QByteArray& contents);

// Creates or replaces the file with the lines, each ended by CR LF. Throws SettingsFileError.
void writeSettingsLines(const QString& path, const QStringList& lines);

// Replaces line 1 and writes every other line back unchanged. Throws SettingsFileError when
// the file is missing, unreadable, holds no line or cannot be written: nothing is created then.
void replaceFirstSettingsLine(const QString& path, const QString& text);

// The values in the order start-up applies them. Applying stops at the first numeric line
// that is not a number: that value and every later one are absent. The SoundFont is read
// whatever happens to the others.
struct StoredSettings {
    QString language;
    std::optional<int> masterVolume;
    std::optional<QString> channels;
    std::optional<QString> format;
    std::optional<int> mp3Bitrate;
    std::optional<QString> rate;
    std::optional<QString> outputFolder;
    std::optional<QString> normaliseTarget;
    std::optional<int> oggNominal;
    std::optional<int> oggMaximum;
    std::optional<int> oggMinimum;
    std::optional<int> oggCompression;
    std::optional<QString> normalise;
    QString soundFont;
};

StoredSettings parseSettings(const QStringList& lines);

// The user's documents folder, or the home folder when there is none.
QString userDocumentsFolder();

} // namespace sonbrook
