// The main window's start-up and shutdown.
#include "shell/forms/main_window.h"

#include "shell/controls/message_box.h"
#include "shell/windows/engine_version.h"
#include "texts/message_texts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

namespace sonbrook {

namespace {

void showVersionError(const QString& text)
{
    showMessageBox(nullptr, text, QMessageBox::Critical);
}

} // namespace

bool TForm1::FormCreate()
{
    if (!isSupportedEngineVersion(BASS_GetVersion())) {
        showVersionError(QStringLiteral("An incorrect version of BASS.DLL was loaded"));
        return false;
    }
    // Without an output device the program still converts files; only playing is silent. The
    // box speaks the language of the settings, which are applied only later.
    if (const auto lines = storedSettingsLines(); lines && languageOfCode(lines->first()) == Language::English)
        lang = Language::English;
    if (!BASS_Init(-1, 44100, 0, this, nullptr))
        basserror(messageText(Message::AudioInitError, lang));

    BASS_MIDI_FONT font{};
    if (BASS_MIDI_StreamGetFonts(0, &font, 1) >= 1)
        soundfont = font.font;

    if (!isSupportedEngineVersion(BASS_FX_GetVersion())) {
        showVersionError(QStringLiteral("An incorrect version of BASS_FX.DLL was loaded"));
        BASS_Free();
        return false;
    }
    return true;
}

// The window closes once, but the program's end closes it again: shutdown runs only the first time.
void TForm1::closeEvent(QCloseEvent* event)
{
    if (!shutDown) {
        shutDown = true;
        FormCloseQuery();
        FormClose();
    }
    event->accept();
    // The main window ends the program, whichever other windows are open.
    QCoreApplication::quit();
}

void TForm1::FormCloseQuery()
{
    Timer2->stop();
}

void TForm1::FormClose()
{
    storeSession();
    endPlayback();
    BASS_StreamFree(lengthstream);
    BASS_Free();
    stoprequested = true;
}

void TForm1::Quitter1Click()
{
    close();
}

} // namespace sonbrook
