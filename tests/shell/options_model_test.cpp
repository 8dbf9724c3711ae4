// The options model through the real windows: each control's line of the settings file, the
// file read and written back unchanged, the reading rules, and "Sauver".
#include "program_fixture.h"

#include "convert/core/rendering_text.h"
#include "shell/controls/panel_status_bar.h"
#include "shell/windows/advanced_options.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

namespace sonbrook::test {
namespace {

using OptionsModelTest = ProgramTest;

// Ends every line, the last one included, with CRLF in UTF-8, so the result matches a settings
// file as written; an empty list gives empty bytes.
QByteArray fileBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

// Files as "Sauver" writes them read back into the windows and are written again byte for byte.
TEST_F(OptionsModelTest, TheFileRoundTripsByteForByte)
{
    // The folder name holds a space and an accented letter, so both the reading and the writing
    // must keep UTF-8 intact.
    const QString out = folder.path() + "/sortie é";
    // Files of 14, 15, 16, 18 and 20 lines; the fourth empties the language, channels, format and
    // rate lines to check that empty words are written back as read.
    const std::vector<QStringList> files = {
        {"fr", "8500", "stereo", "wav", "11", "3", out, kRealFont, "99", "nonorme", "0", "0", "0", "20"},
        {"en", "12000", "mono", "mp3", "13", "1", out, kRealFont, "87", "norme", "8", "12", "3", "65", "80"},
        {"fr", "30000", "stereo", "ogg", "17", "2", out, kRealFont, "99", "norme", "15", "15", "0", "100", "130"},
        {"", "0", "", "", "11", "", out, kRealFont, "99", "nonorme", "0", "0", "0", "0", "0"},
        {"fr", "8500", "stereo", "wav", "11", "3", out, kRealFont, "99", "nonorme", "0", "0", "0", "20", "100",
         "reverb=off chorus-level=4 polyphony=64 interpolation=7th transpose=-2 tempo=1.5 mute=2,16 solo=10"},
        // FLAC and Opus on the line of the older formats' nearest, and named after the rendering's line.
        {"fr", "8500", "stereo", "wav", "11", "1", out, kRealFont, "99", "nonorme", "0", "0", "0", "20", "100", "",
         "flac", "8"},
        {"en", "8500", "mono", "ogg", "11", "2",          out,    kRealFont, "99", "norme",
         "8",  "0",    "0",    "20",  "70", "reverb=off", "opus", "5",       "64", "-23"},
        // Only the last line away from its designed value: every line before it is written.
        {"fr", "8500", "stereo", "wav", "11",  "3", out, kRealFont, "99",  "nonorme",
         "0",  "0",    "0",      "20",  "100", "",  "",  "5",       "128", "-14"},
    };
    // Each file is written, the program restarted to read it, and "Sauver" clicked; the settings
    // file must then match the original bytes.
    for (const QStringList& lines : files) {
        SCOPED_TRACE(lines.join('|').toStdString());
        writeSettings(lines);
        start();
        form2().Button3->click();
        EXPECT_EQ(QString::fromUtf8(settingsBytes()), QString::fromUtf8(fileBytes(lines)));
    }
    // None of the files, the one with empty words included, raised a message.
    EXPECT_TRUE(messages.empty());
}

// One row per control: what the user sets is saved on its line, read back into the control
// at the next start, and is what the conversion takes.
struct ControlCase {
    const char* name;
    // The user's action on the windows.
    std::function<void(const Forms&)> set;
    // Zero-based index of the settings line the action is saved on.
    SettingsLine line;
    // The exact text expected on that line, for instance a list index or a one-based rate button
    // number rather than a caption.
    QString word;
    // Checks run on the windows after a restart that read the saved file.
    std::function<void(const Forms&)> shows;
    std::function<void(const ConversionOptions&)> converts; // empty: no field of the conversion
};

// Google Test prints a parameter with PrintTo, so a failing case is reported by its name instead
// of as raw bytes.
void PrintTo(const ControlCase& c, std::ostream* out)
{
    *out << c.name;
}

class ControlLines : public ProgramTest, public testing::WithParamInterface<ControlCase> {};

TEST_P(ControlLines, SavedOnItsLineReadBackAndConverted)
{
    const ControlCase& c = GetParam();
    start();
    c.set(program->forms);
    // The conversion is checked both before saving and after reading back, so a value that only
    // the window holds or only the file holds fails.
    if (c.converts) {
        const auto options = form2().conversionOptions();
        ASSERT_TRUE(options);
        c.converts(*options);
    }
    form2().Button3->click();
    // Splitting a text that ends in CRLF leaves an empty last element, so the list is one longer
    // than the file's lines.
    const QStringList lines = QString::fromUtf8(settingsBytes()).split("\r\n");
    // Guards the index below: a file cut short before the control's line fails here instead of
    // reading out of range.
    ASSERT_GT(lines.size(), c.line);
    EXPECT_EQ(lines[c.line], c.word);

    // The second start reads the file just written by "Sauver".
    start();
    c.shows(program->forms);
    if (c.converts) {
        const auto options = form2().conversionOptions();
        ASSERT_TRUE(options);
        c.converts(*options);
    }
}

const ControlCase controlCases[] = {
    {"Language",
     [](const Forms& f) { f.Form1->English1->trigger(); },
     LanguageLine,
     "en",
     [](const Forms& f) {
         EXPECT_TRUE(f.Form1->English1->isChecked());
         EXPECT_EQ(f.Form1->lang, Language::English);
     },
     {}},
    {"MasterVolume",
     [](const Forms& f) { f.Form1->RxSlider1->setValue(30000); },
     MasterVolumeLine,
     "30000",
     [](const Forms& f) { EXPECT_EQ(f.Form1->RxSlider1->value(), 30000); },
     {}},
    {"Mono", [](const Forms& f) { f.Form2->RadioButton3->click(); }, ChannelsLine, "mono",
     [](const Forms& f) { EXPECT_TRUE(f.Form2->RadioButton3->isChecked()); },
     [](const ConversionOptions& o) { EXPECT_FALSE(o.stereo); }},
    {"Stereo", [](const Forms& f) { f.Form2->RadioButton7->click(); }, ChannelsLine, "stereo",
     [](const Forms& f) { EXPECT_TRUE(f.Form2->RadioButton7->isChecked()); },
     [](const ConversionOptions& o) { EXPECT_TRUE(o.stereo); }},
    {"Ogg", [](const Forms& f) { f.Form2->ogg->click(); }, FormatLine, "ogg",
     [](const Forms& f) { EXPECT_TRUE(f.Form2->ogg->isChecked()); },
     [](const ConversionOptions& o) { EXPECT_EQ(o.format, OutputFormat::Ogg); }},
    {"Mp3BitRate",
     [](const Forms& f) {
         f.Form2->Mp3->click();
         // Index 16 is saved as "16" and reads back as "256 kbps".
         f.Form2->ComboBox1->setCurrentIndex(16);
     },
     Mp3BitrateLine, "16", [](const Forms& f) { EXPECT_EQ(f.Form2->ComboBox1->currentText(), "256 kbps"); },
     [](const ConversionOptions& o) {
         EXPECT_EQ(o.format, OutputFormat::Mp3);
         EXPECT_EQ(o.mp3BitRate, br256);
     }},
    {"Mp3Rate",
     [](const Forms& f) {
         f.Form2->Mp3->click();
         // The second button is saved as "2"; its rate is 32000 under MP3 but 22050 under WAV.
         f.Form2->RadioButton5->click();
     },
     RateLine, "2", [](const Forms& f) { EXPECT_TRUE(f.Form2->RadioButton5->isChecked()); },
     [](const ConversionOptions& o) { EXPECT_EQ(o.rate, 32000); }}, // the caption in MP3 mode
    {"WavRate", [](const Forms& f) { f.Form2->RadioButton4->click(); }, RateLine, "1",
     [](const Forms& f) { EXPECT_TRUE(f.Form2->RadioButton4->isChecked()); },
     [](const ConversionOptions& o) { EXPECT_EQ(o.rate, 11025); }},
    {"OutputFolderOfEitherWindow",
     [](const Forms& f) { f.Form4->Edit1->setText("/music/out"); },
     OutputFolderLine,
     "/music/out",
     [](const Forms& f) {
         EXPECT_EQ(f.Form2->outputFolder(), "/music/out");
         EXPECT_EQ(f.Form4->Edit1->text(), "/music/out");
     },
     {}},
    {"SoundFont",
     [](const Forms& f) { f.Form1->loadsf2(kRealFont); },
     SoundFontLine,
     kRealFont,
     [](const Forms& f) { EXPECT_EQ(f.Form2->Edit2->text(), kRealFont); },
     {}},
    {"NormaliseTarget",
     [](const Forms& f) { f.Form2->Edit3->setText("87"); },
     NormaliseTargetLine,
     "87",
     [](const Forms& f) { EXPECT_EQ(f.Form2->Edit3->text(), "87"); },
     {}},
    {"Normalise", [](const Forms& f) { f.Form2->CheckBox2->click(); }, NormaliseLine, "norme",
     [](const Forms& f) { EXPECT_TRUE(f.Form2->CheckBox2->isChecked()); },
     [](const ConversionOptions& o) { EXPECT_TRUE(o.normalize); }},
    {"OggNominal", [](const Forms& f) { f.Form2->ComboBox5->setCurrentIndex(8); }, OggNominalLine, "8",
     [](const Forms& f) { EXPECT_EQ(f.Form2->ComboBox5->currentText(), "128"); },
     [](const ConversionOptions& o) { EXPECT_EQ(o.oggNominal, bbr128); }},
    {"OggMaximum", [](const Forms& f) { f.Form2->ComboBox4->setCurrentIndex(12); }, OggMaximumLine, "12",
     [](const Forms& f) { EXPECT_EQ(f.Form2->ComboBox4->currentText(), "224"); },
     [](const ConversionOptions& o) { EXPECT_EQ(o.oggMaximum, bbr224); }},
    {"OggMinimum", [](const Forms& f) { f.Form2->ComboBox6->setCurrentIndex(3); }, OggMinimumLine, "3",
     [](const Forms& f) { EXPECT_EQ(f.Form2->ComboBox6->currentText(), "56"); },
     [](const ConversionOptions& o) { EXPECT_EQ(o.oggMinimum, bbr56); }},
    {"OggCompression", [](const Forms& f) { f.Form2->JvTrackBar1->setValue(65); }, OggCompressionLine, "65",
     [](const Forms& f) {
         EXPECT_EQ(f.Form2->JvTrackBar1->value(), 65);
         EXPECT_EQ(f.Form2->JvTrackBar1->toolTip(), "65");
     },
     [](const ConversionOptions& o) { EXPECT_EQ(o.oggCompression, 65); }},
    {"Volume", [](const Forms& f) { f.Form1->RxSlider3->setValue(80); }, VolumeLine, "80",
     [](const Forms& f) {
         EXPECT_EQ(f.Form1->RxSlider3->value(), 80);
         EXPECT_EQ(f.Form1->Label2->text(), "80");
         // Changing the output volume leaves the master volume at its designed 8500.
         EXPECT_EQ(f.Form1->RxSlider1->value(), 8500);
     },
     [](const ConversionOptions& o) { EXPECT_EQ(o.volume, 80); }},
    {"Flac", [](const Forms& f) { f.Form2->Flac->click(); }, ExtraFormatLine, "flac",
     [](const Forms& f) { EXPECT_TRUE(f.Form2->Flac->isChecked()); },
     [](const ConversionOptions& o) { EXPECT_EQ(o.format, OutputFormat::Flac); }},
    {"Opus", [](const Forms& f) { f.Form2->Opus->click(); }, ExtraFormatLine, "opus",
     [](const Forms& f) { EXPECT_TRUE(f.Form2->Opus->isChecked()); },
     [](const ConversionOptions& o) { EXPECT_EQ(o.format, OutputFormat::Opus); }},
    {"FlacLevel", [](const Forms& f) { f.Form2->SpinEdit1->setValue(8); }, FlacLevelLine, "8",
     [](const Forms& f) { EXPECT_EQ(f.Form2->SpinEdit1->value(), 8); },
     [](const ConversionOptions& o) { EXPECT_EQ(o.flacCompression, 8); }},
    {"OpusBitRate", [](const Forms& f) { f.Form2->SpinEdit2->setValue(96); }, OpusBitrateLine, "96",
     [](const Forms& f) { EXPECT_EQ(f.Form2->SpinEdit2->text(), "96 kbps"); },
     [](const ConversionOptions& o) { EXPECT_EQ(o.opusBitRate, 96); }},
    {"Loudness",
     [](const Forms& f) {
         f.Form2->CheckBox2->click();
         // Index 4 is saved as the loudness value "-23", not as the list index.
         f.Form2->ComboBox2->setCurrentIndex(4);
     },
     LoudnessLine, "-23",
     [](const Forms& f) {
         EXPECT_EQ(f.Form2->ComboBox2->currentText(), "-23 LUFS");
         EXPECT_TRUE(f.Form2->ComboBox2->isEnabled());
     },
     [](const ConversionOptions& o) {
         EXPECT_EQ(o.loudness, -23.0);
         EXPECT_FALSE(o.normalize);
     }},
    {"Rendering",
     [](const Forms& f) {
         f.Form2->Advanced->chorus->click();
         f.Form2->Advanced->transpose->setValue(5);
         // The tempo of 0.75 is held as 750, a whole number in thousandths.
         f.Form2->Advanced->tempo->setValue(0.75);
         // mute[9] is saved as "mute=10" and converts to bit 9 of the mute mask.
         f.Form2->Advanced->mute[9]->click();
     },
     RenderingLine, "chorus=off transpose=5 tempo=0.75 mute=10",
     [](const Forms& f) {
         EXPECT_FALSE(f.Form2->Advanced->chorus->isChecked());
         EXPECT_FALSE(f.Form2->Advanced->chorusLevel->isEnabled());
         EXPECT_EQ(f.Form2->Advanced->transpose->value(), 5);
         EXPECT_TRUE(f.Form2->Advanced->mute[9]->isChecked());
         EXPECT_EQ(f.Form2->rendering().tempo, 750u);
     },
     [](const ConversionOptions& o) {
         EXPECT_FALSE(o.rendering.chorus);
         // Turning chorus off leaves reverb on.
         EXPECT_TRUE(o.rendering.reverb);
         EXPECT_EQ(o.rendering.transpose, 5);
         EXPECT_EQ(o.rendering.tempo, 750u);
         EXPECT_EQ(o.rendering.mute, 1u << 9);
     }},
};

// Each case's name becomes its test name, so names must stay unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ControlLines, testing::ValuesIn(controlCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A full file, in English, whose every value differs from the designed one, but for the
// format's added line: MP3 stays the format.
QStringList fullFile(const QString& font)
{
    return {"en", "12000", "mono", "mp3", "13", "1",          "/music", font, "50", "norme",
            "8",  "9",     "3",    "40",  "80", "chorus=off", "",       "8",  "96", "-23"};
}

// A number outside its control's range (a list index past the end would select nothing and
// reach the bit-rate tables out of bounds) takes the designed value; the reading goes on.
TEST_F(OptionsModelTest, ANumberOutOfRangeTakesTheDesignedValue)
{
    struct Case {
        SettingsLine line;
        const char* text;
        std::function<int(const Forms&)> value;
        int expected;
    };
    // Readers of the current value of each control whose line is tested.
    const auto mp3 = [](const Forms& f) { return f.Form2->ComboBox1->currentIndex(); };
    const auto nominal = [](const Forms& f) { return f.Form2->ComboBox5->currentIndex(); };
    const auto maximum = [](const Forms& f) { return f.Form2->ComboBox4->currentIndex(); };
    const auto minimum = [](const Forms& f) { return f.Form2->ComboBox6->currentIndex(); };
    const auto compression = [](const Forms& f) { return f.Form2->JvTrackBar1->value(); };
    const auto master = [](const Forms& f) { return f.Form1->RxSlider1->value(); };
    const auto volume = [](const Forms& f) { return f.Form1->RxSlider3->value(); };
    const auto flacLevel = [](const Forms& f) { return f.Form2->SpinEdit1->value(); };
    const auto opusRate = [](const Forms& f) { return f.Form2->SpinEdit2->value(); };
    const auto loudness = [](const Forms& f) { return f.Form2->ComboBox2->currentIndex(); };
    // Each row puts one text on one line; 18 on the MP3 bit-rate line, for example, is out of
    // range and gives the designed index 11, while 13 is kept.
    const Case cases[] = {
        {Mp3BitrateLine, "99", mp3, 11},
        {Mp3BitrateLine, "-1", mp3, 11},
        {Mp3BitrateLine, "18", mp3, 11},
        {Mp3BitrateLine, "13", mp3, 13},
        {OggNominalLine, "16", nominal, 0},
        {OggNominalLine, "15", nominal, 15},
        {OggMaximumLine, "-3", maximum, 0},
        {OggMinimumLine, "2147483647", minimum, 0},
        {OggCompressionLine, "101", compression, 20},
        {OggCompressionLine, "100", compression, 100},
        {MasterVolumeLine, "65001", master, 8500},
        {MasterVolumeLine, "-1", master, 8500},
        {MasterVolumeLine, "65000", master, 65000},
        {VolumeLine, "131", volume, 100},
        {VolumeLine, "-1", volume, 100},
        {VolumeLine, "0", volume, 0},
        {FlacLevelLine, "9", flacLevel, 5},
        {FlacLevelLine, "0", flacLevel, 0},
        {OpusBitrateLine, "5", opusRate, 128},
        {OpusBitrateLine, "511", opusRate, 128},
        {OpusBitrateLine, "510", opusRate, 510},
        {LoudnessLine, "-17", loudness, 0}, // not one of the list: the peak
        {LoudnessLine, "-23 LUFS", loudness, 0},
        {LoudnessLine, "-14", loudness, 1},
    };
    for (const Case& c : cases) {
        // Lines are reported counted from one.
        SCOPED_TRACE(testing::Message() << "line " << c.line + 1 << " \"" << c.text << "\"");
        QStringList lines = fullFile(kRealFont);
        // Only one line differs from fullFile, so any other change comes from that line.
        lines[c.line] = c.text;
        writeSettings(lines);
        start();
        EXPECT_EQ(c.value(program->forms), c.expected);
        EXPECT_TRUE(form2().CheckBox2->isChecked()); // a later line is still read
    }
}

// Values are applied in the order 1 to 4, 17, 5 to 7, 9, 11 to 14, 10, 15, 16, 18 to 20: a
// numeric line that is no number ends the reading there; the language and the SoundFont apply
// regardless.
TEST_F(OptionsModelTest, ANonNumericLineEndsTheReadingAtItsPlace)
{
    struct Case {
        SettingsLine bad;
        std::function<void(const Forms&)> lastApplied;
        std::function<void(const Forms&)> firstSkipped;
    };
    const std::vector<Case> cases = {
        {MasterVolumeLine, [](const Forms& f) { EXPECT_EQ(f.Form1->lang, Language::English); },
         [](const Forms& f) {
             EXPECT_EQ(f.Form1->RxSlider1->value(), 8500);
             EXPECT_FALSE(f.Form2->RadioButton3->isChecked() || f.Form2->RadioButton7->isChecked());
         }},
        {Mp3BitrateLine, [](const Forms& f) { EXPECT_TRUE(f.Form2->Mp3->isChecked()); },
         [](const Forms& f) {
             EXPECT_EQ(f.Form2->ComboBox1->currentIndex(), 11);
             EXPECT_FALSE(f.Form2->RadioButton4->isChecked()); // the file's "1"
             EXPECT_TRUE(f.Form2->RadioButton6->isChecked());  // checked by the MP3 button's handler
         }},
        {OggNominalLine, [](const Forms& f) { EXPECT_EQ(f.Form2->Edit3->text(), "50"); },
         [](const Forms& f) {
             EXPECT_EQ(f.Form2->ComboBox5->currentIndex(), 0);
             EXPECT_EQ(f.Form2->ComboBox4->currentIndex(), 0);
         }},
        {OggMaximumLine, [](const Forms& f) { EXPECT_EQ(f.Form2->ComboBox5->currentIndex(), 8); },
         [](const Forms& f) {
             EXPECT_EQ(f.Form2->ComboBox4->currentIndex(), 0);
             EXPECT_EQ(f.Form2->ComboBox6->currentIndex(), 0);
         }},
        {OggMinimumLine, [](const Forms& f) { EXPECT_EQ(f.Form2->ComboBox4->currentIndex(), 9); },
         [](const Forms& f) {
             EXPECT_EQ(f.Form2->ComboBox6->currentIndex(), 0);
             EXPECT_EQ(f.Form2->JvTrackBar1->value(), 20);
         }},
        {OggCompressionLine, [](const Forms& f) { EXPECT_EQ(f.Form2->ComboBox6->currentIndex(), 3); },
         [](const Forms& f) {
             EXPECT_EQ(f.Form2->JvTrackBar1->value(), 20);
             EXPECT_FALSE(f.Form2->CheckBox2->isChecked());
         }},
        {VolumeLine, [](const Forms& f) { EXPECT_TRUE(f.Form2->CheckBox2->isChecked()); },
         [](const Forms& f) { EXPECT_EQ(f.Form1->RxSlider3->value(), 100); }},
        {FlacLevelLine,
         [](const Forms& f) {
             EXPECT_EQ(f.Form1->RxSlider3->value(), 80);
             EXPECT_FALSE(f.Form2->Advanced->chorus->isChecked());
         },
         [](const Forms& f) {
             EXPECT_EQ(f.Form2->SpinEdit1->value(), 5);
             EXPECT_EQ(f.Form2->SpinEdit2->value(), 128);
         }},
    };
    for (const Case& c : cases) {
        // Letters, an empty word and a number followed by junk all count as no number: the whole
        // line has to be numeric.
        for (const QString bad : {"abc", "", "12x"}) {
            SCOPED_TRACE(testing::Message() << "line " << c.bad + 1 << " \"" << bad.toStdString() << "\"");
            QStringList lines = fullFile(kRealFont);
            lines[c.bad] = bad;
            writeSettings(lines);
            start();
            EXPECT_EQ(form1().lang, Language::English);
            EXPECT_EQ(form2().Edit2->text(), kRealFont);
            c.lastApplied(program->forms);
            c.firstSkipped(program->forms);
        }
    }
}

// FLAC and Opus are named on a line of their own, line 4 holding the nearest format an older
// program knows: its first 16 lines, all such a program reads, give it a format it converts to.
TEST_F(OptionsModelTest, FlacAndOpusLeaveOnLineFourAFormatOlderProgramsKnow)
{
    struct Case {
        const char* button;
        const char* line4;
        const char* line17;
        const char* olderButton;
    };
    for (const Case& c : {Case{"Flac", "wav", "flac", "Wav"}, Case{"Opus", "ogg", "opus", "ogg"}}) {
        SCOPED_TRACE(c.button);
        start();
        form2().findChild<QRadioButton*>(c.button)->click();
        form2().Button3->click();
        const QStringList lines = QString::fromUtf8(settingsBytes()).split("\r\n");
        ASSERT_EQ(lines.size(), ExtraFormatLine + 2); // each line ended, the designed ones after it left out
        EXPECT_EQ(lines[FormatLine], c.line4);
        EXPECT_EQ(lines[VolumeLine], "100");
        EXPECT_EQ(lines[RenderingLine], ""); // the designed rendering
        EXPECT_EQ(lines[ExtraFormatLine], c.line17);

        start();
        EXPECT_TRUE(form2().findChild<QRadioButton*>(c.button)->isChecked());
        EXPECT_EQ(renderingText(form2().rendering()), "");
        EXPECT_EQ(form1().RxSlider3->value(), 100);

        writeSettings(lines.mid(0, RenderingLine + 1));
        start();
        EXPECT_TRUE(form2().findChild<QRadioButton*>(c.olderButton)->isChecked());
        ASSERT_TRUE(form2().conversionOptions());
    }
}

// Files of older versions, of 14, 15 and 16 lines, leave the added options at their designed values.
TEST_F(OptionsModelTest, OlderFilesLeaveTheAddedOptionsAsDesigned)
{
    const QStringList older = {"en", "8500",  "stereo", "mp3", "13", "3",  "/music", kRealFont,
                               "99", "norme", "0",      "0",   "0",  "20", "70",     "chorus=off"};
    for (const int count : {14, 15, 16}) {
        SCOPED_TRACE(count);
        writeSettings(older.mid(0, count));
        start();
        EXPECT_TRUE(form2().Mp3->isChecked());
        EXPECT_EQ(form2().ComboBox1->currentIndex(), 13);
        EXPECT_TRUE(form2().CheckBox2->isChecked());
        EXPECT_EQ(form1().RxSlider3->value(), count >= 15 ? 70 : 100);
        EXPECT_EQ(form2().Advanced->chorus->isChecked(), count < 16);
        EXPECT_EQ(form2().SpinEdit1->value(), 5);
        EXPECT_EQ(form2().SpinEdit2->value(), 128);
        EXPECT_EQ(form2().ComboBox2->currentIndex(), 0); // the peak
        const auto options = form2().conversionOptions();
        ASSERT_TRUE(options);
        EXPECT_EQ(options->format, OutputFormat::Mp3);
        EXPECT_TRUE(options->normalize);
        EXPECT_FALSE(options->loudness);
        form2().Button3->click();
        // Saving again keeps the first count lines exactly as read.
        EXPECT_EQ(QString::fromUtf8(settingsBytes()).split("\r\n").mid(0, count), older.mid(0, count));
    }
}

// "Sauver" keeps what the windows show, the output volume too, and says so in the status bar.
TEST_F(OptionsModelTest, SauverSavesTheVisibleValuesAndSaysSo)
{
    start();
    for (const bool english : {false, true}) {
        english ? form1().lang2en() : form1().lang2fr();
        // A different volume is set in each language, so the check on the saved line shows the
        // last one was written.
        form1().RxSlider3->setValue(english ? 70 : 120);
        form2().Button3->click();
        // The status bar's third panel carries the confirmation in the current language.
        EXPECT_EQ(form1().StatusBar1->panelText(2), english ? "Options saved" : "Options enregistrées");
        const QStringList lines = QString::fromUtf8(settingsBytes()).split("\r\n");
        // Fifteen lines plus the empty element after the final CRLF: the volume line is written
        // and the designed rendering line after it is not.
        ASSERT_EQ(lines.size(), VolumeLine + 2); // every line ended, the rendering line left out as designed
        EXPECT_EQ(lines[VolumeLine], english ? "70" : "120");
        EXPECT_EQ(lines[MasterVolumeLine], "8500");
    }
    start();
    // The restart reads the English pass's 70, the last one saved.
    EXPECT_EQ(form1().RxSlider3->value(), 70);
    EXPECT_EQ(form1().Label2->text(), "70");

    // Back at the designed volume, the file is one of 14 lines again.
    form1().Label1DblClick();
    form2().Button3->click();
    // Fourteen lines are written, plus the empty element left after the final CRLF.
    EXPECT_EQ(QString::fromUtf8(settingsBytes()).split("\r\n").size(), RequiredSettingsLines + 1);
    EXPECT_TRUE(messages.empty());
}

} // namespace
} // namespace sonbrook::test
