// The desktop chain through the real windows, offscreen, with the real engine: the batch,
// the single conversion, the status bar and the stop.
#include "shell/program_fixture.h"

#include "audio_decoders.h"
#include "midi_builder.h"
#include "wav_file.h"

#include "convert/windows/conversion_texts.h"
#include "player/windows/file_list_view.h"
#include "shell/controls/panel_status_bar.h"
#include "shell/forms/main_window.h"
#include "shell/windows/url_opener.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <set>

namespace sonbrook::test {
namespace {

class ConversionWindowTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        start();
        form1().loadsf2(kRealFont);
        std::filesystem::create_directory(out());
        form2().Edit1->setText(QString::fromStdString(out()));
        form2().Wav->click();
        form2().RadioButton7->click();
    }

    std::string out() const { return dir.file("out"); }

    // A MIDI file of about `seconds` in the folder `in` (or another folder).
    QString midi(const std::string& name, double seconds, const std::string& folder = "in")
    {
        std::filesystem::create_directories(dir.file(folder));
        MidiBuilder song;
        song.track().at(0).note(0, 60, 100, uint32_t(seconds * 960)).at(uint32_t(seconds * 480)).note(0, 67, 100, 480);
        return QString::fromStdString(song.save(dir.file(folder + "/" + name)));
    }

    int addChecked(const QString& path)
    {
        form1().addmidistring(path);
        const int row = form1().ListView1->rowCount() - 1;
        form1().ListView1->item(row, 0)->setCheckState(Qt::Checked);
        return row;
    }
    bool checked(int row) const { return form1().ListView1->item(row, 0)->checkState() == Qt::Checked; }

    // Runs `action` on every turn of the event loop while `run` runs.
    void whileRunning(const std::function<void()>& action, const std::function<void()>& run)
    {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, action);
        watch.start(0);
        run();
    }

    // The format button of a word as the settings file stores it, "wav" to "opus"; else "Wav".
    QRadioButton* formatButton(const std::string& format) const
    {
        for (QRadioButton* b : {form2().Wav, form2().Mp3, form2().ogg, form2().Flac, form2().Opus})
            if (b->objectName().toLower().toStdString() == format)
                return b;
        return form2().Wav;
    }

    bool commandsEnabled() const
    {
        return form1().JvSpeedButton3->isEnabled() && form1().JvSpeedButton8->isEnabled()
               && form2().Button2->isEnabled() && form1().Conversion1->isEnabled()
               && form1().Convertirlescochs1->isEnabled() && form1().Convertircefichier1->isEnabled()
               && form4().Button2->isEnabled();
    }

    TempDir dir;
};

// Each format through the window, checked by the real decoders, with what the status bar showed.
struct FormatCase {
    Language lang;
    const char* format; // the format button clicked
    bool mono;
    int rateButton; // 4, 5 or 6
    const char* file;
    long rate;
    int channels;
    ConversionStage stage;
    const char* reference = nullptr; // the reference decoder's check of the file, when the format has one
    const char* codec = nullptr;     // as ffprobe names it
};

class WindowFormats : public ConversionWindowTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(WindowFormats, ConvertsTheCheckedRowAndShowsItsProgress)
{
    const FormatCase& c = GetParam();
    form1().lang = c.lang;
    QRadioButton* rates[] = {form2().RadioButton4, form2().RadioButton5, form2().RadioButton6};
    rates[c.rateButton - 4]->click(); // Opus keeps it, and makes its files at 48000 Hz all the same
    formatButton(c.format)->click();
    (c.mono ? form2().RadioButton3 : form2().RadioButton7)->click();
    rates[c.rateButton - 4]->click();
    const QString song = midi("song.mid", 1);
    const int row = addChecked(song);

    std::set<QString> texts;
    bool sliderHidden = false, commandsOff = false;
    whileRunning(
        [&] {
            texts.insert(form1().StatusBar1->panelText(2));
            sliderHidden |= form1().RxSlider2->isHidden();
            commandsOff |= !commandsEnabled();
        },
        [&] { form1().Conversion1->trigger(); });

    // One summary, in the interface language, from which the folder opens.
    ASSERT_EQ(messages.size(), 1u) << messageTexts().join("|").toStdString();
    EXPECT_EQ(messages[0].text, (c.lang == Language::English ? "1 file written to " : "1 fichier écrit dans ")
                                    + QString::fromStdString(out()) + ".");
    EXPECT_EQ(messages[0].details, "");
    EXPECT_EQ(messages[0].buttons, QMessageBox::Open | QMessageBox::Ok);
    EXPECT_EQ(filesIn(out()), std::set<std::string>{c.file});              // no temporary file beside it
    EXPECT_EQ(filesIn(dir.file("in")), std::set<std::string>{"song.mid"}); // nor beside the MIDI file
    const std::string path = out() + "/" + c.file;
    const Decoded d = decodeOutput(path);
    ASSERT_GT(d.Channels, 0) << path;
    EXPECT_EQ(d.Rate, c.rate);
    EXPECT_EQ(d.Channels, c.channels);
    EXPECT_NEAR(double(d.Frames()), c.rate * 1.5, c.rate * 0.6); // 1.5 s and the release
    if (c.reference) {
        EXPECT_EQ(run(std::string(c.reference) + " " + quoted(path)), 0) << c.reference;
        const auto fields = probe(path);
        EXPECT_EQ(fields.at("codec_name"), c.codec);
        EXPECT_EQ(fields.at("sample_rate"), std::to_string(c.rate));
        EXPECT_EQ(fields.at("channels"), std::to_string(c.channels));
    }
    // The comment names the font in use.
    EXPECT_EQ(probeTags(path)["comment"], "Rendered with the SoundFont TimGM6mb.sf2");
    EXPECT_TRUE(texts.count(stageText(c.stage, c.lang)))
        << QStringList(texts.begin(), texts.end()).join("|").toStdString();
    EXPECT_TRUE(texts.count(measuringText(c.lang)));
    EXPECT_TRUE(sliderHidden);
    EXPECT_TRUE(commandsOff);
    // Afterwards: the status bar is cleared, the slider shown, the commands enabled, the row unticked.
    EXPECT_EQ(form1().StatusBar1->panelText(1), "");
    EXPECT_EQ(form1().StatusBar1->panelText(2), "");
    EXPECT_FALSE(form1().RxSlider2->isHidden());
    EXPECT_TRUE(commandsEnabled());
    EXPECT_FALSE(checked(row));
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowFormats,
    testing::Values(
        FormatCase{Language::French, "wav", false, 5, "song.wav", 22050, 2, ConversionStage::Rendering},
        FormatCase{Language::English, "wav", true, 4, "song.wav", 11025, 1, ConversionStage::ToMono},
        FormatCase{Language::French, "mp3", false, 5, "song.mp3", 32000, 2, ConversionStage::ToMp3}, // MP3 captions
        FormatCase{Language::English, "mp3", true, 6, "song.mp3", 44100, 1, ConversionStage::ToMp3},
        FormatCase{Language::English, "ogg", false, 4, "song.ogg", 44100, 2, ConversionStage::ToOgg}, // always 44100
        FormatCase{Language::French, "ogg", true, 5, "song.ogg", 44100, 1, ConversionStage::ToOgg},
        FormatCase{Language::French, "flac", false, 5, "song.flac", 22050, 2, ConversionStage::ToFlac, "flac -t -s",
                   "flac"},
        FormatCase{Language::English, "flac", true, 6, "song.flac", 44100, 1, ConversionStage::ToFlac, "flac -t -s",
                   "flac"},
        FormatCase{Language::English, "opus", false, 4, "song.opus", 48000, 2, ConversionStage::ToOpus, "opusinfo",
                   "opus"}, // whatever the rate buttons say
        FormatCase{Language::French, "opus", true, 6, "song.opus", 48000, 1, ConversionStage::ToOpus, "opusinfo",
                   "opus"}),
    [](const testing::TestParamInfo<FormatCase>& info) {
        return std::string(info.param.format) + (info.param.mono ? "Mono" : "Stereo")
               + languageCode(info.param.lang).toStdString();
    });

TEST_F(ConversionWindowTest, NoRateButtonCheckedConvertsAt44100)
{
    for (QRadioButton* b : {form2().RadioButton4, form2().RadioButton5, form2().RadioButton6}) {
        b->setAutoExclusive(false);
        b->setChecked(false);
    }
    addChecked(midi("song.mid", 1));
    form1().convertall();
    EXPECT_EQ(readWav(out() + "/song.wav").rate, 44100u);
}

// Settings that check no format (a damaged settings file) are told once; the rows keep their ticks.
TEST_F(ConversionWindowTest, NoFormatCheckedIsToldAndTouchesNoFile)
{
    for (QRadioButton* b : {form2().Wav, form2().Mp3, form2().ogg}) {
        b->setAutoExclusive(false);
        b->setChecked(false);
    }
    const int row = addChecked(midi("song.mid", 1));
    addChecked(midi("other.mid", 1));
    form1().convertall();
    EXPECT_TRUE(filesIn(out()).empty());
    EXPECT_EQ(filesIn(dir.file("in")), (std::set<std::string>{"other.mid", "song.mid"}));
    EXPECT_EQ(messageTexts(), QStringList{"Aucun format de sortie n'est choisi dans les options."});
    EXPECT_TRUE(commandsEnabled());
    EXPECT_TRUE(checked(row));

    messages.clear();
    form1().lang = Language::English;
    form1().ListView1->selectRow(row);
    form1().Convertircefichier1Click(); // told before any dialog opens
    EXPECT_EQ(messageTexts(), QStringList{"No output format is chosen in the options."});
    EXPECT_TRUE(filesIn(out()).empty());
}

TEST_F(ConversionWindowTest, TwoFilesOfTheSameNameInOneBatch)
{
    addChecked(midi("x.mid", 1, "a"));
    addChecked(midi("x.mid", 1, "b"));
    form1().convertall();
    EXPECT_EQ(filesIn(out()), (std::set<std::string>{"x.wav", "x_1.wav"}));
    EXPECT_TRUE(readWav(out() + "/x_1.wav").valid);
}

TEST_F(ConversionWindowTest, AFileThatAppearsDuringTheConversionIsNotOverwritten)
{
    addChecked(midi("song.mid", 1));
    bool created = false;
    whileRunning(
        [&] {
            if (!created && !form1().StatusBar1->panelText(1).isEmpty()) {
                writeFile(out() + "/song.wav", {'m', 'i', 'n', 'e'});
                created = true;
            }
        },
        [&] { form1().convertall(); });
    ASSERT_TRUE(created);
    EXPECT_EQ(filesIn(out()), (std::set<std::string>{"song.wav", "song_1.wav"}));
    EXPECT_EQ(std::filesystem::file_size(out() + "/song.wav"), 4u);
    EXPECT_TRUE(readWav(out() + "/song_1.wav").valid);
}

// FLAC and Opus files are never replaced either: a file of the name, there before the batch,
// keeps its bytes and the output takes the next name.
TEST_F(ConversionWindowTest, FlacAndOpusOutputsNeverReplaceAFile)
{
    for (const std::string format : {"flac", "opus"}) {
        SCOPED_TRACE(format);
        formatButton(format)->click();
        writeFile(out() + "/song." + format, {'m', 'i', 'n', 'e'});
        addChecked(midi("song.mid", 1));
        form1().convertall();
        EXPECT_EQ(std::filesystem::file_size(out() + "/song." + format), 4u);
        const std::string written = out() + "/song_1." + format;
        EXPECT_EQ(run((format == "flac" ? "flac -t -s " : "opusinfo ") + quoted(written)), 0);
    }
    EXPECT_EQ(filesIn(out()), (std::set<std::string>{"song.flac", "song_1.flac", "song.opus", "song_1.opus"}));
}

// "Normaliser" set to a loudness brings a real song there, as ffmpeg's EBU R128 meter reads
// the file, whatever the volume; the true peaks stay under -1 dBTP.
TEST_F(ConversionWindowTest, NormaliserToALoudnessBringsASongThere)
{
    const QString song = QStringLiteral("/usr/share/planetblupi/music/music004.mid");
    if (!QFileInfo::exists(song))
        GTEST_SKIP() << "planetblupi-music-midi is not installed";
    std::filesystem::create_directories(dir.file("in"));
    const QString excerpt = QString::fromStdString(dir.file("in/tune.mid"));
    ASSERT_EQ(QProcess::execute("/usr/bin/python3", {TESTS_DIR "/cli/song_tools.py", "excerpt", song, "20", excerpt}),
              0);
    form2().Flac->click();
    form2().CheckBox2->click();
    form2().ComboBox2->setCurrentIndex(4); // the peak would bring this excerpt near -16.6 LUFS
    ASSERT_EQ(form2().ComboBox2->currentText(), "-23 LUFS");
    form1().RxSlider3->setValue(40); // a loudness sets the level itself
    addChecked(excerpt);
    form1().convertall();
    ASSERT_EQ(filesIn(out()), std::set<std::string>{"tune.flac"});

    QProcess meter;
    meter.start("ffmpeg", {"-hide_banner", "-nostats", "-i", QString::fromStdString(out() + "/tune.flac"), "-af",
                           "ebur128=peak=true", "-f", "null", "-"});
    ASSERT_TRUE(meter.waitForFinished(60000));
    const QString report = QString::fromUtf8(meter.readAllStandardError());
    // The summary's last lines: "I: -23.0 LUFS" and the true peak, "Peak: -1.5 dBFS".
    const auto value = [&](const QString& name) {
        const QRegularExpression line("^\\s+" + name + ":\\s+(-?[0-9.]+)", QRegularExpression::MultilineOption);
        QRegularExpressionMatchIterator all = line.globalMatch(report);
        double last = NAN;
        while (all.hasNext())
            last = all.next().captured(1).toDouble();
        return last;
    };
    EXPECT_NEAR(value("I"), -23.0, 0.5) << report.right(600).toStdString();
    EXPECT_LT(value("Peak"), -1.0) << report.right(600).toStdString();
}

// A batch into a folder that cannot be written: one message for the batch, in the current
// language, before any file is rendered; the rows keep their ticks for the next try.
TEST_F(ConversionWindowTest, BatchIntoAFolderThatCannotBeWritten)
{
    writeFile(dir.file("plain"), {'x'});
    const QString folder = QString::fromStdString(dir.file("plain/out")); // under a file: no folder can be there
    form2().Edit1->setText(folder);
    for (const Language lang : {Language::French, Language::English}) {
        form1().lang = lang;
        messages.clear();
        const int first = addChecked(midi("a.mid", 1));
        const int second = addChecked(midi("b.mid", 1));
        form1().convertall();
        ASSERT_EQ(messages.size(), 1u) << messageTexts().join("|").toStdString();
        EXPECT_TRUE(messages[0].text.startsWith(
            (lang == Language::English ? "Can't write in the folder " : "Impossible d'écrire dans le dossier ") + folder
            + "\n("))
            << messages[0].text.toStdString();
        EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(checked(first));
        EXPECT_TRUE(checked(second));
        EXPECT_TRUE(commandsEnabled());
        EXPECT_EQ(filesIn(dir.file("in")), (std::set<std::string>{"a.mid", "b.mid"}));
    }
    // No folder at all: one message that says so in the interface's language.
    for (const Language lang : {Language::French, Language::English}) {
        form1().lang = lang;
        messages.clear();
        form2().Edit1->clear();
        form1().convertall();
        EXPECT_EQ(messageTexts(), QStringList{lang == Language::English ? "No output folder is given."
                                                                        : "Aucun répertoire de sortie n'est indiqué."});
    }
}

// A typed folder starting with "~" is in the home folder; a relative one is refused, as it
// would depend on where the program was started.
TEST_F(ConversionWindowTest, AFolderStartingWithATildeIsInTheHomeFolderAndARelativeOneIsRefused)
{
    // The home and working folders come back whatever the outcome.
    struct Restore {
        QByteArray home = qgetenv("HOME");
        QString current = QDir::currentPath();
        ~Restore()
        {
            qputenv("HOME", home);
            QDir::setCurrent(current);
        }
    } restore;
    qputenv("HOME", QByteArray::fromStdString(dir.file("home")));
    std::filesystem::create_directories(dir.file("home/music"));
    form4().Edit1->setText("~/music");
    const int row = addChecked(midi("song.mid", 1));
    form1().convertall();
    EXPECT_EQ(filesIn(dir.file("home/music")), std::set<std::string>{"song.wav"});
    EXPECT_EQ(messageTexts(),
              QStringList{"1 fichier écrit dans " + QString::fromStdString(dir.file("home/music")) + "."});
    EXPECT_FALSE(checked(row));

    messages.clear();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.file("home"))));
    form2().Edit1->setText("music");
    addChecked(midi("other.mid", 1));
    form1().convertall();
    EXPECT_EQ(messageTexts(), QStringList{"Impossible d'écrire dans le dossier music\n(not a full path)"});
    EXPECT_EQ(filesIn(dir.file("home/music")), std::set<std::string>{"song.wav"});
}

TEST_F(ConversionWindowTest, AFileTheSynthesiserRejectsIsToldAndTheBatchGoesOn)
{
    const QString bad = midi("bad.mid", 1);
    addChecked(bad);
    writeFile(bad.toStdString(), {'n', 'o', 'p', 'e'}); // spoilt after it was added
    addChecked(midi("good.mid", 1));
    form1().convertall();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "1 fichier écrit dans " + QString::fromStdString(out()) + ".\n1 fichier n'a pas pu être converti.");
    // The reader's cause comes with it.
    EXPECT_EQ(messages[0].details, "Impossible d'utiliser le fichier " + bad + "\n(not a MIDI file)");
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(filesIn(out()), std::set<std::string>{"good.wav"});
}

// A file converted from a damaged source is written, and what was left out is told: in the
// batch's summary, and in its own box for a single conversion.
TEST_F(ConversionWindowTest, AFileConvertedFromADamagedSourceIsToldWithItsWarnings)
{
    MidiBuilder song;
    song.track().note(0, 60, 100, 480);
    auto bytes = song.bytes();
    bytes[14 + 7] += 100; // the track's size, low byte: the track claims more than the file holds
    std::filesystem::create_directories(dir.file("in"));
    const QString cut = QString::fromStdString(dir.file("in/cut.mid"));
    writeFile(cut.toStdString(), bytes);
    const QString warning = "The MIDI file is cut short: a track ends before the size it announces, or the file "
                            "holds more tracks than are read; what is missing is not played";
    addChecked(cut);
    addChecked(midi("good.mid", 1));
    form1().convertall();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "2 fichiers écrits dans " + QString::fromStdString(out()) + ".\n1 fichier converti avec des réserves.");
    EXPECT_EQ(messages[0].details, "Le fichier " + cut + " est converti, avec ces réserves :\n" + warning);
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);

    messages.clear();
    form1().lang2en();
    form1().singleconv2(cut, QString::fromStdString(out() + "/single"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The file " + cut + " was converted, with these warnings:\n" + warning);
    EXPECT_TRUE(readWav(out() + "/single.wav").valid);
}

TEST_F(ConversionWindowTest, AWriterThatFailsIsTold)
{
    form2().ogg->click();
    form2().RadioButton3->click();
    form2().ComboBox5->setCurrentIndex(15); // 499 kbps for one channel: more than the encoder offers
    const int row = addChecked(midi("song.mid", 1));
    form1().convertall();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "Aucun fichier écrit dans " + QString::fromStdString(out()) + ".\n1 fichier n'a pas pu être converti.");
    EXPECT_EQ(messages[0].buttons, QMessageBox::Ok); // nothing to open
    EXPECT_TRUE(messages[0].details.startsWith("Impossible d'écrire le fichier " + QString::fromStdString(out())
                                               + "/song.ogg\n("))
        << messages[0].details.toStdString();
    EXPECT_TRUE(filesIn(out()).empty());
    EXPECT_FALSE(checked(row));
}

// A stop during the second of five files, at each stage: nothing of that file is left, the
// first row is unticked, the stopped one and the others stay ticked, the status bar and the
// summary say it stopped, and the waits end.
struct StopCase {
    const char* format;
    bool normalize;
    bool duringPeak; // else during the writing
};

class WindowStop : public ConversionWindowTest, public testing::WithParamInterface<StopCase> {};

TEST_P(WindowStop, StopsTheBatchAndLeavesNothingOfTheStoppedFile)
{
    const StopCase& c = GetParam();
    formatButton(c.format)->click();
    if (c.format == std::string("mono"))
        form2().RadioButton3->click();
    form2().CheckBox2->setChecked(c.normalize);
    std::vector<int> rows;
    rows.push_back(addChecked(midi("first.mid", 1)));
    rows.push_back(addChecked(midi("long.mid", 600))); // ten minutes: the stop comes long before its end
    for (const char* name : {"c.mid", "d.mid", "e.mid"})
        rows.push_back(addChecked(midi(name, 1)));
    const QString awaited = c.duringPeak ? measuringText(Language::French) : QStringLiteral(" %");
    bool stopped = false;
    whileRunning(
        [&] {
            const bool second = !checked(rows[0]);
            const QString panel = form1().StatusBar1->panelText(c.duringPeak ? 2 : 1);
            if (!stopped && second && panel.contains(awaited) && panel != "0 %") {
                form1().JvSpeedButton1->click();
                stopped = true;
            }
        },
        [&] { form1().convertall(); });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(filesIn(out()).size(), 1u); // the first file's output, nothing of the second
    EXPECT_EQ(filesIn(dir.file("in")).size(), 5u);
    EXPECT_FALSE(checked(rows[0]));
    EXPECT_TRUE(checked(rows[1]));
    EXPECT_TRUE(checked(rows[2]) && checked(rows[3]) && checked(rows[4]));
    EXPECT_TRUE(commandsEnabled());
    EXPECT_EQ(form1().StatusBar1->panelText(2), "Conversion arrêtée");
    EXPECT_EQ(messageTexts(),
              QStringList{"1 fichier écrit dans " + QString::fromStdString(out()) + ".\nConversion arrêtée."});
}

INSTANTIATE_TEST_SUITE_P(Table, WindowStop,
                         testing::Values(StopCase{"wav", true, true}, StopCase{"wav", false, false},
                                         StopCase{"mono", false, false}, StopCase{"mp3", false, false},
                                         StopCase{"ogg", true, false}, StopCase{"flac", false, false},
                                         StopCase{"opus", false, false}),
                         [](const testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.format)
                                    + (info.param.duringPeak ? "DuringPeak" : "DuringWriting");
                         });

TEST_F(ConversionWindowTest, ClosingTheWindowMidConversionLeavesNothing)
{
    form2().Mp3->click();
    addChecked(midi("long.mid", 600));
    bool closed = false;
    whileRunning(
        [&] {
            if (!closed && form1().StatusBar1->panelText(1).endsWith(" %")
                && form1().StatusBar1->panelText(1) != "0 %") {
                form1().close();
                closed = true;
            }
        },
        [&] { form1().convertall(); });
    ASSERT_TRUE(closed);
    EXPECT_TRUE(form1().stoprequested);
    EXPECT_TRUE(filesIn(out()).empty());
}

// The save dialog's name completed by the extension of the format, and the row stays ticked.
struct ExtensionCase {
    const char* typed;
    const char* written;
};

class SingleConversion : public ConversionWindowTest, public testing::WithParamInterface<ExtensionCase> {};

TEST_P(SingleConversion, CompletesTheTypedNameWithTheFormatsExtension)
{
    form2().Mp3->click();
    const int row = addChecked(midi("song.mid", 1));
    form1().ListView1->selectRow(row);
    const QString typed = QString::fromStdString(out() + "/" + GetParam().typed);
    whileModal([&](QWidget* modal) { typeAndAccept(modal, typed); }, [&] { form1().Convertircefichier1->trigger(); });
    EXPECT_EQ(filesIn(out()), std::set<std::string>{GetParam().written});
    EXPECT_EQ(decodeMp3(out() + "/" + GetParam().written).Channels, 2);
    EXPECT_TRUE(checked(row));
}

INSTANTIATE_TEST_SUITE_P(Table, SingleConversion,
                         testing::Values(ExtensionCase{"tune", "tune.mp3"}, ExtensionCase{"tune.MP3", "tune.MP3.mp3"},
                                         ExtensionCase{"my.mp3.old", "my.mp3.old"}),
                         [](const testing::TestParamInfo<ExtensionCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// An extension in the name of the folder leaves the typed name to be completed.
TEST_F(ConversionWindowTest, SingleConversionCompletesANameInAFolderWhoseNameHoldsTheExtension)
{
    form2().Mp3->click();
    std::filesystem::create_directory(out() + "/tunes.mp3");
    form1().ListView1->selectRow(addChecked(midi("song.mid", 1)));
    const QString typed = QString::fromStdString(out() + "/tunes.mp3/tune");
    whileModal([&](QWidget* modal) { typeAndAccept(modal, typed); }, [&] { form1().Convertircefichier1->trigger(); });
    EXPECT_EQ(filesIn(out() + "/tunes.mp3"), std::set<std::string>{"tune.mp3"});
    EXPECT_EQ(decodeMp3(out() + "/tunes.mp3/tune.mp3").Channels, 2);
}

TEST_F(ConversionWindowTest, SingleConversionReplacesTheChosenFile)
{
    writeFile(out() + "/tune.wav", {'o', 'l', 'd'});
    form1().singleconv2(midi("song.mid", 1), QString::fromStdString(out() + "/tune"));
    EXPECT_EQ(filesIn(out()), std::set<std::string>{"tune.wav"});
    EXPECT_TRUE(readWav(out() + "/tune.wav").valid);
}

TEST_F(ConversionWindowTest, OutputFolderWindowConvertsIntoItsFolder)
{
    std::filesystem::create_directory(dir.file("other"));
    form1().JvSpeedButton3->click();
    ASSERT_TRUE(form4().isVisible());
    form4().Edit1->setText(QString::fromStdString(dir.file("other")));
    const int row = addChecked(midi("song.mid", 1));
    form4().Button2->click();
    EXPECT_FALSE(form4().isVisible());
    EXPECT_EQ(form2().Edit1->text(), QString::fromStdString(dir.file("other")));
    EXPECT_EQ(filesIn(dir.file("other")), std::set<std::string>{"song.wav"});
    EXPECT_FALSE(checked(row));
}

// The options are read once per batch: a format chosen while the first file converts names
// and converts nothing of this batch.
TEST_F(ConversionWindowTest, ABatchKeepsTheOptionsItStartedWith)
{
    const int first = addChecked(midi("a.mid", 1));
    addChecked(midi("b.mid", 1));
    bool changed = false;
    whileRunning(
        [&] {
            if (!changed && checked(first) && form1().StatusBar1->panelText(1).endsWith(" %")) {
                form2().Mp3->click();
                changed = true;
            }
        },
        [&] { form1().convertall(); });
    ASSERT_TRUE(changed);
    EXPECT_EQ(filesIn(out()), (std::set<std::string>{"a.wav", "b.wav"}));
    EXPECT_TRUE(readWav(out() + "/b.wav").valid);
}

// The output folder typed in the options is the one the output-folder window shows and
// converts into, and what is typed there is the options' folder: one folder, two views.
TEST_F(ConversionWindowTest, TheFolderTypedInTheOptionsIsWhereTheToolbarConversionWrites)
{
    const QString typed = QString::fromStdString(dir.file("typed"));
    std::filesystem::create_directory(typed.toStdString());
    form2().show();
    form2().Edit1->clear();
    QTest::keyClicks(form2().Edit1, typed);
    form2().Button3->click();        // "Sauver"
    form1().JvSpeedButton3->click(); // the toolbar's "Convertir"
    ASSERT_TRUE(form4().isVisible());
    EXPECT_EQ(form4().Edit1->text(), typed);
    const int row = addChecked(midi("song.mid", 1));
    form4().Button2->click();
    EXPECT_EQ(filesIn(typed.toStdString()), std::set<std::string>{"song.wav"});
    EXPECT_TRUE(filesIn(out()).empty());
    EXPECT_FALSE(checked(row));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "1 fichier écrit dans " + typed + ".");

    form4().show();
    form4().Edit1->clear();
    QTest::keyClicks(form4().Edit1, QString::fromStdString(out()));
    EXPECT_EQ(form2().Edit1->text(), QString::fromStdString(out()));
}

TEST_F(ConversionWindowTest, TheSummaryOpensTheFolderInBothLanguages)
{
    QStringList opened;
    const UrlOpener previous = setUrlOpener([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    answer = QMessageBox::Open;
    for (const Language lang : {Language::French, Language::English}) {
        form1().lang = lang;
        messages.clear();
        addChecked(midi("a.mid", 1));
        addChecked(midi("b.mid", 1));
        form1().convertall();
        ASSERT_EQ(messages.size(), 1u);
        const QString folder = QString::fromStdString(out());
        EXPECT_EQ(messages[0].text, lang == Language::English ? "2 files written to " + folder + "."
                                                              : "2 fichiers écrits dans " + folder + ".");
        EXPECT_EQ(messages[0].icon, QMessageBox::Information);
        ASSERT_EQ(messages[0].buttonTexts.size(), 1);
        EXPECT_EQ(messages[0].buttonTexts[0].first, QMessageBox::Open);
        EXPECT_EQ(messages[0].buttonTexts[0].second, lang == Language::English ? "Open folder" : "Ouvrir le dossier");
    }
    setUrlOpener(previous);
    EXPECT_EQ(opened, QStringList(2, QUrl::fromLocalFile(QString::fromStdString(out())).toString()));
}

// The stop of a conversion is a command of its own, enabled only while one runs: its tool
// button or Escape ends the batch, and the stopped row keeps its tick.
class StopCommand : public ConversionWindowTest, public testing::WithParamInterface<bool> {};

TEST_P(StopCommand, StopsTheBatchByButtonOrEscape)
{
    const bool escape = GetParam();
    form1().lang2en();
    form1().show();
    form1().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form1()));
    QToolButton* stop = form1().JvSpeedButton10;
    EXPECT_NE(stop, form1().JvSpeedButton1);
    EXPECT_EQ(stop->text(), "Stop conversion");
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(form1().Arreterlaconversion1->shortcut(), QKeySequence(Qt::Key_Escape));

    const int first = addChecked(midi("first.mid", 1));
    const int second = addChecked(midi("long.mid", 600));
    const int third = addChecked(midi("third.mid", 1));
    bool stopped = false;
    whileRunning(
        [&] {
            const QString panel = form1().StatusBar1->panelText(1);
            if (!stopped && !checked(first) && panel.endsWith(" %") && panel != "0 %") {
                EXPECT_TRUE(stop->isEnabled());
                if (escape)
                    QTest::keyClick(form1().ListView1, Qt::Key_Escape);
                else
                    stop->click();
                stopped = true;
            }
        },
        [&] { form1().convertall(); });
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(checked(first));
    EXPECT_TRUE(checked(second));
    EXPECT_TRUE(checked(third));
    EXPECT_EQ(filesIn(out()), std::set<std::string>{"first.wav"});
    EXPECT_EQ(form1().StatusBar1->panelText(2), "Conversion stopped");
    EXPECT_EQ(messageTexts(),
              QStringList{"1 file written to " + QString::fromStdString(out()) + ".\nConversion stopped."});
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(commandsEnabled());
}

INSTANTIATE_TEST_SUITE_P(Table, StopCommand, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Escape" : "Button"; });

// Escape stops a conversion from the options dialog, which stays open, and from the output-folder
// window; with no conversion running it closes the dialog as usual.
TEST_F(ConversionWindowTest, EscapeInTheOptionsOrOutputFolderWindowStopsTheConversion)
{
    form1().show();
    form2().show();
    form2().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form2()));
    const int first = addChecked(midi("first.mid", 1));
    const int second = addChecked(midi("long.mid", 600));
    bool pressed = false;
    whileRunning(
        [&] {
            const QString panel = form1().StatusBar1->panelText(1);
            if (!pressed && !checked(first) && panel.endsWith(" %") && panel != "0 %") {
                QTest::keyClick(form2().Edit1, Qt::Key_Escape);
                pressed = true;
            }
        },
        [&] { form1().convertall(); });
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(checked(second));
    EXPECT_EQ(filesIn(out()), std::set<std::string>{"first.wav"});
    EXPECT_EQ(messageTexts(),
              QStringList{"1 fichier écrit dans " + QString::fromStdString(out()) + ".\nConversion arrêtée."});
    EXPECT_TRUE(form2().isVisible());

    QTest::keyClick(form2().Edit1, Qt::Key_Escape);
    EXPECT_FALSE(form2().isVisible());

    // The output-folder window stays open during a single conversion: Escape there stops it.
    form4().show();
    form4().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form4()));
    pressed = false;
    whileRunning(
        [&] {
            const QString panel = form1().StatusBar1->panelText(1);
            if (!pressed && panel.endsWith(" %") && panel != "0 %") {
                QTest::keyClick(form4().Edit1, Qt::Key_Escape);
                pressed = true;
            }
        },
        [&] { form1().singleconv2(midi("long.mid", 600), QString::fromStdString(out() + "/single")); });
    ASSERT_TRUE(pressed);
    EXPECT_EQ(form1().StatusBar1->panelText(2), "Conversion arrêtée");
    EXPECT_EQ(filesIn(out()), std::set<std::string>{"first.wav"});
}

// A stop that comes once a file is written and before the next one starts ends the batch
// and is told like a stop during a file.
TEST_F(ConversionWindowTest, AStopBetweenTwoFilesIsToldAsAStop)
{
    const int first = addChecked(midi("first.mid", 1));
    const int second = addChecked(midi("second.mid", 1));
    bool stopped = false;
    whileRunning(
        [&] {
            if (!stopped && std::filesystem::exists(out() + "/first.wav")) {
                form1().Arreterlaconversion1->trigger();
                stopped = true;
            }
        },
        [&] { form1().convertall(); });
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(checked(first));
    EXPECT_TRUE(checked(second));
    EXPECT_EQ(filesIn(out()), std::set<std::string>{"first.wav"});
    EXPECT_EQ(form1().StatusBar1->panelText(2), "Conversion arrêtée");
    EXPECT_EQ(messageTexts(),
              QStringList{"1 fichier écrit dans " + QString::fromStdString(out()) + ".\nConversion arrêtée."});
}

// "Convertir ce fichier" proposes the input's name, with the format's extension, in the output folder.
TEST_F(ConversionWindowTest, SingleConversionProposesTheInputsNameInTheOutputFolder)
{
    form2().Mp3->click();
    const int row = addChecked(midi("my.song.mid", 1));
    form1().ListView1->selectRow(row);
    QString directory, name;
    whileModal(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            directory = dialog->directory().absolutePath();
            name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            static_cast<QDialog*>(dialog)->accept();
        },
        [&] { form1().Convertircefichier1->trigger(); });
    EXPECT_EQ(directory, QString::fromStdString(out()));
    EXPECT_EQ(name, "my.mp3");
    EXPECT_EQ(filesIn(out()), std::set<std::string>{"my.mp3"});
    EXPECT_EQ(decodeMp3(out() + "/my.mp3").Channels, 2);
}

// An output folder that is not there opens the dialog in the documents folder, not in the
// folder the program was started from.
TEST_F(ConversionWindowTest, SingleConversionIntoAMissingFolderProposesTheDocumentsFolder)
{
    form2().Edit1->setText(QString::fromStdString(dir.file("missing")));
    form1().ListView1->selectRow(addChecked(midi("song.mid", 1)));
    QString directory;
    whileModal(
        [&](QWidget* modal) {
            directory = qobject_cast<QFileDialog*>(modal)->directory().absolutePath();
            qobject_cast<QDialog*>(modal)->reject();
        },
        [&] { form1().Convertircefichier1->trigger(); });
    EXPECT_EQ(directory, QDir(userDocumentsFolder()).absolutePath());
}

// The save dialog's own question before it returns an existing file: "No" keeps the file
// and converts nothing, "Yes" replaces it.
class ReplaceQuestion : public ConversionWindowTest, public testing::WithParamInterface<bool> {};

TEST_P(ReplaceQuestion, TheDialogAsksBeforeAnExistingFileIsReplaced)
{
    const bool yes = GetParam();
    writeFile(out() + "/song.wav", {'o', 'l', 'd'});
    form1().ListView1->selectRow(addChecked(midi("song.mid", 1)));
    QString question;
    QTimer answerQuestion;
    QObject::connect(&answerQuestion, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && question.isEmpty()) {
            question = box->text();
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        }
    });
    answerQuestion.start(10);
    whileModal(
        [](QWidget* modal) {
            auto* dialog = qobject_cast<QDialog*>(modal);
            dialog->accept(); // the proposed name, which exists
            if (dialog->isVisible())
                dialog->reject(); // the user said no, then cancels
        },
        [&] { form1().Convertircefichier1->trigger(); });
    EXPECT_TRUE(question.contains("song.wav")) << question.toStdString();
    EXPECT_EQ(filesIn(out()), std::set<std::string>{"song.wav"});
    if (yes)
        EXPECT_TRUE(readWav(out() + "/song.wav").valid);
    else
        EXPECT_EQ(std::filesystem::file_size(out() + "/song.wav"), 3u);
}

INSTANTIATE_TEST_SUITE_P(Table, ReplaceQuestion, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Yes" : "No"; });

// A typed name that the extension completes may name another file than the dialog asked
// about: that file is asked about too.
TEST_F(ConversionWindowTest, ACompletedNameThatExistsIsAskedAbout)
{
    writeFile(out() + "/tune.wav", {'o', 'l', 'd'});
    form1().ListView1->selectRow(addChecked(midi("song.mid", 1)));
    const QString typed = QString::fromStdString(out() + "/tune");
    for (const QMessageBox::StandardButton reply : {QMessageBox::No, QMessageBox::Yes}) {
        answer = reply;
        messages.clear();
        whileModal([&](QWidget* modal) { typeAndAccept(modal, typed); },
                   [&] { form1().Convertircefichier1->trigger(); });
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, typed + ".wav existe déjà.\nVoulez-vous le remplacer ?");
        EXPECT_EQ(messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(filesIn(out()), std::set<std::string>{"tune.wav"});
        if (reply == QMessageBox::No)
            EXPECT_EQ(std::filesystem::file_size(out() + "/tune.wav"), 3u);
        else
            EXPECT_TRUE(readWav(out() + "/tune.wav").valid);
    }
}

} // namespace
} // namespace sonbrook::test
