// "start.ini": the settings file, 14 lines, one value each. A value is known by its line
// number only, so reading and writing share one numbering. The user's copy lives in the
// user's configuration folder; a copy beside the executable, when present, gives the defaults.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace sonbrook {

enum SettingsLine {
    LanguageLine,     // "fr" or "en"
    MasterVolumeLine, // synthesiser master volume
    ChannelsLine,     // "mono" or "stereo"
    FormatLine,       // "wav", "mp3" or "ogg"
    Mp3BitrateLine,   // list index
    RateLine,         // "1", "2" or "3": the rate button
    OutputFolderLine,
    SoundFontLine,
    NormaliseTargetLine,
    NormaliseLine,      // "norme" or "nonorme"
    OggNominalLine,     // list index
    OggMaximumLine,     // list index
    OggMinimumLine,     // list index
    OggCompressionLine, // 0 to 100
    SettingsLineCount
};

// The file could not be written.
class SettingsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $XDG_CONFIG_HOME/sonbrook, else ~/.config/sonbrook (a relative XDG_CONFIG_HOME is ignored,
// as the XDG rules say).
QString userSettingsFolder();

QString settingsFilePath(const QString& folder);

// The file's lines, always SettingsLineCount of them (a missing line reads as empty).
// Nothing when there is no such file, or it cannot be read, or it is damaged: not UTF-8
// text, or no line at all.
std::optional<QStringList> readSettingsLines(const QString& path);

// The lines of a settings file's contents, as readSettingsLines gives them.
std::optional<QStringList> settingsLinesFromBytes(const QByteArray& contents);

// The designed values as the file holds them; the output folder and the SoundFont are empty,
// which start-up replaces by the documents folder and the default font.
QStringList defaultSettingsLines();

// Creates or replaces the file, and its folder if needed, through a temporary file renamed
// over it, so a failure never leaves half a file. Each line is ended by CR LF; a value holding
// a line break cannot stay on its line and is written empty (its default when read).
// Throws SettingsFileError.
void writeSettingsLines(const QString& path, const QStringList& lines);

// Replaces line 1 and writes every other line back unchanged. Without a usable file the
// other lines are `defaults`. Throws SettingsFileError when the file cannot be written.
void replaceFirstSettingsLine(const QString& path, const QStringList& defaults, const QString& text);

// The values in the order start-up applies them. Applying stops at the first numeric line
// that is not a number: that value and every later one are absent. A number outside the
// range of its control takes the default. The SoundFont is read whatever happens to the others.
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
