// The settings file and the windows: reading at start-up, writing on request.
#include "shell/main_window.h"

#include "convert/output_folder_window.h"
#include "shell/message_box.h"
#include "shell/options_dialog.h"
#include "shell/settings_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

namespace sonbrook {

namespace {

// Clears a radio button without running a handler; its group would refuse otherwise.
void uncheckRadio(QRadioButton* button)
{
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

// Checks the button whose word matches; checking runs its handler.
void checkMatching(const QString& word, std::initializer_list<std::pair<const char*, QRadioButton*>> buttons)
{
    for (const auto& [match, button] : buttons)
        if (word == QLatin1String(match))
            button->setChecked(true);
}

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
    lang = QStringLiteral("fr");

    // The user's file, else the defaults shipped beside the executable; an unreadable or
    // damaged file counts as none.
    auto lines = readSettingsLines(settingsFilePath(paths.settingsFolder));
    if (!lines)
        lines = readSettingsLines(settingsFilePath(paths.programFolder));
    QString storedFont;
    if (lines) {
        const StoredSettings s = parseSettings(*lines);
        storedFont = s.soundFont;

        Franais1->setChecked(false);
        English1->setChecked(false);
        for (QRadioButton* b : {options->RadioButton3, options->RadioButton7, options->Wav, options->Mp3, options->ogg,
                                options->RadioButton4, options->RadioButton5, options->RadioButton6})
            uncheckRadio(b);

        // Values are applied through the controls, so their handlers run as for a user.
        if (s.language == QLatin1String("fr")) {
            Franais1->setChecked(true);
            lang2fr();
        } else if (s.language == QLatin1String("en")) {
            English1->setChecked(true);
            lang2en();
        }
        if (s.masterVolume) {
            RxSlider1->setValue(*s.masterVolume);
            Label2->setText(QStringLiteral("100"));
        }
        if (s.channels)
            checkMatching(*s.channels, {{"mono", options->RadioButton3}, {"stereo", options->RadioButton7}});
        if (s.format)
            checkMatching(*s.format, {{"wav", options->Wav}, {"mp3", options->Mp3}, {"ogg", options->ogg}});
        if (s.mp3Bitrate)
            options->ComboBox1->setCurrentIndex(*s.mp3Bitrate);
        if (s.rate)
            checkMatching(*s.rate,
                          {{"1", options->RadioButton4}, {"2", options->RadioButton5}, {"3", options->RadioButton6}});
        if (s.outputFolder) {
            options->Edit1->setText(*s.outputFolder);
            forms.Form4->Edit1->setText(*s.outputFolder);
        }
        if (s.normaliseTarget)
            options->Edit3->setText(*s.normaliseTarget);
        if (s.oggNominal)
            options->ComboBox5->setCurrentIndex(*s.oggNominal);
        if (s.oggMaximum)
            options->ComboBox4->setCurrentIndex(*s.oggMaximum);
        if (s.oggMinimum)
            options->ComboBox6->setCurrentIndex(*s.oggMinimum);
        if (s.oggCompression)
            options->JvTrackBar1->setValue(*s.oggCompression);
        if (s.normalise == QStringLiteral("norme"))
            options->CheckBox2->setChecked(true);
    }

    if (options->Edit1->text().isEmpty()) {
        options->Edit1->setText(userDocumentsFolder());
        forms.Form4->Edit1->setText(options->Edit1->text());
    }

    // The stored font, else the program's own, else the system's: the options show the font in use.
    for (const QString& font :
         {storedFont, paths.programFolder + QStringLiteral("/ChoriumRevA.SF2"), systemSoundFont()})
        if (QFileInfo(font).isFile() && loadsf2(font))
            break;
}

void TForm1::storeSettings(const std::function<void(const QString& path)>& write)
{
    const QString path = settingsFilePath(paths.settingsFolder);
    try {
        write(path);
    } catch (const SettingsFileError& error) {
        qWarning("Sonbrook: %s", error.what());
        showMessageBox(this,
                       (lang == QLatin1String("en")
                            ? QStringLiteral("The settings could not be saved:\n")
                            : QStringLiteral("Les paramètres n'ont pas pu être enregistrés :\n"))
                           + path,
                       QMessageBox::Warning);
    }
}

} // namespace sonbrook
