// The main window's conversion of one file: the options read from the options dialog, the
// commands disabled meanwhile, and the progress in the status bar. The work is the
// conversion core's.
#include "shell/main_window.h"

#include "convert/conversion.h"
#include "convert/conversion_texts.h"
#include "convert/output_folder_window.h"
#include "shell/message_box.h"
#include "shell/options_dialog.h"
#include "shell/panel_status_bar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

#include <optional>

namespace sonbrook {

namespace {

// The options as the dialog's controls hold them; nothing when no format is checked.
std::optional<ConversionOptions> readOptions(const TForm2& dialog, const TForm1& window)
{
    ConversionOptions options;
    if (dialog.Mp3->isChecked())
        options.format = OutputFormat::Mp3;
    else if (dialog.ogg->isChecked())
        options.format = OutputFormat::Ogg;
    else if (dialog.Wav->isChecked())
        options.format = OutputFormat::Wav;
    else
        return std::nullopt;
    options.stereo = !(dialog.RadioButton3->isChecked() && !dialog.RadioButton7->isChecked());
    std::vector<std::string> checkedRates;
    for (const QRadioButton* button : {dialog.RadioButton4, dialog.RadioButton5, dialog.RadioButton6})
        if (button->isChecked())
            checkedRates.push_back(button->text().toStdString());
    options.rate = rateFromCheckedCaptions(checkedRates);
    options.mp3BitRate = mp3BitRateAt(dialog.ComboBox1->currentIndex());
    options.oggCompression = dialog.JvTrackBar1->value();
    options.oggNominal = vorbisBitRateAt(dialog.ComboBox5->currentIndex());
    options.oggMaximum = vorbisBitRateAt(dialog.ComboBox4->currentIndex());
    options.oggMinimum = vorbisBitRateAt(dialog.ComboBox6->currentIndex());
    options.volume = window.RxSlider3->value();
    options.normalize = dialog.CheckBox2->isChecked();
    return options;
}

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
// window's "Convertir" too, which would start a batch inside a single conversion.
void enableConversionCommands(TForm1& window, TForm2& dialog, TForm4& folderWindow, bool enabled)
{
    for (QWidget* command : {static_cast<QWidget*>(window.JvSpeedButton3), static_cast<QWidget*>(window.JvSpeedButton8),
                             static_cast<QWidget*>(dialog.Button2), static_cast<QWidget*>(folderWindow.Button2)})
        command->setEnabled(enabled);
    for (QAction* command : {window.Convertircefichier1, window.Convertirlescochs1, window.Conversion1})
        command->setEnabled(enabled);
}

} // namespace

void TForm1::doconversion(const QString& MidiPath, const QString& OutPath, Placing placing)
{
    deboutsav();
    if (const auto options = readOptions(*forms.Form2, *this)) {
        // The conversion ends playback.
        RxSlider2->setValue(0);
        BASS_StreamFree(playstream);
        playstream = 0;
        QCoreApplication::processEvents();
        ConversionDisplay display(*this);
        const ConversionResult result =
            convertFile(*options, MidiPath.toStdString(), {OutPath.toStdString()}, placing, display);
        RxSlider2->setValue(0);
        display.clear();
        const QString failure = failureMessage(result, MidiPath, OutPath, lang);
        if (!failure.isEmpty())
            showMessageBox(this, failure);
    }
    enboutsav();
}

void TForm1::deboutsav()
{
    enableConversionCommands(*this, *forms.Form2, *forms.Form4, false);
}

void TForm1::enboutsav()
{
    enableConversionCommands(*this, *forms.Form2, *forms.Form4, true);
}

} // namespace sonbrook
