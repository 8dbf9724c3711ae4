// The main window's conversion of one file: the commands disabled meanwhile, the progress
// in the status bar, and its stop. The work is the conversion core's.
#include "shell/forms/main_window.h"

#include "convert/core/conversion.h"
#include "convert/windows/conversion_texts.h"
#include "convert/windows/output_folder_window.h"
#include "shell/controls/panel_status_bar.h"
#include "shell/forms/options_dialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

namespace sonbrook {

namespace {

// The status bar and the position slider during a conversion; the waits keep the window alive.
class ConversionDisplay : public ConversionObserver {
public:
    explicit ConversionDisplay(TForm1& window) : window_(window) {}

    void dispatch() override { QCoreApplication::processEvents(); }
    bool stopRequested() override { return window_.stoprequested; }
    void wait(int milliseconds) override { window_.pause(milliseconds); }
    void started(int totalSeconds) override
    {
        if (totalSeconds > 0)
            window_.RxSlider2->setMaximum(totalSeconds);
    }
    void measuringPeak() override { window_.StatusBar1->setPanelText(2, measuringText(window_.lang)); }
    void stage(ConversionStage stage) override { stage_ = stage; }
    void progress(int percent) override
    {
        window_.StatusBar1->setPanelText(1, QString::number(percent) + QStringLiteral(" %"));
        window_.StatusBar1->setPanelText(2, stageText(stage_, window_.lang));
        window_.RxSlider2->hide();
    }
    void writerDone() override { clear(); }

    void clear()
    {
        window_.StatusBar1->setPanelText(1, {});
        window_.StatusBar1->setPanelText(2, {});
        window_.RxSlider2->show();
    }

private:
    TForm1& window_;
    ConversionStage stage_ = ConversionStage::Rendering;
};

// The commands that would start a conversion or change the SoundFont; the output-folder
// window's "Convertir" too, which would start a batch inside a single conversion. The stop
// the other way round.
void enableConversionCommands(TForm1& window, TForm2& dialog, TForm4& folderWindow, bool enabled)
{
    for (QWidget* command : {static_cast<QWidget*>(window.JvSpeedButton3), static_cast<QWidget*>(window.JvSpeedButton8),
                             static_cast<QWidget*>(dialog.Button2), static_cast<QWidget*>(folderWindow.Button2)})
        command->setEnabled(enabled);
    for (QAction* command : {window.Convertircefichier1, window.Convertirlescochs1, window.Conversion1})
        command->setEnabled(enabled);
    window.Arreterlaconversion1->setEnabled(!enabled);
}

} // namespace

ConversionResult TForm1::doconversion(const ConversionOptions& options, const QString& MidiPath, const QString& OutPath,
                                      Placing placing)
{
    // The conversion ends playback.
    endPlayback();
    QCoreApplication::processEvents();
    ConversionDisplay display(*this);
    const ConversionResult result =
        convertFile(options, MidiPath.toStdString(), {OutPath.toStdString()}, placing, display);
    RxSlider2->setValue(0);
    display.clear();
    if (result.status == ConversionStatus::Stopped)
        StatusBar1->setPanelText(2, stoppedText(lang));
    return result;
}

void TForm1::deboutsav()
{
    enableConversionCommands(*this, *forms.Form2, *forms.Form4, false);
}

void TForm1::enboutsav()
{
    enableConversionCommands(*this, *forms.Form2, *forms.Form4, true);
}

// Distinct from the player's stop, and enabled only while a conversion runs.
void TForm1::Arreterlaconversion1Click()
{
    stoprequested = true;
    haltplaylist = true;
}

} // namespace sonbrook
