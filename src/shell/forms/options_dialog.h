// TForm2, the options dialog: every conversion option and two player options. Its controls
// are the only store of the options while the program runs; "Sauver" copies them to the
// settings file.
#pragma once

#include "convert/core/conversion_options.h"
#include "shell/forms/forms.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpacerItem;
class QSpinBox;

namespace sonbrook {

class AdvancedOptions;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(Forms& forms);

    // The loudness targets of ComboBox2 after "Crête", in LUFS: streaming services, the
    // ReplayGain reference, broadcasting in Europe and in America.
    static constexpr int LoudnessTargets[] = {-14, -16, -18, -23, -24};

    QGroupBox* GroupBox3;       // "Canaux"
    QRadioButton* RadioButton3; // "Mono"
    QRadioButton* RadioButton7; // "Stereo"
    QGroupBox* Output;          // "Format"
    QRadioButton* Wav;
    QRadioButton* Mp3;
    QRadioButton* ogg;
    QRadioButton* Flac;
    QRadioButton* Opus;
    // The setting of the chosen format, beside "Flac" and "Opus".
    QComboBox* ComboBox1;       // MP3 bit rate
    QLabel* Label3;             // "Niveau", of FLAC
    QSpinBox* SpinEdit1;        // FLAC compression level, 0 to 8
    QSpinBox* SpinEdit2;        // Opus bit rate in kbps
    QGroupBox* GroupBox1;       // "Taux (Hz)"
    QRadioButton* RadioButton4; // the rate buttons: their captions are the rates used
    QRadioButton* RadioButton5;
    QRadioButton* RadioButton6;
    QLabel* Label5;           // "48000", in place of the rate buttons: Opus's only rate
    QCheckBox* CheckBox1;     // "Karaoke"
    QCheckBox* CheckBox3;     // "Rejouer"
    QCheckBox* CheckBox2;     // "Normaliser"
    QComboBox* ComboBox2;     // what "Normaliser" brings conversions to: "Crête", or a loudness in LUFS
    QLineEdit* Edit3;         // normalisation target, hidden
    QLabel* Label2;           // "%", hidden
    QGroupBox* GroupBox2;     // "Répertoire de sortie"
    QLineEdit* Edit1;         // output folder
    QPushButton* Button1;     // browse for the output folder
    QGroupBox* GroupBox4;     // "Fichier SF2"
    QLabel* Label1;           // SoundFont file name
    QLineEdit* Edit2;         // SoundFont full path
    QString fontInUse;        // the path of the font loaded last (Edit2 may hold a typed one)
    QPushButton* Button2;     // browse for a SoundFont
    QFileDialog* OpenDialog1; // SoundFont files
    QPushButton* Button3;     // "Sauver"
    QGroupBox* GroupBox5;     // "Options du format Ogg"
    QGroupBox* GroupBox16;    // "Debit nominal"
    QComboBox* ComboBox5;
    QGroupBox* GroupBox15; // "Debit maximum"
    QComboBox* ComboBox4;
    QGroupBox* GroupBox17; // "Debit minimum"
    QComboBox* ComboBox6;
    QGroupBox* GroupBox6;        // "Compression"
    QLabel* Label9;              // "taille"
    QSlider* JvTrackBar1;        // Ogg compression, 0 to 100
    QLabel* Label10;             // "qualite"
    QPushButton* AdvancedButton; // "Avancé...": shows the advanced options
    AdvancedOptions* Advanced;   // how MIDI files render, for the conversions and the player

    void WavClick();
    void Mp3Click();
    void oggClick();
    void FlacClick();
    void OpusClick();
    void RadioButton4Click();
    void RadioButton5Click();
    void RadioButton6Click();
    void ComboBox1Change();
    void ComboBox5Select();
    void ComboBox4Select();
    void ComboBox6Select();
    void JvTrackBar1Change();
    void CheckBox1Click();
    void CheckBox2Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();

    // The layout's designed size, grown where the texts need more room.
    void fitToTexts();

    // The options model (options_model.cpp): one table gives each option its line of the
    // settings file, its control, the words the file stores and its field of the conversion.
    // The options as the settings file stores them.
    QStringList settingsLines() const;
    // The designed options as the settings file stores them; the output folder and the
    // SoundFont are empty, which start-up replaces by the documents folder and a font.
    QStringList designedSettingsLines() const;
    // Puts a settings file's values into the controls, through their usual setters and
    // handlers, in the order of the table; a numeric line that is no number ends it there.
    // The SoundFont is left to start-up.
    void applySettingsLines(const QStringList& lines);
    // The options of a conversion; nothing when no format is checked.
    std::optional<ConversionOptions> conversionOptions() const;
    // The loudness target of conversions with "Normaliser"; nothing for the peak.
    std::optional<int> loudnessTarget() const;
    void setLoudnessTarget(std::optional<int> lufs);
    // How MIDI files render, for the conversions and the player: the advanced options.
    BASS_MIDI_RENDER rendering() const;
    // The output folder, which the output-folder window shows and edits too; a leading "~"
    // stands for the home folder.
    QString outputFolder() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Layout { Wav, Mp3, Ogg, Flac, Opus };

    Forms& forms;
    QSpacerItem* sauverIndent_;
    QSize designedSize_;

    QWidget* createFormatColumn();
    QGroupBox* createOggOptions();
    void connectHandlers();
    void setLayoutFor(Layout layout);
    void checkWavRates();
    void setOggRates(int nominal, int maximum, int minimum);
};

} // namespace sonbrook
