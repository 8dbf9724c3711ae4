// Karaoke texts: composing lyric and text events into at most three lines, and reading the
// 8-bit texts of MIDI files.
#pragma once

#include <QString>

namespace sonbrook {

// The display text after `event` is reached, by the event's first character: "/" starts a
// new line (three lines at most), "\" a new page, "@" is an information field that is not
// shown, anything else continues the current line. Lines are joined by CR LF.
QString compose(const QString& current, const QString& event);

// A text of the file: UTF-8 when its bytes are valid UTF-8, otherwise Latin-1, the usual
// encoding of karaoke files, so that no byte is dropped or shown as a replacement box.
QString markText(const char* bytes);

} // namespace sonbrook
