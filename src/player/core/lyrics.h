// Karaoke texts: reading lyric and text events by the karaoke conventions, composing them into
// at most three lines, and reading the 8-bit texts of MIDI files.
#pragma once

#include <QString>

#include <vector>

namespace sonbrook {

// One thing an event asks of the lines of words.
struct LyricStep {
    enum Kind { Words, NewLine, NewParagraph };
    Kind kind;
    QString words; // for Words: never empty
};

// What an event asks, by its first character: "/" starts a new line, "\" a new paragraph, "@"
// is an information field (title, language, notes) that is not shown; the rest are words, in
// which a CR, a LF or a CR LF pair also starts a new line, as lyric events often hold them.
std::vector<LyricStep> lyricSteps(const QString& event);

// The display text after `event` is reached: the last three lines at most, joined by CR LF.
// A paragraph drops the lines before it; a break right after a break adds no empty line. Words
// keep their blanks, so the space that ends a word is still there when the next word comes,
// except the blanks a line would begin with; a line ended by a break but not yet begun shows
// as a final CR LF.
QString compose(const QString& current, const QString& event);

// `text` without the blanks and control characters (codes up to 32) it begins with.
QString withoutLeadingBlanks(const QString& text);

// An "@T" information field (a title line of a karaoke file): its text; empty for any other event.
QString titleField(const QString& event);

// A text of the file: UTF-8 when its bytes are valid UTF-8, otherwise Latin-1, the usual
// encoding of karaoke files, so that no byte is dropped or shown as a replacement box.
QString markText(const char* bytes);

} // namespace sonbrook
