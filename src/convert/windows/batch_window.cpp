// The main window's batch over the ticked rows of the list, the single conversion under a
// name of the user's choosing, and the output names.
#include "shell/forms/main_window.h"

#include "convert/core/output_naming.h"
#include "convert/windows/conversion_texts.h"
#include "convert/windows/output_folder_window.h"
#include "player/windows/file_list_view.h"
#include "shell/controls/message_box.h"
#include "shell/controls/panel_status_bar.h"
#include "shell/core/settings_file.h"
#include "shell/forms/options_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSlider>
#include <QTimer>

namespace sonbrook {

namespace {

enum Column { NameColumn, LengthColumn, PathColumn };

// A typed name gets the format's extension unless it holds it already (case-sensitive); the
// folder's name does not count.
QString withExtension(const QString& name, const std::optional<ConversionOptions>& options)
{
    const QString extension = options ? QString::fromLatin1(extensionOf(options->format)) : QString();
    return QFileInfo(name).fileName().contains(extension, Qt::CaseSensitive) ? name : name + extension;
}

// Why no file can be written in `folder`; nothing when one can.
std::optional<std::string> folderWriteError(const QString& folder)
{
    if (folder.isEmpty())
        return "no folder given";
    // A relative folder would be taken from wherever the program was started.
    if (QDir::isRelativePath(folder))
        return "not a full path";
    const PrivateOutputFile probe(folder.toStdString());
    if (!probe.created())
        return probe.error();
    return std::nullopt;
}

// Tells what a batch did; the folder opens from the box.
void showBatchSummary(TForm1& window, const BatchReport& report, const QString& folder)
{
    MessageBoxRequest request = batchSummaryBox(report, folder, window.lang);
    request.owner = &window;
    if (showMessageBox(request) == QMessageBox::Open)
        window.openFolder(folder);
}

} // namespace

// The options are read once: every file of the batch is named and converted with the same ones.
// A stopped file keeps its tick, so that the next batch starts with it.
void TForm1::convertall()
{
    if (forms.Form4->isVisible())
        forms.Form4->hide();
    stoprequested = false;
    const std::optional<ConversionOptions> options = forms.Form2->conversionOptions();
    const QString folder = forms.Form2->outputFolder();
    BatchReport report;
    bool attempted = false;
    const int count = ListView1->rowCount();
    deboutsav();
    for (int row = 0; row < count; ++row) {
        // Rows removed while the batch runs end it.
        if (row >= ListView1->rowCount())
            break;
        if (ListView1->item(row, NameColumn)->checkState() != Qt::Checked)
            continue;
        // A stop that came between two files is told like one during a file.
        if (stoprequested) {
            report.stopped = true;
            StatusBar1->setPanelText(2, stoppedText(lang));
            break;
        }
        if (!attempted) {
            // What keeps every file from being written is told once, before any file is rendered.
            QString problem;
            if (!options)
                problem = noFormatMessage(lang);
            else if (const auto error = folderWriteError(folder))
                problem = folderFailureMessage(folder, *error, lang);
            if (!problem.isEmpty()) {
                enboutsav();
                showMessageBox(this, problem, QMessageBox::Warning);
                return;
            }
            attempted = true;
        }
        const QString source = ListView1->item(row, PathColumn)->text();
        const QString target = givename(source, folder, options->format);
        const ConversionResult result = singleconv(source, target, *options);
        const bool stopped = result.status == ConversionStatus::Stopped;
        if (result.status == ConversionStatus::Converted) {
            ++report.written;
            if (const QString warning = warningMessage(result, source, lang); !warning.isEmpty())
                report.warnings << warning;
        } else if (!stopped) {
            report.failures << failureMessage(result, source, target, lang);
        }
        RxSlider2->setValue(0);
        QCoreApplication::processEvents();
        if (stopped) {
            report.stopped = true;
            break;
        }
        if (row < ListView1->rowCount())
            ListView1->item(row, NameColumn)->setCheckState(Qt::Unchecked);
    }
    enboutsav();
    // Nothing to tell when nothing was converted, or when the window is closing.
    if (attempted && !shutDown)
        showBatchSummary(*this, report, folder);
}

// `Target` is the first free name of its series when the file is complete: a batch never replaces.
ConversionResult TForm1::singleconv(const QString& MidiPath, const QString& Target, const ConversionOptions& options)
{
    haltplaylist = true;
    stoprequested = false;
    Timer1->stop();
    Timer2->stop();
    return doconversion(options, MidiPath, Target, Placing::NeverReplace);
}

void TForm1::singleconv2(const QString& MidiPath, QString TargetName)
{
    haltplaylist = true;
    stoprequested = false;
    Timer1->stop();
    Timer2->stop();
    const std::optional<ConversionOptions> options = forms.Form2->conversionOptions();
    TargetName = withExtension(TargetName, options);
    deboutsav();
    std::optional<ConversionResult> result;
    // The user chose this name: a file that has it is replaced.
    if (options)
        result = doconversion(*options, MidiPath, TargetName, Placing::Replace);
    enboutsav();
    if (result) {
        const QString failure = failureMessage(*result, MidiPath, TargetName, lang);
        const QString warning = warningMessage(*result, MidiPath, lang);
        if (!failure.isEmpty())
            showMessageBox(this, failure);
        else if (!warning.isEmpty())
            showMessageBox(this, warning, QMessageBox::Warning);
    }
}

QString TForm1::givename(const QString& MidiPath, const QString& folder, OutputFormat format)
{
    return QString::fromStdString(
        sonbrook::givename(MidiPath.toStdString(), folder.toStdString(), extensionOf(format)));
}

// The dialog proposes the input's name in the output folder and asks before the chosen file
// is replaced; a name that the extension then completes is asked about here.
void TForm1::Convertircefichier1Click()
{
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    if (selected.size() != 1)
        return;
    const QString midi = ListView1->item(selected.first().row(), PathColumn)->text();
    const std::optional<ConversionOptions> options = forms.Form2->conversionOptions();
    if (!options) {
        showMessageBox(this, noFormatMessage(lang), QMessageBox::Warning);
        return;
    }
    // An output folder that is not there yet would open the dialog wherever the program started.
    const QString folder = forms.Form2->outputFolder();
    SaveDialog1->setDirectory(QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir() ? folder
                                                                                        : userDocumentsFolder());
    SaveDialog1->selectFile(withExtension(QString::fromStdString(extfilename(midi.toStdString())), options));
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty())
        return;
    const QString chosen = SaveDialog1->selectedFiles().first();
    const QString target = withExtension(chosen, options);
    if (target != chosen && QFileInfo(target).isFile()
        && showMessageBox(this, replaceQuestion(target, lang), QMessageBox::Warning, {},
                          QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    singleconv2(midi, chosen);
}

void TForm1::JvSpeedButton3Click()
{
    forms.Form4->show();
}

} // namespace sonbrook
