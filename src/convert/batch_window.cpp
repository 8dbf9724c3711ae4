// The main window's batch over the ticked rows of the list, the single conversion under a
// name of the user's choosing, and the output names.
#include "shell/main_window.h"

#include "convert/conversion_options.h"
#include "convert/output_folder_window.h"
#include "convert/output_naming.h"
#include "player/file_list_view.h"
#include "shell/options_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

namespace sonbrook {

namespace {

enum Column { NameColumn, LengthColumn, PathColumn };

// The extension of the checked format; empty when none is checked.
QString formatExtension(const TForm2& dialog)
{
    if (dialog.Mp3->isChecked())
        return extensionOf(OutputFormat::Mp3);
    if (dialog.ogg->isChecked())
        return extensionOf(OutputFormat::Ogg);
    if (dialog.Wav->isChecked())
        return extensionOf(OutputFormat::Wav);
    return {};
}

} // namespace

void TForm1::convertall()
{
    if (forms.Form4->isVisible())
        forms.Form4->hide();
    stoprequested = false;
    const int count = ListView1->rowCount();
    for (int row = 0; row < count; ++row) {
        if (stoprequested)
            break;
        // Rows removed while the batch runs end it.
        if (row >= ListView1->rowCount())
            break;
        if (ListView1->item(row, NameColumn)->checkState() != Qt::Checked)
            continue;
        singleconv(ListView1->item(row, PathColumn)->text());
        RxSlider2->setValue(0);
        QCoreApplication::processEvents();
        // Converted, failed or stopped: the row is done with.
        if (row < ListView1->rowCount())
            ListView1->item(row, NameColumn)->setCheckState(Qt::Unchecked);
    }
}

void TForm1::singleconv(const QString& MidiPath)
{
    haltplaylist = true;
    stoprequested = false;
    const QString target = givename(MidiPath);
    Timer1->stop();
    Timer2->stop();
    doconversion(MidiPath, target, Placing::NeverReplace);
}

void TForm1::singleconv2(const QString& MidiPath, QString TargetName)
{
    haltplaylist = true;
    stoprequested = false;
    Timer1->stop();
    Timer2->stop();
    const QString extension = formatExtension(*forms.Form2);
    if (!TargetName.contains(extension, Qt::CaseSensitive))
        TargetName += extension;
    // The user chose this name: a file that has it is replaced.
    doconversion(MidiPath, TargetName, Placing::Replace);
}

QString TForm1::givename(const QString& MidiPath)
{
    return QString::fromStdString(sonbrook::givename(MidiPath.toStdString(), forms.Form2->Edit1->text().toStdString(),
                                                     formatExtension(*forms.Form2).toStdString()));
}

void TForm1::Convertircefichier1Click()
{
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    if (selected.size() != 1)
        return;
    const QString midi = ListView1->item(selected.first().row(), PathColumn)->text();
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty())
        return;
    singleconv2(midi, SaveDialog1->selectedFiles().first());
}

void TForm1::JvSpeedButton3Click()
{
    forms.Form4->show();
}

} // namespace sonbrook
