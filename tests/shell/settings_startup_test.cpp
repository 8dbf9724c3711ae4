// Start-up reading of "start.ini" into the windows, and "Sauver".
#include "program_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

namespace sonbrook::test {
namespace {

using SettingsStartupTest = ProgramTest;

// Which radio buttons of a group are checked, as their object names.
QStringList checked(std::initializer_list<QRadioButton*> buttons)
{
    // Names come out in the order the buttons are passed. A group with nothing checked gives an
    // empty list, which the cases below use to show that a group was left unset.
    QStringList names;
    for (QRadioButton* b : buttons)
        if (b->isChecked())
            names.append(b->objectName());
    return names;
}

QStringList formats(const TForm2& d)
{
    return checked({d.Wav, d.Mp3, d.ogg});
}
QStringList rates(const TForm2& d)
{
    return checked({d.RadioButton4, d.RadioButton5, d.RadioButton6});
}
QStringList channels(const TForm2& d)
{
    return checked({d.RadioButton3, d.RadioButton7});
}

// The options name the font that streams use: a General MIDI font of the system.
void expectSystemFontInUse(const Forms& f)
{
    // Edit2 holds the full path of the font in use and Label1 its bare file name, so both are
    // checked against the same path.
    const QFileInfo shown(f.Form2->Edit2->text());
    EXPECT_TRUE(shown.isFile()) << shown.filePath().toStdString();
    EXPECT_EQ(shown.path(), "/usr/share/sounds/sf2");
    EXPECT_EQ(f.Form2->Label1->text(), shown.fileName());
    BASS_MIDI_FONT font{};
    // Handle 0 asks BASSMIDI for the default font set that new streams take; exactly one entry
    // must come back.
    ASSERT_EQ(BASS_MIDI_StreamGetFonts(0, &font, 1), 1u);
    EXPECT_NE(font.font, 0u);
    // The handle Form1 keeps must be that same default font, so the font it shows is the font
    // streams play.
    EXPECT_EQ(font.font, f.Form1->soundfont);
}

TEST_F(SettingsStartupTest, WithoutAFileEveryDefaultApplies)
{
    start();
    const TForm2& d = form2();
    EXPECT_TRUE(form1().Franais1->isChecked());
    EXPECT_FALSE(form1().English1->isChecked());
    EXPECT_EQ(form1().lang, Language::French);
    // This is the designed text; the French routine would turn it into "Tout cocher", as
    // FrenchLineRunsTheFrenchTexts shows.
    EXPECT_EQ(shownMenuText(form1().Cochertout1->text()), "Cocher tout"); // designed text: no language routine ran
    EXPECT_EQ(form1().RxSlider1->value(), 8500);
    EXPECT_EQ(channels(d), QStringList{"RadioButton7"});
    EXPECT_EQ(formats(d), QStringList{"Wav"});
    EXPECT_EQ(d.ComboBox1->currentText(), "128 kbps");
    EXPECT_EQ(rates(d), QStringList{"RadioButton6"});
    EXPECT_EQ(d.Edit1->text(), userDocumentsFolder());
    EXPECT_EQ(form4().Edit1->text(), userDocumentsFolder());
    EXPECT_EQ(d.Edit3->text(), "99");
    EXPECT_FALSE(d.CheckBox2->isChecked());
    EXPECT_FALSE(d.CheckBox1->isChecked());
    EXPECT_FALSE(d.CheckBox3->isChecked());
    EXPECT_EQ(d.ComboBox5->currentText(), "AutoSelect");
    EXPECT_EQ(d.ComboBox4->currentText(), "AutoSelect");
    EXPECT_EQ(d.ComboBox6->currentText(), "AutoSelect");
    EXPECT_EQ(d.JvTrackBar1->value(), 20);
    // "ChoriumRevA.SF2" is not in the program folder: the system's General MIDI font is in use, and shown.
    expectSystemFontInUse(program->forms);
    // Start-up only reads settings: with no file present, it leaves none behind.
    EXPECT_FALSE(QFile::exists(settingsPath()));
}

TEST_F(SettingsStartupTest, SavingThenRestartingRestoresEveryOption)
{
    start();
    TForm2& d = form2();
    form1().English1->trigger(); // fails without a file, but the menu marks change
    form1().RxSlider1->setValue(30000);
    d.RadioButton3->setChecked(true);
    d.Mp3->setChecked(true);
    // Rate buttons are saved as their place in the group, counted from 1: RadioButton4 is 1,
    // RadioButton5 is 2, RadioButton6 is 3, so this gives "2" on the sixth line.
    d.RadioButton5->setChecked(true);
    // The bit-rate list index is saved as it stands, so 16 becomes "16" on the fifth line and
    // reads back as "256 kbps".
    d.ComboBox1->setCurrentIndex(16);
    d.Edit1->setText(folder.path() + "/out");
    form1().loadsf2(kRealFont);
    d.Edit3->setText("87");
    d.CheckBox2->setChecked(true);
    d.CheckBox1->setChecked(true);
    // These three list indexes 8, 12 and 3 are saved as is on the three lines after "norme" and
    // read back as "128", "224" and "56".
    d.ComboBox5->setCurrentIndex(8);
    d.ComboBox4->setCurrentIndex(12);
    d.ComboBox6->setCurrentIndex(3);
    d.JvTrackBar1->setValue(65);
    d.Button3->click();
    // Fourteen lines in the saved order: language, volume, channels, format, bit-rate index, rate,
    // output folder, font, target, normalise flag, the three list indexes and the track bar, each
    // ended by CR LF.
    EXPECT_EQ(settingsBytes(), ("en\r\n30000\r\nmono\r\nmp3\r\n16\r\n2\r\n" + folder.path() + "/out\r\n" + kRealFont
                                + "\r\n87\r\nnorme\r\n8\r\n12\r\n3\r\n65\r\n")
                                   .toUtf8());

    start();
    const TForm2& r = form2();
    EXPECT_TRUE(form1().English1->isChecked());
    EXPECT_FALSE(form1().Franais1->isChecked());
    EXPECT_EQ(form1().lang, Language::English);
    // The button shows English text after the restart, so the stored "en" ran the English routine
    // and did not just set the menu mark.
    EXPECT_EQ(form1().JvSpeedButton2->text(), "Open");
    EXPECT_EQ(form1().RxSlider1->value(), 30000);
    EXPECT_EQ(form1().Label2->text(), "100");
    EXPECT_EQ(channels(r), QStringList{"RadioButton3"});
    EXPECT_EQ(formats(r), QStringList{"Mp3"});
    EXPECT_EQ(rates(r), QStringList{"RadioButton5"});
    EXPECT_EQ(r.RadioButton5->text(), "32000");
    EXPECT_EQ(r.ComboBox1->currentText(), "256 kbps");
    EXPECT_TRUE(r.ComboBox1->isVisibleTo(&form2()));
    EXPECT_EQ(r.Edit1->text(), folder.path() + "/out");
    EXPECT_EQ(form4().Edit1->text(), folder.path() + "/out");
    EXPECT_EQ(r.Edit2->text(), kRealFont);
    EXPECT_EQ(r.Label1->text(), "TimGM6mb.sf2");
    EXPECT_EQ(r.Edit3->text(), "87");
    EXPECT_TRUE(r.CheckBox2->isChecked());
    // "Karaoke" is not stored in the settings file (its bytes above); the session brings it back.
    EXPECT_TRUE(r.CheckBox1->isChecked());
    EXPECT_EQ(r.ComboBox5->currentText(), "128");
    EXPECT_EQ(r.ComboBox4->currentText(), "224");
    EXPECT_EQ(r.ComboBox6->currentText(), "56");
    EXPECT_EQ(r.JvTrackBar1->value(), 65);
    EXPECT_EQ(r.JvTrackBar1->toolTip(), "65");
}

TEST_F(SettingsStartupTest, GroupsWithNothingCheckedSaveEmptyLines)
{
    // A six-line file: "xx" matches no language, "neither" matches no channel or format, and rate
    // "0" matches no button. Each of these groups starts with nothing checked.
    writeSettings({"xx", "8500", "neither", "neither", "11", "0"});
    start();
    form2().Button3->click();
    const QStringList lines = QString::fromUtf8(settingsBytes()).split("\r\n");
    // Splitting fourteen CR LF-ended lines gives fifteen pieces, the last one empty.
    ASSERT_EQ(lines.size(), 15); // 14 lines, each ended
    EXPECT_EQ(lines[LanguageLine], "");
    EXPECT_EQ(lines[ChannelsLine], "");
    EXPECT_EQ(lines[FormatLine], "");
    EXPECT_EQ(lines[RateLine], "");
    EXPECT_EQ(lines[NormaliseLine], "nonorme");
    // The font line is saved from what Edit2 shows, which is the font start-up fell back to, as
    // this file names none.
    EXPECT_EQ(lines[SoundFontLine], form2().Edit2->text()); // the font in use
}

// Each case is a settings file and what the windows show after start-up.
struct StartupCase {
    const char* name;
    QStringList lines;
    std::function<void(const Forms&)> check;
};

class SettingsStartupCases : public ProgramTest, public testing::WithParamInterface<StartupCase> {};

TEST_P(SettingsStartupCases, Apply)
{
    QStringList lines = GetParam().lines;
    // "$FOLDER" in any line becomes the test's own folder before the file is written.
    lines.replaceInStrings("$FOLDER", folder.path());
    writeSettings(lines);
    start();
    GetParam().check(program->forms);
    // Whatever the file holds, start-up must show no message box and must still start Timer1.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(form1().Timer1->isActive());
}

// These are the designed values except the output folder, so every case can tell whether the
// folder line was applied.
const QStringList full = {"fr", "8500", "stereo", "wav", "11", "3", "/music", "", "99", "nonorme", "0", "0", "0", "20"};

// The lines are indexed by SettingsLine; each given pair replaces one line of a copy of full.
QStringList with(std::initializer_list<std::pair<SettingsLine, QString>> changes)
{
    QStringList lines = full;
    for (const auto& [line, text] : changes)
        lines[line] = text;
    return lines;
}

const StartupCase startupCases[] = {
    {"Mp3AtTheFirstRateLowersTheBitRateTo160", with({{FormatLine, "mp3"}, {Mp3BitrateLine, "17"}, {RateLine, "1"}}),
     [](const Forms& f) {
         EXPECT_EQ(formats(*f.Form2), QStringList{"Mp3"});
         EXPECT_EQ(rates(*f.Form2), QStringList{"RadioButton4"});
         EXPECT_EQ(f.Form2->RadioButton4->text(), "22050");
         EXPECT_EQ(f.Form2->ComboBox1->currentText(), "160 kbps");
     }},
    {"UnknownLanguageChecksNeitherItemAndKeepsTheDesignedTexts", with({{LanguageLine, "de"}}),
     [](const Forms& f) {
         EXPECT_FALSE(f.Form1->Franais1->isChecked());
         EXPECT_FALSE(f.Form1->English1->isChecked());
         EXPECT_EQ(f.Form1->lang, Language::French);
         EXPECT_EQ(shownMenuText(f.Form1->Cochertout1->text()), "Cocher tout");
         EXPECT_EQ(f.Form2->Edit1->text(), "/music"); // the rest still applies
     }},
    {"FrenchLineRunsTheFrenchTexts", with({{LanguageLine, "fr"}}),
     [](const Forms& f) {
         EXPECT_TRUE(f.Form1->Franais1->isChecked());
         EXPECT_EQ(shownMenuText(f.Form1->Cochertout1->text()), "Tout cocher");
     }},
    {"NonNumericVolumeLeavesEveryButtonUncheckedButStillLoadsTheFont",
     with({{LanguageLine, "en"}, {MasterVolumeLine, "loud"}, {SoundFontLine, kRealFont}, {NormaliseLine, "norme"}}),
     [](const Forms& f) {
         EXPECT_TRUE(f.Form1->English1->isChecked());
         EXPECT_EQ(f.Form1->lang, Language::English);
         // "loud" is no number, so the slider keeps 8500. The three radio groups, the folder and
         // the normalise box that follow stay unset, while the language before it and the font
         // still apply.
         EXPECT_EQ(f.Form1->RxSlider1->value(), 8500);
         EXPECT_TRUE(channels(*f.Form2).isEmpty());
         EXPECT_TRUE(formats(*f.Form2).isEmpty());
         EXPECT_TRUE(rates(*f.Form2).isEmpty());
         EXPECT_EQ(f.Form2->Edit1->text(), userDocumentsFolder());
         EXPECT_FALSE(f.Form2->CheckBox2->isChecked());
         EXPECT_EQ(f.Form2->Edit2->text(), kRealFont);
     }},
    {"ShortFileAppliesTheLinesBeforeTheFirstMissingNumber",
     {"en", "12000", "mono", "ogg"},
     [](const Forms& f) {
         // Four lines only: the volume, channels and format apply, but no rate button is checked.
         // The bit-rate list and the folder keep their designed values.
         EXPECT_EQ(f.Form1->RxSlider1->value(), 12000);
         EXPECT_EQ(channels(*f.Form2), QStringList{"RadioButton3"});
         EXPECT_EQ(formats(*f.Form2), QStringList{"ogg"});
         EXPECT_TRUE(rates(*f.Form2).isEmpty());
         EXPECT_EQ(f.Form2->ComboBox1->currentIndex(), 11);
         EXPECT_EQ(f.Form2->width(), 458);
         EXPECT_EQ(f.Form2->Edit1->text(), userDocumentsFolder());
     }},
    {"NonNumericOggNominalKeepsTheFolderButSkipsTheRest",
     with({{OggNominalLine, "?"}, {NormaliseTargetLine, "50"}, {OggCompressionLine, "70"}, {NormaliseLine, "norme"}}),
     [](const Forms& f) {
         // "?" on the Ogg nominal line: the folder and the target before it still apply. The
         // normalise box and the track bar stay as designed.
         EXPECT_EQ(f.Form2->Edit1->text(), "/music");
         EXPECT_EQ(f.Form4->Edit1->text(), "/music");
         EXPECT_EQ(f.Form2->Edit3->text(), "50");
         EXPECT_EQ(f.Form2->JvTrackBar1->value(), 20);
         EXPECT_FALSE(f.Form2->CheckBox2->isChecked());
     }},
    {"EmptyOutputFolderGivesTheDocumentsFolder", with({{OutputFolderLine, ""}}),
     [](const Forms& f) {
         EXPECT_EQ(f.Form2->Edit1->text(), userDocumentsFolder());
         EXPECT_EQ(f.Form4->Edit1->text(), userDocumentsFolder());
     }},
};

// Prints the case by its name in failure messages, instead of its raw bytes.
void PrintTo(const StartupCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each case becomes a test named by its name field, as in
// Files/SettingsStartupCases.Apply/EmptyOutputFolderGivesTheDocumentsFolder.
INSTANTIATE_TEST_SUITE_P(Files, SettingsStartupCases, testing::ValuesIn(startupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stored font that no longer exists gives the default file of the program folder,
// here a copy of a real font.
TEST_F(SettingsStartupTest, MissingStoredFontFallsBackToTheDefaultFileOfTheProgramFolder)
{
    // The default name in the program folder points at a real font, so the fallback can load.
    ASSERT_TRUE(QFile::copy(kRealFont, folder.path() + "/ChoriumRevA.SF2"));
    writeSettings(with({{SoundFontLine, "/nowhere/gone.sf2"}}));
    start();
    EXPECT_EQ(form2().Edit2->text(), folder.path() + "/ChoriumRevA.SF2");
}

// A stored file that is no SoundFont, and none beside the program: the font in use is the
// system's, and the options say so instead of showing nothing.
TEST_F(SettingsStartupTest, AStoredFileThatIsNoSoundFontGivesTheSystemFont)
{
    // A text file with the .sf2 ending, which no SoundFont loader accepts.
    writeLines(folder.path() + "/notes.sf2", {"not a font"});
    writeSettings(with({{SoundFontLine, folder.path() + "/notes.sf2"}}));
    start();
    expectSystemFontInUse(program->forms);
}

// A settings folder that cannot be made: a file stands in its way.
class UnwritableSettingsTest : public ProgramTest {
protected:
    void startUnwritable()
    {
        writeLines(folder.path() + "/blocker", {"x"});
        // The settings folder lies below a plain file, so it can never be made and every save
        // fails. Timer2 is started by hand so the tests can check it is still running afterwards.
        program = std::make_unique<Program>(ProgramPaths{folder.path(), folder.path() + "/blocker/sonbrook"});
        ASSERT_TRUE(program->start());
        form1().Timer2->start();
    }
};

TEST_F(UnwritableSettingsTest, AFailedSaveIsToldInTheInterfaceLanguageAndTheTimersRunOn)
{
    startUnwritable();
    const QString path = folder.path() + "/blocker/sonbrook/start.ini";
    form2().Button3->click();
    // Switching to English between the two saves makes the second failure message come in English.
    form1().lang2en();
    form2().Button3->click();
    EXPECT_EQ(messageTexts(), QStringList({"Les paramètres n'ont pas pu être enregistrés :\n" + path,
                                           "The settings could not be saved:\n" + path}));
    // The message is a warning owned by Form1.
    EXPECT_EQ(messages[0].owner, &form1());
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(form1().Timer1->isActive());
    EXPECT_TRUE(form1().Timer2->isActive());
}

TEST_F(UnwritableSettingsTest, AFailedLanguageChoiceIsToldAndTheTimersRunOn)
{
    startUnwritable();
    form1().English1->trigger();
    // The language changes in the running program even though storing it failed.
    EXPECT_EQ(form1().lang, Language::English);
    EXPECT_EQ(messageTexts(),
              QStringList({"The settings could not be saved:\n" + folder.path() + "/blocker/sonbrook/start.ini"}));
    EXPECT_TRUE(form1().Timer1->isActive());
    EXPECT_TRUE(form1().Timer2->isActive());
}

// The designed values, as a file that cannot be used leaves them.
void expectDefaults(const Forms& f)
{
    // What start-up leaves when no usable file is read: the designed group choices and the
    // documents folder in both windows, with Timer1 running.
    EXPECT_TRUE(f.Form1->Franais1->isChecked());
    EXPECT_EQ(f.Form1->RxSlider1->value(), 8500);
    EXPECT_EQ(channels(*f.Form2), QStringList{"RadioButton7"});
    EXPECT_EQ(formats(*f.Form2), QStringList{"Wav"});
    EXPECT_EQ(rates(*f.Form2), QStringList{"RadioButton6"});
    EXPECT_EQ(f.Form2->ComboBox1->currentText(), "128 kbps");
    EXPECT_EQ(f.Form2->Edit1->text(), userDocumentsFolder());
    EXPECT_EQ(f.Form4->Edit1->text(), userDocumentsFolder());
    EXPECT_TRUE(f.Form1->Timer1->isActive());
}

TEST_F(SettingsStartupTest, AnUnreadableOrDamagedFileGivesTheDefaultsAndTheFontStillLoads)
{
    ASSERT_TRUE(QFile::copy(kRealFont, folder.path() + "/ChoriumRevA.SF2"));
    ASSERT_TRUE(QDir().mkpath(settingsFolder()));
    // Reading fails: the first page of the process's memory is never mapped.
    ASSERT_TRUE(QFile::link("/proc/self/mem", settingsPath()));
    // Reading the link fails, so the defaults apply, and the font falls back to the copy in the
    // program folder.
    start();
    expectDefaults(program->forms);
    EXPECT_EQ(form2().Edit2->text(), folder.path() + "/ChoriumRevA.SF2");

    ASSERT_TRUE(QFile::remove(settingsPath()));
    QFile damaged(settingsPath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The explicit length keeps the NUL bytes, which a plain C string would cut off.
    damaged.write(QByteArray("en\r\n\0\0\xff\xfe\r\nmono\r\n", 12));
    damaged.close();
    start();
    expectDefaults(program->forms);
    EXPECT_EQ(form2().Edit2->text(), folder.path() + "/ChoriumRevA.SF2");
    // Neither the unreadable file nor the damaged one shows a message box.
    EXPECT_TRUE(messages.empty());
}

// "99" on line 5 would select nothing and be saved back as "-1".
TEST_F(SettingsStartupTest, ListIndexesOutOfRangeTakeTheDefaultAndAreSavedAsSuch)
{
    // Index 99 is past the bit-rate list, 16 and -1 are outside the Ogg lists, and 300 is outside
    // the track bar; each one falls back to the designed value.
    writeSettings(with({{FormatLine, "mp3"},
                        {Mp3BitrateLine, "99"},
                        {OggNominalLine, "16"},
                        {OggMaximumLine, "-1"},
                        {OggCompressionLine, "300"}}));
    start();
    EXPECT_EQ(form2().ComboBox1->currentText(), "128 kbps");
    EXPECT_EQ(form2().ComboBox5->currentText(), "AutoSelect");
    EXPECT_EQ(form2().ComboBox4->currentText(), "AutoSelect");
    EXPECT_EQ(form2().JvTrackBar1->value(), 20);
    form2().Button3->click();
    const QStringList lines = QString::fromUtf8(settingsBytes()).split("\r\n");
    // Saving writes the fallbacks, "11", "0", "0" and "20", not the stored values or "-1".
    EXPECT_EQ(lines[Mp3BitrateLine], "11");
    EXPECT_EQ(lines[OggNominalLine], "0");
    EXPECT_EQ(lines[OggMaximumLine], "0");
    EXPECT_EQ(lines[OggCompressionLine], "20");
}

// A start.ini beside the executable gives the defaults; the user's own file wins, and
// saving writes the user's file only.
TEST_F(SettingsStartupTest, TheFileBesideTheProgramGivesTheDefaultsAndSavingGoesToTheUsersFolder)
{
    const QString shipped = settingsFilePath(folder.path());
    // start.ini in the program folder is the shipped file, which supplies the defaults for this
    // run.
    writeLines(shipped, with({{LanguageLine, "en"}, {FormatLine, "ogg"}, {OutputFolderLine, "/shared/music"}}));
    start();
    EXPECT_EQ(form1().lang, Language::English);
    EXPECT_EQ(formats(form2()), QStringList{"ogg"});
    EXPECT_EQ(form2().Edit1->text(), "/shared/music");
    // Start-up does not copy the shipped file into the user's folder.
    EXPECT_FALSE(QFile::exists(settingsPath()));

    form2().Mp3->setChecked(true);
    form2().Button3->click();
    ASSERT_TRUE(QFile::exists(settingsPath()));
    EXPECT_TRUE(QString::fromUtf8(settingsBytes()).startsWith("en\r\n8500\r\nstereo\r\nmp3\r\n"));
    QFile shippedFile(shipped);
    ASSERT_TRUE(shippedFile.open(QIODevice::ReadOnly));
    // Saving leaves the shipped file as it was: it still names ogg.
    EXPECT_TRUE(shippedFile.readAll().startsWith("en\r\n8500\r\nstereo\r\nogg\r\n"));

    // With both files present, the user's file wins, so mp3 comes back.
    start();
    EXPECT_EQ(formats(form2()), QStringList{"Mp3"});
}

TEST_F(SettingsStartupTest, ALineBreakInTheFolderNameShiftsNoLaterLine)
{
    start();
    // A folder name with a line break is saved as an empty line, so after the restart the
    // documents folder shows. The normalise flag and the other later lines keep their places.
    form2().Edit1->setText(folder.path() + "/two\nlines");
    form2().CheckBox2->setChecked(true);
    form2().Button3->click();
    start();
    EXPECT_EQ(form2().Edit1->text(), userDocumentsFolder());
    EXPECT_EQ(form2().Edit3->text(), "99");
    EXPECT_TRUE(form2().CheckBox2->isChecked());
    EXPECT_EQ(formats(form2()), QStringList{"Wav"});
}

} // namespace
} // namespace sonbrook::test
