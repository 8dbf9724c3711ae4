/*
 * Builds the options dialog: a format column (channels, sample rates, output format with that
 * format's own setting, check boxes, output folder, SoundFont) and an Ogg column that shows only
 * for Ogg. Checking a format button runs its handler, which may change the rate captions and then
 * calls setLayoutFor. That call chooses which controls show, sets the indent of "Sauver" and the
 * designed size, and fits the dialog. The rate buttons, the MP3 bitrate list and the three Ogg
 * lists are kept consistent by the rule functions of bitrate_rules, which run on user choices
 * only. The dialog depends on the main window: that window is its parent, wraps every handler in
 * guarded, owns the lyrics box these checks show, and saves the settings.
 */
#include "shell/forms/options_dialog.h"

#include "pipeline/bitrate_tables.h"
#include "pipeline/flac_out.h"
#include "pipeline/opus_out.h"
#include "shell/controls/message_box.h"
#include "shell/controls/panel_status_bar.h"
#include "shell/controls/record_folder_dialog.h"
#include "shell/core/bitrate_rules.h"
#include "shell/core/settings_file.h"
#include "shell/forms/main_window.h"
#include "shell/windows/advanced_options.h"
#include "shell/windows/designed_size.h"
#include "shell/windows/named_widget.h"
#include "texts/message_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace sonbrook {

namespace {

// The Ogg width is exactly twice the narrow width: the Ogg column doubles the window. columnWidth
// is the minimum width of both columns.
constexpr int narrowWidth = 229; // WAV and MP3
constexpr int wideWidth = 458;   // Ogg, with its options beside the others
constexpr int windowHeight = 417;
constexpr int columnWidth = 217;
constexpr int margin = 6;

// "8 kbps" to "320 kbps".
QStringList mp3BitrateTexts()
{
    QStringList texts;
    for (const int kbps : MP3BitRatesKbps)
        texts << QStringLiteral("%1 kbps").arg(kbps);
    return texts;
}
// "AutoSelect", then "45" to "499".
QStringList oggBitrateTexts()
{
    // Index 0 is "AutoSelect" and table entry 0 is skipped, so list index i shows
    // VorbisBitRatesKbps[i] for i from 1 on.
    QStringList texts{QStringLiteral("AutoSelect")};
    for (size_t i = 1; i < VorbisBitRatesKbps.size(); ++i)
        texts << QString::number(VorbisBitRatesKbps[i]);
    return texts;
}
// "Crête", then the loudness targets.
QStringList loudnessTexts()
{
    // Index 0 is "Crête" (peak). List index i shows LoudnessTargets[i-1], the offset that
    // loudnessTarget and setLoudnessTarget undo.
    QStringList texts{QStringLiteral("Crête")};
    for (const int lufs : TForm2::LoudnessTargets)
        texts << QStringLiteral("%1 LUFS").arg(lufs);
    return texts;
}
// Built once and shared: all three Ogg lists use oggBitrates.
const QStringList mp3Bitrates = mp3BitrateTexts();
const QStringList oggBitrates = oggBitrateTexts();

// Items are added before the index is set, so index is within the list. The visible-item count
// equals the item count, so the whole list opens without scrolling. parent may be nullptr when
// groupWith reparents the box later.
QComboBox* dropDownList(QWidget* parent, const char* name, const QStringList& items, int index)
{
    auto* box = named(new QComboBox(parent), name);
    box->addItems(items);
    box->setCurrentIndex(index);
    box->setMaxVisibleItems(items.size());
    return box;
}

// Reparents content into a titled group with its own margins, so content may be created without a
// parent.
QGroupBox* groupWith(QWidget* parent, const char* name, const QString& title, QWidget* content)
{
    auto* group = named(new QGroupBox(title, parent), name);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(6, 2, 6, 4);
    content->setParent(group);
    layout->addWidget(content);
    return group;
}

} // namespace

// Owned by the main window: no taskbar entry of its own, and the window manager keeps it
// above the main window only, not above other programs.
TForm2::TForm2(Forms& forms) : QDialog(forms.Form1), forms(forms)
{
    // CustomizeWindowHint with only the title and close hints leaves the window with no minimise,
    // maximise or help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Options"));

    // A box layout leaves no room between the columns while the Ogg options are hidden.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(margin, margin, margin, margin);
    rows->setSpacing(margin);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(2 * margin);
    // The format column is on the left and the Ogg group on the right, aligned to the top so it
    // does not stretch to the column's height.
    columns->addWidget(createFormatColumn());
    columns->addWidget(createOggOptions(), 0, Qt::AlignTop);
    rows->addLayout(columns);

    auto* bottom = new QHBoxLayout;
    // The fixed-width indent in front of "Sauver". setLayoutFor resizes it to 58 pixels for the
    // narrow window and 170 for the wide one.
    sauverIndent_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    bottom->addSpacerItem(sauverIndent_);
    Button3 = named(new QPushButton(QStringLiteral("Sauver"), this), "Button3");
    // autoDefault off keeps the button from becoming the dialog's default, so Enter in a field
    // does not save. The other push buttons follow the same rule.
    Button3->setFixedWidth(101);
    Button3->setAutoDefault(false);
    bottom->addWidget(Button3);
    bottom->addStretch(1);
    rows->addLayout(bottom);

    // Qt's own dialog, picking exactly one existing file matching *.sf2. Button2Click runs it
    // modally.
    OpenDialog1 = named(new QFileDialog(this), "OpenDialog1");
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setNameFilter(QStringLiteral("*.sf2"));

    // Connects the handlers after every control exists, because the lambdas read widgets such as
    // ComboBox1 and Label5.
    connectHandlers();
    // The layout matches the checked format from the start, not only after the first click.
    setLayoutFor(Layout::Wav);
}

// Returns the left column, built from top to bottom: channels and rates side by side, the format
// group, the check boxes, the output folder and the SoundFont. Widgets created here without a
// parent get one from groupWith or from the layout of their container.
QWidget* TForm2::createFormatColumn()
{
    auto* columnWidget = new QWidget(this);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(margin);

    auto* channels = new QWidget;
    auto* channelsLayout = new QVBoxLayout(channels);
    channelsLayout->setContentsMargins(0, 0, 0, 0);
    // Mono and Stereo share one parent, so Qt makes them exclusive. Stereo is checked at the
    // start.
    RadioButton3 = named(new QRadioButton(QStringLiteral("Mono")), "RadioButton3");
    RadioButton3->setToolTip(QStringLiteral("Le fichier de sortie sera \"Mono\""));
    RadioButton7 = named(new QRadioButton(QStringLiteral("Stereo")), "RadioButton7");
    RadioButton7->setToolTip(QStringLiteral("Le fichier de sortie sera \"Stereo\""));
    RadioButton7->setChecked(true);
    channelsLayout->addWidget(RadioButton3);
    channelsLayout->addWidget(RadioButton7);
    channelsLayout->addStretch(1);
    GroupBox3 = groupWith(columnWidget, "GroupBox3", QStringLiteral("Canaux"), channels);

    auto* rates = new QWidget;
    auto* ratesLayout = new QVBoxLayout(rates);
    ratesLayout->setContentsMargins(0, 0, 0, 0);
    // 44100 is checked at the start. The first two captions change with the format (Mp3Click,
    // checkWavRates), but the buttons themselves stay.
    RadioButton4 = named(new QRadioButton(QStringLiteral("11025")), "RadioButton4");
    RadioButton5 = named(new QRadioButton(QStringLiteral("22050")), "RadioButton5");
    RadioButton6 = named(new QRadioButton(QStringLiteral("44100")), "RadioButton6");
    RadioButton6->setChecked(true);
    for (QRadioButton* b : {RadioButton4, RadioButton5, RadioButton6})
        ratesLayout->addWidget(b);
    // Shows kOpusRate. setLayoutFor shows it, in place of the three buttons, only for Opus.
    Label5 = named(new QLabel(QString::number(kOpusRate)), "Label5");
    ratesLayout->addWidget(Label5);
    GroupBox1 = groupWith(columnWidget, "GroupBox1", QStringLiteral("Taux (Hz)"), rates);

    // Equal stretch gives the two groups the same width.
    auto* top = new QHBoxLayout;
    top->setSpacing(margin);
    top->addWidget(GroupBox3, 1);
    top->addWidget(GroupBox1, 1);
    column->addLayout(top);

    auto* format = new QWidget;
    auto* formatLayout = new QGridLayout(format);
    formatLayout->setContentsMargins(0, 0, 0, 0);
    formatLayout->setVerticalSpacing(4);
    formatLayout->setHorizontalSpacing(2); // the setting beside "Opus" needs the room
    // The five format buttons share the format widget, so checking one unchecks the rest. Wav is
    // checked at the start, matching the layout the constructor applies.
    Wav = named(new QRadioButton(QStringLiteral("Wav")), "Wav");
    Wav->setToolTip(QStringLiteral("Conversion au format wave"));
    Wav->setChecked(true);
    Mp3 = named(new QRadioButton(QStringLiteral("Mp3")), "Mp3");
    Mp3->setToolTip(QStringLiteral("Conversion au format mp3"));
    ogg = named(new QRadioButton(QStringLiteral("Ogg")), "ogg");
    ogg->setToolTip(QStringLiteral("Conversion"));
    Flac = named(new QRadioButton(QStringLiteral("Flac")), "Flac");
    Flac->setToolTip(QStringLiteral("Conversion au format flac"));
    Opus = named(new QRadioButton(QStringLiteral("Opus")), "Opus");
    Opus->setToolTip(QStringLiteral("Conversion au format opus, toujours à 48000 Hz"));
    formatLayout->addWidget(Wav, 0, 0);
    formatLayout->addWidget(Mp3, 0, 1);
    formatLayout->addWidget(ogg, 0, 2);
    formatLayout->addWidget(Flac, 1, 0);
    formatLayout->addWidget(Opus, 1, 1);

    // The chosen format's setting, beside "Flac" and "Opus": the Ogg options have a column of
    // their own.
    auto* setting = new QHBoxLayout;
    setting->setContentsMargins(0, 0, 0, 0);
    setting->setSpacing(3);
    // All four setting controls share one row. setLayoutFor shows only the current format's:
    // ComboBox1 for MP3, Label3 and SpinEdit1 for FLAC, SpinEdit2 for Opus.
    ComboBox1 = dropDownList(format, "ComboBox1", mp3Bitrates, 11);
    Label3 = named(new QLabel(QStringLiteral("Niveau")), "Label3");
    Label3->setToolTip(QStringLiteral("Compression FLAC : 0 la plus rapide, 8 la plus forte"));
    SpinEdit1 = named(new QSpinBox, "SpinEdit1");
    // Range and start value come from the FLAC and Opus writers' limits and the ConversionOptions
    // defaults.
    SpinEdit1->setRange(TFlacOut::MinCompression, TFlacOut::MaxCompression);
    SpinEdit1->setValue(ConversionOptions().flacCompression);
    Label3->setBuddy(SpinEdit1);
    SpinEdit2 = named(new QSpinBox, "SpinEdit2");
    SpinEdit2->setRange(TOpusOut::MinBitRateKbps, TOpusOut::MaxBitRateKbps);
    SpinEdit2->setValue(ConversionOptions().opusBitRate);
    SpinEdit2->setSuffix(QStringLiteral(" kbps"));
    for (QWidget* w : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(Label3),
                       static_cast<QWidget*>(SpinEdit1), static_cast<QWidget*>(SpinEdit2)})
        setting->addWidget(w);
    // The cell beside Opus, at row 1, column 2. The column's stretch gives the visible setting the
    // rest of the width.
    formatLayout->addLayout(setting, 1, 2);
    formatLayout->setColumnStretch(2, 1);
    Output = groupWith(columnWidget, "Output", QStringLiteral("Format"), format);
    column->addWidget(Output);

    auto* checks = new QGridLayout;
    checks->setContentsMargins(4, 0, 0, 0);
    CheckBox1 = named(new QCheckBox(QStringLiteral("Karaoke"), columnWidget), "CheckBox1");
    CheckBox3 = named(new QCheckBox(QStringLiteral("Rejouer"), columnWidget), "CheckBox3");
    CheckBox2 = named(new QCheckBox(QStringLiteral("Normaliser"), columnWidget), "CheckBox2");
    Edit3 = named(new QLineEdit(QStringLiteral("99"), columnWidget), "Edit3");
    Edit3->hide();
    Label2 = named(new QLabel(QStringLiteral("%"), columnWidget), "Label2");
    Label2->hide();
    checks->addWidget(CheckBox1, 0, 0);
    checks->addWidget(CheckBox3, 0, 1);
    checks->addWidget(CheckBox2, 1, 0);
    // Beside "Normaliser", what it brings a conversion to; the designed height holds no other row.
    ComboBox2 = dropDownList(columnWidget, "ComboBox2", loudnessTexts(), 0);
    ComboBox2->setToolTip(QStringLiteral(
        "Niveau des conversions avec « Normaliser » : la crête du fichier, ou une sonie intégrée "
        "(EBU R128), crêtes vraies sous -1 dBTP, à la place du volume. La lecture normalise à la crête."));
    ComboBox2->setEnabled(false);
    checks->addWidget(ComboBox2, 1, 1);
    column->addLayout(checks);

    auto* folder = new QWidget;
    auto* folderLayout = new QHBoxLayout(folder);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(3);
    Edit1 = named(new QLineEdit, "Edit1");
    Button1 = named(new QPushButton(QStringLiteral("...")), "Button1");
    Button1->setFixedWidth(28);
    Button1->setAutoDefault(false);
    folderLayout->addWidget(Edit1);
    folderLayout->addWidget(Button1);
    GroupBox2 = groupWith(columnWidget, "GroupBox2", QStringLiteral("Répertoire de sortie"), folder);
    // The column's designed width, on a group that always shows: the column itself then still
    // grows where its other controls' texts need more room.
    GroupBox2->setMinimumWidth(columnWidth);
    column->addWidget(GroupBox2);

    auto* font = new QWidget;
    auto* fontLayout = new QGridLayout(font);
    fontLayout->setContentsMargins(0, 0, 0, 0);
    fontLayout->setHorizontalSpacing(3);
    Label1 = named(new QLabel, "Label1");
    Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // a long font name does not widen the dialog
    Edit2 = named(new QLineEdit, "Edit2");
    Button2 = named(new QPushButton(QStringLiteral("...")), "Button2");
    Button2->setFixedWidth(28);
    Button2->setAutoDefault(false);
    // The font name spans all three columns above the field, the "..." button and "Avancé...".
    fontLayout->addWidget(Label1, 0, 0, 1, 3);
    // How the font renders, beside its chooser.
    AdvancedButton = named(new QPushButton(QStringLiteral("Avancé...")), "AdvancedButton");
    AdvancedButton->setAutoDefault(false);
    fontLayout->addWidget(Edit2, 1, 0);
    fontLayout->addWidget(Button2, 1, 1);
    fontLayout->addWidget(AdvancedButton, 1, 2);
    GroupBox4 = groupWith(columnWidget, "GroupBox4", QStringLiteral("Fichier SF2"), font);
    // A single AdvancedOptions object, created here with the dialog as parent. Each click shows
    // and raises that same object again.
    Advanced = new AdvancedOptions(this);
    connect(AdvancedButton, &QPushButton::clicked, this, [this] {
        Advanced->show();
        Advanced->raise();
    });
    column->addWidget(GroupBox4);
    column->addStretch(1);
    return columnWidget;
}

QGroupBox* TForm2::createOggOptions()
{
    // The right column. Its three bitrate lists start at "AutoSelect" and sit in their own titled
    // groups. They are created without a parent, and groupWith reparents them.
    GroupBox5 = named(new QGroupBox(QStringLiteral("Options du format Ogg"), this), "GroupBox5");
    GroupBox5->setMinimumWidth(columnWidth);
    auto* layout = new QVBoxLayout(GroupBox5);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(margin);

    ComboBox5 = dropDownList(nullptr, "ComboBox5", oggBitrates, 0);
    GroupBox16 = groupWith(GroupBox5, "GroupBox16", QStringLiteral("Debit nominal"), ComboBox5);
    ComboBox4 = dropDownList(nullptr, "ComboBox4", oggBitrates, 0);
    GroupBox15 = groupWith(GroupBox5, "GroupBox15", QStringLiteral("Debit maximum"), ComboBox4);
    ComboBox6 = dropDownList(nullptr, "ComboBox6", oggBitrates, 0);
    GroupBox17 = groupWith(GroupBox5, "GroupBox17", QStringLiteral("Debit minimum"), ComboBox6);

    auto* compression = new QWidget;
    auto* row = new QHBoxLayout(compression);
    row->setContentsMargins(0, 0, 0, 0);
    Label9 = named(new QLabel(QStringLiteral("taille")), "Label9");
    // Range 0..100 with ticks and page steps of 10, starting at 20. JvTrackBar1Change puts the
    // value in the tooltip.
    JvTrackBar1 = named(new QSlider(Qt::Horizontal), "JvTrackBar1");
    JvTrackBar1->setRange(0, 100);
    JvTrackBar1->setTickInterval(10);
    JvTrackBar1->setTickPosition(QSlider::TicksBelow);
    JvTrackBar1->setPageStep(10);
    JvTrackBar1->setValue(20);
    Label10 = named(new QLabel(QStringLiteral("qualite")), "Label10");
    row->addWidget(Label9);
    row->addWidget(JvTrackBar1, 1);
    row->addWidget(Label10);
    GroupBox6 = groupWith(GroupBox5, "GroupBox6", QStringLiteral("Compression"), compression);

    for (QGroupBox* g : {GroupBox16, GroupBox15, GroupBox17, GroupBox6})
        layout->addWidget(g);
    return GroupBox5;
}

void TForm2::connectHandlers()
{
    // Every handler is wrapped by the main window's guarded, so Form1 must be set before this
    // runs.
    TForm1* form1 = forms.Form1;
    // Checking a radio button, by the user or by code, runs its handler.
    auto onChecked = [this, form1](QRadioButton* button, void (TForm2::*handler)()) {
        // toggled fires both for the button that turns on and for the one that turns off. The
        // isChecked test runs the handler once, for the newly checked button. setChecked from code
        // fires toggled too. For example, Mp3Click checking RadioButton6 runs RadioButton6Click
        // whenever that button was not already checked.
        connect(button, &QRadioButton::toggled, this, form1->guarded([this, button, handler] {
            if (button->isChecked())
                (this->*handler)();
        }));
    };
    onChecked(Wav, &TForm2::WavClick);
    onChecked(Mp3, &TForm2::Mp3Click);
    onChecked(ogg, &TForm2::oggClick);
    onChecked(Flac, &TForm2::FlacClick);
    onChecked(Opus, &TForm2::OpusClick);
    onChecked(RadioButton4, &TForm2::RadioButton4Click);
    onChecked(RadioButton5, &TForm2::RadioButton5Click);
    onChecked(RadioButton6, &TForm2::RadioButton6Click);

    // Only the user's choices run the list rules; settings set by code run none.
    connect(ComboBox1, &QComboBox::activated, this, form1->guarded([this] { ComboBox1Change(); }));
    connect(ComboBox5, &QComboBox::activated, this, form1->guarded([this] { ComboBox5Select(); }));
    connect(ComboBox4, &QComboBox::activated, this, form1->guarded([this] { ComboBox4Select(); }));
    connect(ComboBox6, &QComboBox::activated, this, form1->guarded([this] { ComboBox6Select(); }));

    // valueChanged fires for moves by code as well as by the user.
    connect(JvTrackBar1, &QSlider::valueChanged, this, form1->guarded([this] { JvTrackBar1Change(); }));
    connect(CheckBox1, &QCheckBox::toggled, this, form1->guarded([this] { CheckBox1Click(); }));
    // CheckBox3 also runs CheckBox1Click, which reads only CheckBox1. Toggling CheckBox3 just
    // applies CheckBox1's state to memo1 again.
    connect(CheckBox3, &QCheckBox::toggled, this, form1->guarded([this] { CheckBox1Click(); }));
    connect(CheckBox2, &QCheckBox::toggled, this, form1->guarded([this] { CheckBox2Click(); }));
    connect(Button1, &QPushButton::clicked, this, form1->guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, form1->guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, form1->guarded([this] { Button3Click(); }));
    // The value 20 was set before this connection, so no valueChanged came for it. This call gives
    // the tooltip its first value.
    JvTrackBar1Change();
}

// What each format shows: its setting beside "Flac" and "Opus", the rates it takes, and for
// Ogg the wide window with its options beside the others.
void TForm2::setLayoutFor(Layout layout)
{
    // Each setting control shows for one format only, and WAV shows none.
    ComboBox1->setVisible(layout == Layout::Mp3);
    Label3->setVisible(layout == Layout::Flac);
    SpinEdit1->setVisible(layout == Layout::Flac);
    SpinEdit2->setVisible(layout == Layout::Opus);
    // Opus has one rate: it shows in place of the buttons, which keep their state as for Ogg.
    const bool opusLayout = layout == Layout::Opus;
    for (QRadioButton* b : {RadioButton4, RadioButton5, RadioButton6})
        b->setVisible(!opusLayout);
    Label5->setVisible(opusLayout);
    // Opus disables the rate group as well as swapping its buttons for Label5.
    GroupBox1->setEnabled(!opusLayout);
    const bool oggLayout = layout == Layout::Ogg;
    // Ogg hides the rate group and shows the Ogg column. Every other format does the reverse.
    GroupBox1->setVisible(!oggLayout);
    GroupBox5->setVisible(oggLayout);
    const int width = oggLayout ? wideWidth : narrowWidth;
    // The indent is 176 - 6 = 170 pixels for Ogg and 64 - 6 = 58 for the others. The designed size
    // becomes 458 by 417 for Ogg and 229 by 417 otherwise.
    sauverIndent_->changeSize((oggLayout ? 176 : 64) - margin, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    designedSize_ = QSize(width, windowHeight);
    fitToTexts();
}

void TForm2::fitToTexts()
{
    // fitDesignedSize receives the size stored by the last setLayoutFor.
    fitDesignedSize(this, designedSize_);
}

void TForm2::showEvent(QShowEvent* event)
{
    // Fits before the base class shows the dialog, so it opens at the current layout's size.
    fitToTexts();
    QDialog::showEvent(event);
}

void TForm2::WavClick()
{
    // Restores WAV's captions and checks 44100 before the layout changes. This undoes the captions
    // MP3 may have left.
    checkWavRates();
    setLayoutFor(Layout::Wav);
}

void TForm2::Mp3Click()
{
    // Checks 44100 before the captions change, which runs RadioButton6Click if the button was not
    // already checked. The buttons then read 22050, 32000 and 44100.
    RadioButton6->setChecked(true);
    RadioButton4->setText(QStringLiteral("22050"));
    RadioButton5->setText(QStringLiteral("32000"));
    setLayoutFor(Layout::Mp3);
}

// The Ogg conversion does not use the rate buttons: they keep their captions and state.
void TForm2::oggClick()
{
    setLayoutFor(Layout::Ogg);
}

// FLAC takes the rates of WAV.
void TForm2::FlacClick()
{
    checkWavRates();
    setLayoutFor(Layout::Flac);
}

// Opus is made at 48000 Hz whatever the rate buttons say: they keep their captions and state.
void TForm2::OpusClick()
{
    setLayoutFor(Layout::Opus);
}

// The captions of WAV's rates, the third one checked.
void TForm2::checkWavRates()
{
    // Checking RadioButton6 runs RadioButton6Click through its toggled connection when the button
    // was not already checked.
    RadioButton4->setText(QStringLiteral("11025"));
    RadioButton5->setText(QStringLiteral("22050"));
    RadioButton6->setChecked(true);
}

void TForm2::RadioButton4Click()
{
    // mp3IndexAfterFirstRateChecked computes the MP3 list index from whether MP3 is chosen and
    // from the current index. Its result replaces ComboBox1's index.
    ComboBox1->setCurrentIndex(mp3IndexAfterFirstRateChecked(Mp3->isChecked(), ComboBox1->currentIndex()));
}

void TForm2::RadioButton5Click()
{
    // mp3IndexAfterOtherRateChecked computes the new MP3 list index from whether RadioButton4 is
    // checked and from the current index.
    ComboBox1->setCurrentIndex(mp3IndexAfterOtherRateChecked(RadioButton4->isChecked(), ComboBox1->currentIndex()));
}

void TForm2::RadioButton6Click()
{
    // The third rate follows the same list rule as the second.
    RadioButton5Click();
}

void TForm2::ComboBox1Change()
{
    // The user's pick may be replaced by the rule's index. A message, if the rule returns one,
    // shows after the index is set.
    const Mp3Choice choice = mp3IndexAfterUserChoice(RadioButton4->isChecked(), ComboBox1->currentIndex());
    ComboBox1->setCurrentIndex(choice.index);
    if (choice.message)
        showMessageBox(this, *choice.message);
}

void TForm2::setOggRates(int nominal, int maximum, int minimum)
{
    // Index changes made by code emit no activated signal, so the Ogg handlers do not run again.
    ComboBox5->setCurrentIndex(nominal);
    ComboBox4->setCurrentIndex(maximum);
    ComboBox6->setCurrentIndex(minimum);
}

void TForm2::ComboBox5Select()
{
    // The three indexes go in nominal, maximum, minimum order. The rule returns all three, and all
    // are written back, even those it left unchanged.
    const auto r =
        afterNominalChosen({ComboBox5->currentIndex(), ComboBox4->currentIndex(), ComboBox6->currentIndex()});
    setOggRates(r.nominal, r.maximum, r.minimum);
}

void TForm2::ComboBox4Select()
{
    const auto r =
        afterMaximumChosen({ComboBox5->currentIndex(), ComboBox4->currentIndex(), ComboBox6->currentIndex()});
    setOggRates(r.nominal, r.maximum, r.minimum);
}

void TForm2::ComboBox6Select()
{
    const auto r =
        afterMinimumChosen({ComboBox5->currentIndex(), ComboBox4->currentIndex(), ComboBox6->currentIndex()});
    setOggRates(r.nominal, r.maximum, r.minimum);
}

void TForm2::JvTrackBar1Change()
{
    // The tooltip shows the current value, from 0 to 100.
    JvTrackBar1->setToolTip(QString::number(JvTrackBar1->value()));
}

void TForm2::CheckBox1Click()
{
    // Reaches into the main window: its lyrics box shows exactly while CheckBox1 is checked.
    forms.Form1->memo1->setVisible(CheckBox1->isChecked());
}

// Without "Normaliser" a conversion keeps the volume: there is no level to choose.
void TForm2::CheckBox2Click()
{
    ComboBox2->setEnabled(CheckBox2->isChecked());
}

std::optional<int> TForm2::loudnessTarget() const
{
    // Index 0 ("Crête") gives nullopt, as does -1 when nothing is selected. Index 2 gives
    // LoudnessTargets[1].
    const int index = ComboBox2->currentIndex();
    return index >= 1 ? std::optional<int>(LoudnessTargets[index - 1]) : std::nullopt;
}

void TForm2::setLoudnessTarget(std::optional<int> lufs)
{
    // The inverse of loudnessTarget. nullopt, or a value not found in LoudnessTargets, selects
    // index 0. A value found at position p selects index p + 1.
    const auto* target =
        lufs ? std::find(std::begin(LoudnessTargets), std::end(LoudnessTargets), *lufs) : std::end(LoudnessTargets);
    ComboBox2->setCurrentIndex(target == std::end(LoudnessTargets) ? 0 : int(target - std::begin(LoudnessTargets)) + 1);
}

void TForm2::Button1Click()
{
    // The chooser starts from the field's text. If it returns no folder, Edit1 stays as it was.
    if (const auto folder = chooseRecordFolder(this, forms.Form1->lang, Edit1->text()))
        Edit1->setText(*folder);
}

void TForm2::Button2Click()
{
    // Cancel, or no selection, leaves everything as it was. Only the first selected file is used.
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    const QString path = OpenDialog1->selectedFiles().first();
    // If loadsf2 refuses the file, a warning shows the message text followed by the path.
    if (!forms.Form1->loadsf2(path))
        showMessageBox(this, messageText(Message::NotASoundFont, forms.Form1->lang) + path, QMessageBox::Warning);
}

// What the controls show is saved, and the main window's status bar says so.
void TForm2::Button3Click()
{
    TForm1* form1 = forms.Form1;
    // The lines are read from the controls before storeSettings runs. The writer lambda writes
    // them to the path it receives. Panel 2 shows the confirmation only when storeSettings returns
    // true.
    const QStringList lines = settingsLines();
    if (form1->storeSettings([&lines](const QString& path) { writeSettingsLines(path, lines); }))
        form1->StatusBar1->setPanelText(2, messageText(Message::OptionsSaved, form1->lang));
}

} // namespace sonbrook
