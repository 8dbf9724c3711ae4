// The settings file and the windows: reading at start-up, writing on request.
#include "shell/forms/main_window.h"

#include "shell/controls/message_box.h"
#include "shell/core/settings_file.h"
#include "shell/forms/options_dialog.h"
#include "texts/message_texts.h"

#include <QFileInfo>
#include <QLineEdit>

namespace sonbrook {

namespace {

// Debian's General MIDI fonts, best first, as the engine itself falls back to them; the
// file behind the "default" link, so the options show which font it is.
QString systemSoundFont()
{
    for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                             "/usr/share/sounds/sf2/TimGM6mb.sf2"})
        if (const QFileInfo font(QString::fromLatin1(path)); font.isFile())
            return font.canonicalFilePath();
    return {};
}

} // namespace

void TForm1::initsoft()
{
    TForm2* options = forms.Form2;
    lang = Language::French;

    const std::optional<QStringList> lines = storedSettingsLines();
    QString storedFont;
    if (lines) {
        storedFont = (*lines)[SoundFontLine];
        options->applySettingsLines(*lines);
    }

    if (options->Edit1->text().isEmpty())
        options->Edit1->setText(userDocumentsFolder());

    // The stored font, else the program's own, else the system's: the options show the font in use.
    for (const QString& font :
         {storedFont, paths.programFolder + QStringLiteral("/ChoriumRevA.SF2"), systemSoundFont()})
        if (QFileInfo(font).isFile() && loadsf2(font))
            break;
}

// The user's file, else the defaults shipped beside the executable; an unreadable or damaged
// file counts as none.
std::optional<QStringList> TForm1::storedSettingsLines() const
{
    if (auto lines = readSettingsLines(settingsFilePath(paths.settingsFolder)))
        return lines;
    return readSettingsLines(settingsFilePath(paths.programFolder));
}

bool TForm1::storeSettings(const std::function<void(const QString& path)>& write)
{
    const QString path = settingsFilePath(paths.settingsFolder);
    try {
        write(path);
        return true;
    } catch (const SettingsFileError& error) {
        qWarning("Sonbrook: %s", error.what());
        showMessageBox(this, messageText(Message::SettingsNotSaved, lang) + path, QMessageBox::Warning);
        return false;
    }
}

} // namespace sonbrook
