// "start.ini": the settings file, 14 lines, one value each, and optional added ones. A value is
// known by its line number only, so reading and writing share one numbering; what each line
// holds is the options model's (src/shell/windows/options_model.cpp). The user's copy lives in the
// user's configuration folder; a copy beside the executable, when present, gives the defaults.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace sonbrook {

enum SettingsLine {
    LanguageLine,     // "fr" or "en": languageCode
    MasterVolumeLine, // synthesiser master volume
    ChannelsLine,     // "mono" or "stereo"
    FormatLine,       // "wav", "mp3" or "ogg"; FLAC is stored as "wav" and Opus as "ogg" (ExtraFormatLine)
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
    // Added to the 14 lines, each after the last: the lines at their designed values are left
    // out at the end of the file, so files of 14 lines keep their bytes, and an older reader,
    // which stops at the lines it knows, reads those unchanged. A line before one that is
    // written is written too, its designed value reading back as such.
    VolumeLine,    // output volume in percent
    RenderingLine, // how MIDI files render, as convert/core/rendering_text.h writes it; empty: as designed
    // The formats line 4 cannot hold: it keeps a format older readers know, the nearest kind
    // (FLAC as "wav", Opus as "ogg"), and this line names the one chosen.
    ExtraFormatLine, // "flac" or "opus"; empty: the format of line 4
    FlacLevelLine,   // libFLAC's compression level, 0 to 8
    OpusBitrateLine, // kbps
    // With "Normaliser", conversions reach this integrated loudness in LUFS rather than the peak;
    // empty: the peak.
    LoudnessLine,
    SettingsLineCount
};

// The lines every file has.
constexpr int RequiredSettingsLines = VolumeLine;

// The file could not be written.
class SettingsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $XDG_CONFIG_HOME/sonbrook, else ~/.config/sonbrook (a relative XDG_CONFIG_HOME is ignored,
// as the XDG rules say).
QString userSettingsFolder();

QString settingsFilePath(const QString& folder);

// The file's lines: at least the required ones (a missing line reads as empty), and the
// optional ones the file holds, up to SettingsLineCount.
// Nothing when there is no such file, or it cannot be read, or it is damaged: not UTF-8
// text, or no line at all.
std::optional<QStringList> readSettingsLines(const QString& path);

// The lines of a settings file's contents, as readSettingsLines gives them.
std::optional<QStringList> settingsLinesFromBytes(const QByteArray& contents);

// Creates or replaces the file, and its folder if needed, through a temporary file renamed
// over it, so a failure never leaves half a file. Each line is ended by CR LF; a value holding
// a line break cannot stay on its line and is written empty (its default when read).
// Throws SettingsFileError.
void writeSettingsLines(const QString& path, const QStringList& lines);

// Replaces line 1 and writes every other line back unchanged. Without a usable file the
// other lines are `defaults`. Throws SettingsFileError when the file cannot be written.
void replaceFirstSettingsLine(const QString& path, const QStringList& defaults, const QString& text);

// A numeric line's value: decimal digits with an optional sign, as they are written;
// nothing for any other text.
std::optional<int> settingsNumber(const QString& text);

// The user's documents folder, or the home folder when there is none.
QString userDocumentsFolder();

} // namespace sonbrook
