// Switching the window texts between French and English.
#include "shell/forms/main_window.h"

#include "convert/windows/output_folder_window.h"
#include "shell/core/language_tables.h"
#include "shell/core/settings_file.h"
#include "shell/forms/about_box.h"
#include "shell/forms/options_dialog.h"
#include "texts/message_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTranslator>

namespace sonbrook {

namespace {

// Sets the visible text of whatever kind of control a language row names, and the first matching
// kind wins. QMenu is tested before the window case because a menu is itself a window and needs
// its title, not a window title. A control of any other kind stops the program.
void setCaption(QObject* target, const QString& text)
{
    if (auto* action = qobject_cast<QAction*>(target))
        action->setText(text);
    else if (auto* menu = qobject_cast<QMenu*>(target))
        menu->setTitle(text);
    else if (auto* group = qobject_cast<QGroupBox*>(target))
        group->setTitle(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(target))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(target))
        label->setText(text);
    else if (auto* widget = qobject_cast<QWidget*>(target); widget && widget->isWindow())
        widget->setWindowTitle(text);
    else
        qFatal("no caption on %s", qPrintable(target->objectName()));
}

// An action's hint is its tooltip; any other target is treated as a widget.
void setHint(QObject* target, const QString& text)
{
    if (auto* action = qobject_cast<QAction*>(target))
        action->setToolTip(text);
    else
        qobject_cast<QWidget*>(target)->setToolTip(text);
}

} // namespace

void TForm1::applyLanguage(Language language)
{
    lang = language;
    useToolkitLanguage(language);
    showMidiFilters(language);
    // Each row names a form, a control in it by object name (an empty name means the window
    // itself), the property to set and both texts; a name that no control carries ends the
    // program.
    for (const LanguageRow& row : languageTable()) {
        // Rows for any form other than Main, Options and About go to Form4.
        QWidget* window = row.form == FormId::Main      ? static_cast<QWidget*>(this)
                          : row.form == FormId::Options ? static_cast<QWidget*>(forms.Form2)
                          : row.form == FormId::About   ? static_cast<QWidget*>(forms.Form3)
                                                        : static_cast<QWidget*>(forms.Form4);
        QObject* target = row.control.isEmpty() ? window : window->findChild<QObject*>(row.control);
        if (!target)
            qFatal("no control %s", qPrintable(row.control));
        const QString& text = language == Language::French ? row.fr : row.en;
        switch (row.property) {
        case TextProperty::Caption:
            setCaption(target, text);
            break;
        case TextProperty::Hint:
            setHint(target, text);
            break;
        case TextProperty::ColumnCaption:
            // For column captions and combo box items, row.column picks the header column or the
            // item index.
            qobject_cast<QTableWidget*>(target)->horizontalHeaderItem(row.column)->setText(text);
            break;
        case TextProperty::ItemText:
            qobject_cast<QComboBox*>(target)->setItemText(row.column, text);
            break;
        }
    }
    // The fixed-size windows are refitted only after all their texts have changed, since the other
    // language may need more room.
    forms.Form2->fitToTexts();
    forms.Form3->fitToTexts();
    retellPlayerState();
}

// Without the French translation Qt speaks English. Installing or removing it retranslates
// the dialogs that already exist, except the Cancel button of a file dialog: that one takes
// the text a new button box gets.
void TForm1::useToolkitLanguage(Language language)
{
    // Removing first keeps the translator from being installed twice when French is chosen again;
    // removing a translator that is not installed does nothing.
    QCoreApplication::removeTranslator(toolkitFrench_);
    if (language == Language::French)
        QCoreApplication::installTranslator(toolkitFrench_);
    // A button box built after the translator change carries the Cancel text of the new language,
    // and that text is copied to every file dialog among this window's children.
    const QDialogButtonBox fresh(QDialogButtonBox::Cancel);
    for (QFileDialog* dialog : findChildren<QFileDialog*>())
        dialog->setLabelText(QFileDialog::Reject, fresh.button(QDialogButtonBox::Cancel)->text());
}

void TForm1::showMidiFilters(Language language)
{
    // Both filters are rebuilt in the chosen language; the list of patterns is the same in both
    // languages.
    const QString types = QStringLiteral(" (mid/midi/rmi/kar) (*.mid *.midi *.rmi *.kar)");
    OpenDialog1->setNameFilters(
        {messageText(Message::MidiFilesFilter, language) + types, messageText(Message::AllFilesFilter, language)});
}

void TForm1::lang2fr()
{
    applyLanguage(Language::French);
}

void TForm1::lang2en()
{
    applyLanguage(Language::English);
}

// The texts and check marks change first; the choice then replaces line 1 of the user's
// settings file, which is created from the defaults when there is none yet.
void TForm1::chooseLanguage(Language language)
{
    // The two language actions move together: exactly one is ticked after each choice.
    Franais1->setChecked(language == Language::French);
    English1->setChecked(language == Language::English);
    applyLanguage(language);
    // The defaults come from the start.ini beside the executable when it is readable, else from
    // the options dialog's designed lines.
    const QStringList defaults =
        readSettingsLines(settingsFilePath(paths.programFolder)).value_or(forms.Form2->designedSettingsLines());
    // The code written is taken from lang, which applyLanguage has just set; a failed write is
    // reported by storeSettings, and the interface stays in the new language.
    storeSettings([&](const QString& path) { replaceFirstSettingsLine(path, defaults, languageCode(lang)); });
}

void TForm1::Franais1Click()
{
    chooseLanguage(Language::French);
}

void TForm1::English1Click()
{
    chooseLanguage(Language::English);
}

} // namespace sonbrook
