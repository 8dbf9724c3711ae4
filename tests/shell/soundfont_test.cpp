/*
 * Tests loading a sound font while a MIDI file plays. SetUp starts the program, adds a one-note
 * song and plays it. Each test then calls loadsf2 and checks three things: through
 * expectPlaybackStopped, that playback stopped; through the options dialog, which font is shown;
 * and through the engine's default font list, which font is in force.
 */
#include "program_fixture.h"

#include "midi_builder.h"
#include "player/windows/player_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>

namespace sonbrook::test {
namespace {

class SoundFontTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        start();
        MidiBuilder song;
        song.track().at(0).note(0, 60, 100, 960);
        songPath_ = song.save(dir_.file("song.mid"));
        // A file playing, with its lyrics shown.
        ASSERT_TRUE(form1().addmidistring(QString::fromStdString(songPath_)));
        playSong();
    }

    // Starts playback through the Play handler and records its stream. It then fills the lyrics
    // and moves the slider to 12, so that expectPlaybackStopped can see both reset to empty and 0.
    void playSong()
    {
        form1().JvSpeedButton8Click();
        played_ = player().stream();
        ASSERT_EQ(BASS_ChannelIsActive(played_), BASS_ACTIVE_PLAYING);
        form1().memo1->setPlainText("la la");
        form1().RxSlider2->setValue(12);
    }

    Player& player() { return form1().player->player; }

    void expectPlaybackStopped()
    {
        EXPECT_EQ(BASS_ChannelIsActive(played_), BASS_ACTIVE_STOPPED);
        EXPECT_EQ(player().state(), PlayerState::Stopped);
        EXPECT_EQ(form1().memo1->toPlainText(), "");
        EXPECT_EQ(form1().RxSlider2->value(), 0);
        EXPECT_TRUE(form1().stoprequested);
    }

    TempDir dir_;
    std::string songPath_;
    HSTREAM played_ = 0;
};

TEST_F(SoundFontTest, LoadingAFontMakesItTheDefaultAndReleasesThePreviousOne)
{
    const HSOUNDFONT previous = form1().soundfont;
    form1().loadsf2(kRealFont);
    expectPlaybackStopped();
    EXPECT_NE(form1().soundfont, 0u);
    EXPECT_NE(form1().soundfont, previous);
    EXPECT_EQ(form2().Edit2->text(), kRealFont);
    EXPECT_EQ(form2().Label1->text(), "TimGM6mb.sf2");
    BASS_MIDI_FONT font{};
    // Handle 0 reads the engine's default font list, which must hold exactly one entry: the handle
    // just loaded, with preset -1 and bank 0.
    ASSERT_EQ(BASS_MIDI_StreamGetFonts(0, &font, 1), 1u);
    EXPECT_EQ(font.font, form1().soundfont);
    EXPECT_EQ(font.preset, -1);
    EXPECT_EQ(font.bank, 0);
    if (previous != 0) {
        EXPECT_FALSE(BASS_MIDI_FontFree(previous)); // already released
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(SoundFontTest, AFileThatIsNotASoundFontStopsPlaybackAndChangesNothingElse)
{
    form1().loadsf2(kRealFont);
    const HSOUNDFONT before = form1().soundfont;
    playSong();
    // Cleared so that the stop check below proves the failed load itself requested the stop.
    form1().stoprequested = false;

    form1().loadsf2(QString::fromStdString(songPath_)); // a MIDI file, not a font
    expectPlaybackStopped();
    EXPECT_EQ(form1().soundfont, before);
    EXPECT_EQ(form2().Edit2->text(), kRealFont);
    EXPECT_EQ(form2().Label1->text(), "TimGM6mb.sf2");
    BASS_MIDI_FONT font{};
    ASSERT_EQ(BASS_MIDI_StreamGetFonts(0, &font, 1), 1u);
    EXPECT_EQ(font.font, before);

    form1().loadsf2(QString::fromStdString(dir_.file("missing.sf2")));
    EXPECT_EQ(form1().soundfont, before);
    EXPECT_TRUE(messages.empty());
}

} // namespace
} // namespace sonbrook::test
