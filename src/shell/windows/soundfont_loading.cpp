// Loading the SoundFont that every MIDI stream created afterwards uses.
#include "shell/forms/main_window.h"

#include "shell/forms/options_dialog.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

namespace sonbrook {

bool TForm1::loadsf2(const QString& path)
{
    // Playback stops first, even when the new font then fails to load.
    endPlayback();
    stoprequested = true;

    const HSOUNDFONT font = BASS_MIDI_FontInit(QFile::encodeName(path).constData(), 0);
    if (font == 0)
        return false;
    if (font == soundfont)
        return true;
    BASS_MIDI_FontFree(soundfont);
    const BASS_MIDI_FONT entry{font, -1, 0};
    BASS_MIDI_StreamSetFonts(0, &entry, 1);
    soundfont = font;
    forms.Form2->fontInUse = path;
    forms.Form2->Edit2->setText(path);
    forms.Form2->Label1->setText(QFileInfo(path).fileName());
    return true;
}

} // namespace sonbrook
