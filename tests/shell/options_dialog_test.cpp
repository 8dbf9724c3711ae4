/*
 * Drives the options window through the fixture's started program, clicking its radio buttons,
 * check boxes and lists as a user would. Each test then checks the layout, the rate captions, the
 * bit-rate and loudness rules, the messages raised and the conversion options the window builds.
 * SetUp starts the program and shows both windows before every test, so visibility checks mean
 * something. settle forces the pending layout before any geometry is read. Modal file dialogs are
 * answered through whileModal, which takes a callback for the modal widget and the action that
 * opens it.
 */
#include "program_fixture.h"

#include "convert/core/rendering_text.h"
#include "shell/windows/advanced_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

namespace sonbrook::test {
namespace {

class OptionsDialogTest : public ProgramTest {
protected:
    // Both windows are shown and the test waits for the options window to be exposed, because Qt
    // reports a child as visible only when every ancestor is visible too; without this every
    // isVisible check below would read false.
    void SetUp() override
    {
        ProgramTest::SetUp();
        start();
        form1().show();
        form2().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form2()));
    }

    // A choice in a list, as the user makes it.
    static void choose(QComboBox* list, const QString& text)
    {
        const int index = list->findText(text);
        // A missing entry fails the test with the text that was sought and returns from choose
        // before any index is changed.
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, and the corrections checked below follow
        // only from activated, as SettingListsByCodeRunsNoRule shows, so the user's signal is
        // emitted by hand.
        emit list->activated(index);
    }

    // Runs the layout now so that width(), height() and x() read after a format change are the new
    // ones, not those of the previous format.
    void settle() { form2().layout()->activate(); }
};

// What each format shows: its setting beside "Flac" and "Opus" (the MP3 bit rate, the FLAC
// level, the Opus bit rate), its rates, and for Ogg the wide window; always at the designed
// height, whichever format came before.
struct LayoutCase {
    const char* format;
    // The expected window width: twice the narrow width for Ogg, whose wide options group needs
    // the extra room.
    int width;
    // True only when the rate group is shown and enabled and its first button shown; for Opus the
    // group is shown but disabled, so it is false there.
    bool rates;
    bool mp3List;
    bool flacLevel;
    bool opusBitRate;
    bool oggOptions;
    // Expected x of Button3 ("Sauver"), which moves from 64 to 176 in the wide Ogg window.
    int sauverLeft;
};

TEST_F(OptionsDialogTest, EachFormatHasItsLayout)
{
    // Each format is visited after several different ones (ogg after Opus, Opus after Flac and
    // after Wav), so a control left shown or a width left over by the previous format makes a row
    // fail; ogg then Mp3, for instance, must go from 458 to 229 and Button3 from 176 back to 64.
    const LayoutCase cases[] = {
        {"ogg", 458, false, false, false, false, true, 176}, {"Mp3", 229, true, true, false, false, false, 64},
        {"Opus", 229, false, false, false, true, false, 64}, {"ogg", 458, false, false, false, false, true, 176},
        {"Flac", 229, true, false, true, false, false, 64},  {"Opus", 229, false, false, false, true, false, 64},
        {"Wav", 229, true, false, false, false, false, 64},  {"Opus", 229, false, false, false, true, false, 64},
        {"Mp3", 229, true, true, false, false, false, 64},   {"Flac", 229, true, false, true, false, false, 64},
        {"Wav", 229, true, false, false, false, false, 64},
    };
    TForm2& d = form2();
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.format);
        // The button is found by object name, so each format string must match an objectName
        // exactly; a wrong name yields null and the click crashes.
        d.findChild<QRadioButton*>(c.format)->click();
        settle();
        EXPECT_EQ(d.width(), c.width);
        // 417 is expected for every row, whichever format came before.
        EXPECT_EQ(d.height(), 417);
        EXPECT_EQ(d.GroupBox1->isVisible() && d.RadioButton4->isVisible() && d.GroupBox1->isEnabled(), c.rates);
        EXPECT_EQ(d.ComboBox1->isVisible(), c.mp3List);
        EXPECT_EQ(d.SpinEdit1->isVisible() && d.Label3->isVisible(), c.flacLevel);
        EXPECT_EQ(d.SpinEdit2->isVisible(), c.opusBitRate);
        EXPECT_EQ(d.GroupBox5->isVisible(), c.oggOptions);
        EXPECT_EQ(d.Button3->x(), c.sauverLeft);
    }
}

// Opus is made at 48000 Hz only: the rate group shows that rate, disabled, in place of the
// buttons, which keep their captions and their state for the other formats.
TEST_F(OptionsDialogTest, OpusShowsItsOnlyRateAndLeavesTheRateButtonsAlone)
{
    TForm2& d = form2();
    // 11025 is checked under WAV first, so the test can see that Opus hides the button without
    // unchecking or relabelling it.
    d.RadioButton4->click();
    d.Opus->click();
    settle();
    EXPECT_TRUE(d.GroupBox1->isVisible());
    EXPECT_FALSE(d.GroupBox1->isEnabled());
    EXPECT_TRUE(d.Label5->isVisible());
    EXPECT_EQ(d.Label5->text(), "48000");
    EXPECT_FALSE(d.RadioButton4->isVisible());
    EXPECT_TRUE(d.RadioButton4->isChecked());
    EXPECT_EQ(d.RadioButton4->text(), "11025");
    const auto options = d.conversionOptions();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->format, OutputFormat::Opus);
    // The render rate is 48000 although RadioButton4, captioned 11025, is still checked.
    EXPECT_EQ(renderRate(*options), 48000);

    d.Mp3->click(); // the rates of MP3 again, the third checked
    settle();
    EXPECT_TRUE(d.GroupBox1->isEnabled());
    EXPECT_FALSE(d.Label5->isVisible());
    // MP3 relabels the first button to 22050 and, as the next line shows, checks the third button
    // in place of the first.
    EXPECT_EQ(d.RadioButton4->text(), "22050");
    EXPECT_TRUE(d.RadioButton6->isChecked());
    // The second button is checked before Flac so that Flac's own choice of the third is visible.
    d.RadioButton5->click();
    d.Flac->click(); // FLAC takes the rates of WAV
    EXPECT_EQ(d.RadioButton4->text(), "11025");
    EXPECT_EQ(d.RadioButton5->text(), "22050");
    // Switching to Flac checked the third button again, dropping the 22050 the user had picked,
    // and the rate taken is that button's 44100.
    EXPECT_TRUE(d.RadioButton6->isChecked());
    EXPECT_EQ(d.conversionOptions()->rate, 44100);
}

// "Normaliser" brings conversions to the peak or, chosen beside it, to a loudness; without it
// there is nothing to choose, and playback keeps normalising to the peak.
TEST_F(OptionsDialogTest, TheLoudnessIsChosenBesideNormaliserAndOnlyWithIt)
{
    TForm2& d = form2();
    // With Normaliser off the loudness list is disabled, and it starts on the peak entry.
    EXPECT_FALSE(d.ComboBox2->isEnabled());
    EXPECT_EQ(d.ComboBox2->currentText(), "Crête");
    QStringList items;
    for (int i = 0; i < d.ComboBox2->count(); ++i)
        items << d.ComboBox2->itemText(i);
    EXPECT_EQ(items, QStringList({"Crête", "-14 LUFS", "-16 LUFS", "-18 LUFS", "-23 LUFS", "-24 LUFS"}));

    d.CheckBox2->click();
    EXPECT_TRUE(d.ComboBox2->isEnabled());
    auto options = d.conversionOptions();
    EXPECT_TRUE(options->normalize);
    // An empty loudness with normalize set means normalising to the peak.
    EXPECT_FALSE(options->loudness);

    choose(d.ComboBox2, "-23 LUFS");
    options = d.conversionOptions();
    EXPECT_FALSE(options->normalize); // the loudness in place of the peak
    EXPECT_EQ(options->loudness, -23.0);

    // Unchecking Normaliser turns both off even though a loudness stays selected.
    d.CheckBox2->click();
    EXPECT_FALSE(d.ComboBox2->isEnabled());
    EXPECT_EQ(d.ComboBox2->currentText(), "-23 LUFS"); // kept for the next time
    options = d.conversionOptions();
    EXPECT_FALSE(options->normalize);
    EXPECT_FALSE(options->loudness);

    // Changing the language relabels the peak entry but keeps the chosen entry selected.
    form1().lang2en();
    EXPECT_EQ(d.ComboBox2->itemText(0), "Peak");
    EXPECT_EQ(d.ComboBox2->currentText(), "-23 LUFS");
}

TEST_F(OptionsDialogTest, OpensInTheLayoutOfTheCheckedFormat)
{
    settle();
    // The window opens on WAV and, with no click at all, already has WAV's narrow layout.
    EXPECT_TRUE(form2().Wav->isChecked());
    EXPECT_EQ(form2().width(), 229);
    EXPECT_FALSE(form2().GroupBox5->isVisible());
    EXPECT_EQ(form2().Button3->x(), 64);
}

TEST_F(OptionsDialogTest, RateButtonsAreRelabelledByFormat)
{
    TForm2& d = form2();
    // The second button is checked under WAV, the default format.
    d.RadioButton5->click();
    d.ogg->click();
    EXPECT_TRUE(d.RadioButton5->isChecked()); // Ogg leaves the rate buttons alone
    d.Mp3->click();
    EXPECT_TRUE(d.GroupBox1->isVisible());
    EXPECT_EQ(d.RadioButton4->text(), "22050");
    EXPECT_EQ(d.RadioButton5->text(), "32000");
    EXPECT_EQ(d.RadioButton6->text(), "44100");
    // MP3 checks its third button (44100) whatever was checked before.
    EXPECT_TRUE(d.RadioButton6->isChecked());
    d.Wav->click();
    EXPECT_EQ(d.RadioButton4->text(), "11025");
    EXPECT_EQ(d.RadioButton5->text(), "22050");
    // Back in WAV the captions return to WAV's, and the third button stays checked.
    EXPECT_EQ(d.RadioButton6->text(), "44100");
    EXPECT_TRUE(d.RadioButton6->isChecked());
}

TEST_F(OptionsDialogTest, Mp3BitRateAboveTheLimitOfTheFirstRateIsLoweredWithAMessage)
{
    TForm2& d = form2();
    d.Mp3->click();
    // In MP3 mode the first button is 22050, where the highest bit rate allowed is 160 kbps.
    d.RadioButton4->click();
    choose(d.ComboBox1, "192 kbps");
    EXPECT_EQ(d.ComboBox1->currentText(), "160 kbps");
    EXPECT_EQ(messageTexts(), QStringList{"Max 160"});
    // The message is owned by the options window.
    EXPECT_EQ(messages[0].owner, &d);
}

TEST_F(OptionsDialogTest, Mp3BitRateBelowThirtyTwoIsRaisedWithAMessage)
{
    TForm2& d = form2();
    d.Mp3->click();
    // At the default third rate a bit rate under 32 kbps is refused with "Min 32".
    choose(d.ComboBox1, "16 kbps");
    EXPECT_EQ(d.ComboBox1->currentText(), "32 kbps");
    EXPECT_EQ(messageTexts(), QStringList{"Min 32"});
}

TEST_F(OptionsDialogTest, CheckingARateCorrectsTheBitRateSilently)
{
    TForm2& d = form2();
    d.Mp3->click();
    d.RadioButton4->click();
    // At the first rate 8 kbps passes with no message, since that rate has no such lower limit.
    choose(d.ComboBox1, "8 kbps");
    EXPECT_TRUE(messages.empty());
    // Checking the third rate raises the stored 8 kbps to 32 kbps without a message.
    d.RadioButton6->click();
    EXPECT_EQ(d.ComboBox1->currentText(), "32 kbps");

    choose(d.ComboBox1, "320 kbps");
    // Going back to the first rate lowers 320 kbps to 160 kbps, again silently.
    d.RadioButton4->click();
    EXPECT_EQ(d.ComboBox1->currentText(), "160 kbps");
    EXPECT_TRUE(messages.empty());
}

TEST_F(OptionsDialogTest, TheUpperLimitAppliesInMp3ModeOnlyTheLowerOneAlways)
{
    TForm2& d = form2();
    // The window is still in WAV, its default format.
    d.ComboBox1->setCurrentIndex(17);
    d.RadioButton4->click();
    // No upper limit applies outside MP3, so index 17 stays.
    EXPECT_EQ(d.ComboBox1->currentIndex(), 17);
    d.ComboBox1->setCurrentIndex(0);
    d.RadioButton5->click();
    // The lower limit applies in every format, so index 0 is raised to index 3 when the second
    // rate is checked.
    EXPECT_EQ(d.ComboBox1->currentIndex(), 3);
}

TEST_F(OptionsDialogTest, OggRatesStayConsistent)
{
    TForm2& d = form2();
    d.ogg->click();
    // ComboBox4 is the Ogg maximum, ComboBox5 the nominal and ComboBox6 the minimum; with the
    // nominal on AutoSelect a maximum is reset.
    choose(d.ComboBox4, "192");
    EXPECT_EQ(d.ComboBox4->currentText(), "AutoSelect"); // no nominal rate yet
    choose(d.ComboBox6, "64");
    EXPECT_EQ(d.ComboBox6->currentText(), "AutoSelect");

    // Choosing a nominal rate of 128 also sets the maximum to 128.
    choose(d.ComboBox5, "128");
    EXPECT_EQ(d.ComboBox4->currentText(), "128");
    // A minimum of 160, above the nominal 128, is reset.
    choose(d.ComboBox6, "160");
    EXPECT_EQ(d.ComboBox6->currentText(), "AutoSelect");
    // A maximum of 96, below the nominal 128, is reset.
    choose(d.ComboBox4, "96");
    EXPECT_EQ(d.ComboBox4->currentText(), "AutoSelect");
    choose(d.ComboBox6, "64");
    EXPECT_EQ(d.ComboBox6->currentText(), "AutoSelect"); // above the "AutoSelect" maximum
    // With the maximum at 192 a minimum of 64 lies below both, so both stay as chosen.
    choose(d.ComboBox4, "192");
    choose(d.ComboBox6, "64");
    EXPECT_EQ(d.ComboBox4->currentText(), "192");
    EXPECT_EQ(d.ComboBox6->currentText(), "64");
    // Every Ogg correction above is silent.
    EXPECT_TRUE(messages.empty());
}

TEST_F(OptionsDialogTest, SettingListsByCodeRunsNoRule)
{
    TForm2& d = form2();
    // setCurrentIndex emits no activated signal, so an Ogg maximum with no nominal and an MP3 bit
    // rate under 32 both stay.
    d.ComboBox4->setCurrentIndex(12);
    d.ComboBox1->setCurrentIndex(0);
    EXPECT_EQ(d.ComboBox4->currentIndex(), 12);
    EXPECT_EQ(d.ComboBox1->currentIndex(), 0);
}

TEST_F(OptionsDialogTest, TrackBarHintIsItsPosition)
{
    // The tooltip starts at the track bar's designed position, 20, and follows setValue.
    EXPECT_EQ(form2().JvTrackBar1->toolTip(), "20");
    form2().JvTrackBar1->setValue(73);
    EXPECT_EQ(form2().JvTrackBar1->toolTip(), "73");
}

TEST_F(OptionsDialogTest, KaraokeShowsTheLyricsDisplay)
{
    // The lyrics display of the main window is hidden until karaoke is turned on.
    EXPECT_FALSE(form1().memo1->isVisible());
    form2().CheckBox1->click();
    EXPECT_TRUE(form1().memo1->isVisible());
    // Turning on CheckBox3 leaves the lyrics display shown.
    form2().CheckBox3->click();
    EXPECT_TRUE(form1().memo1->isVisible());
    // Unchecking CheckBox1 hides it again even with CheckBox3 on.
    form2().CheckBox1->click();
    EXPECT_FALSE(form1().memo1->isVisible());
}

TEST_F(OptionsDialogTest, FolderChooserIsTitledByLanguageAndFillsBothFolders)
{
    QTemporaryDir chosen;
    // The chooser is opened once per language to check its title in each.
    for (const bool french : {true, false}) {
        french ? form1().lang2fr() : form1().lang2en();
        QString title;
        whileModal(
            [&](QWidget* modal) {
                title = modal->windowTitle();
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                // An ASSERT inside the lambda only leaves the lambda, so the outer checks still
                // run and fail on their own.
                ASSERT_NE(dialog, nullptr);
                dialog->setDirectory(chosen.path());
                static_cast<QDialog*>(dialog)->accept();
            },
            [&] { form2().Button1->click(); });
        EXPECT_EQ(title, french ? "Selectionner votre répertoire d'enregistrement" : "Select the record directory");
        EXPECT_EQ(form2().Edit1->text(), chosen.path());
        // The chosen folder is written into the options window and into Form4's folder field
        // alike.
        EXPECT_EQ(form4().Edit1->text(), chosen.path());
    }
}

TEST_F(OptionsDialogTest, CancellingTheFolderChooserChangesNothing)
{
    const QString before = form2().Edit1->text();
    // Rejecting the chooser must leave both folder fields as they were.
    whileModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); }, [&] { form2().Button1->click(); });
    EXPECT_EQ(form2().Edit1->text(), before);
    EXPECT_EQ(form4().Edit1->text(), before);
}

TEST_F(OptionsDialogTest, SoundFontChooserLoadsTheChosenFont)
{
    // The chooser offers only .sf2 files.
    EXPECT_EQ(form2().OpenDialog1->nameFilters(), QStringList{"*.sf2"});
    whileModal([](QWidget* modal) { typeAndAccept(modal, kRealFont); }, [&] { form2().Button2->click(); });
    EXPECT_EQ(form2().Edit2->text(), kRealFont);
    // Label1 shows the font's file name without its folder.
    EXPECT_EQ(form2().Label1->text(), "TimGM6mb.sf2");
}

TEST_F(OptionsDialogTest, ChoosingAFileThatIsNotASoundFontSaysSo)
{
    // A usable font is loaded first, so the test can check that it survives a failed choice.
    form1().loadsf2(kRealFont);
    const QString notAFont = folder.path() + "/notes.sf2";
    // The file has the .sf2 name the chooser filters on but contains plain text.
    writeLines(notAFont, {"not a SoundFont"});
    for (const bool english : {false, true}) {
        english ? form1().lang2en() : form1().lang2fr();
        whileModal([&](QWidget* modal) { typeAndAccept(modal, notAFont); }, [&] { form2().Button2->click(); });
    }
    // One message per attempt, in the language then current: French first, then English, each
    // ending with the file's path.
    EXPECT_EQ(messageTexts(), QStringList({"Ce fichier n'est pas un SoundFont utilisable :\n" + notAFont,
                                           "This file is not a usable SoundFont:\n" + notAFont}));
    EXPECT_EQ(messages[0].owner, &form2());
    // The font loaded before stays in Edit2.
    EXPECT_EQ(form2().Edit2->text(), kRealFont);
}

// "Avancé..." shows how MIDI files render; "Par défaut" puts back the designed rendering.
TEST_F(OptionsDialogTest, AvanceShowsTheRenderingOptionsAndParDefautResetsThem)
{
    form2().AdvancedButton->click();
    // Advanced is created by the click above; it is dereferenced without a check.
    AdvancedOptions& a = *form2().Advanced;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a));
    EXPECT_EQ(a.windowTitle(), "Options avancées");
    // The designed rendering gives an empty text.
    EXPECT_EQ(renderingText(form2().rendering()), "");
    a.reverb->click();
    a.polyphony->setValue(32);
    a.interpolations[0]->click();
    a.solo[2]->click();
    a.reverbLevel->setValue(0.5); // kept while the reverb is off
    EXPECT_FALSE(a.reverbLevel->isEnabled());
    // Each change shows up in the rendering text: interpolations[0] gives "none", and solo[2]
    // gives "solo=3", so channels are counted from one there.
    EXPECT_EQ(renderingText(form2().rendering()), "reverb=off reverb-level=0.5 polyphony=32 interpolation=none solo=3");
    a.defaults->click();
    // "Par défaut" empties the text again and re-enables the reverb level.
    EXPECT_EQ(renderingText(form2().rendering()), "");
    EXPECT_TRUE(a.reverbLevel->isEnabled());
    // Changing the language renames the advanced window, its button in the options window and the
    // interpolation captions.
    form1().lang2en();
    EXPECT_EQ(a.windowTitle(), "Advanced options");
    EXPECT_EQ(form2().AdvancedButton->text(), "Advanced...");
    EXPECT_EQ(a.interpolations[2]->text(), "4th order");
    a.close->click();
    EXPECT_FALSE(a.isVisible());
}

} // namespace
} // namespace sonbrook::test
