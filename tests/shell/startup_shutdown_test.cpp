/*
 * Checks start-up and shutdown of the whole program: the accepted engine version range; the
 * windows, timers and default sound font after start; the error box when no audio device opens;
 * what closing the main window releases, and that it is released once; the effect of an exception
 * escaping a guarded handler; and how activating the main window treats the options dialog. Each
 * fixture test calls start() itself, some after first changing the environment or the settings.
 */
#include "program_fixture.h"

#include "audio_decoders.h"
#include "midi_builder.h"
#include "pipeline/mp3_out.h"
#include "pipeline/wave_in.h"
#include "player/windows/file_list_view.h"
#include "player/windows/player_window.h"
#include "shell/windows/engine_version.h"

#include <QLineEdit>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <cstring>

namespace sonbrook::test {
namespace {

// The cases fix the accepted range as 0x02040000 through 0x0204FFFF. Both ends pass, the
// neighbours in the upper 16 bits fail, and 0x00000204 shows the level is read from the top bytes.
// Both loaded libraries must report a version inside the range.
TEST(EngineVersion, OnlyInterfaceLevelTwoPointFourIsAccepted)
{
    EXPECT_TRUE(isSupportedEngineVersion(0x02040000));
    EXPECT_TRUE(isSupportedEngineVersion(0x0204FFFF));
    EXPECT_FALSE(isSupportedEngineVersion(0x02030000));
    EXPECT_FALSE(isSupportedEngineVersion(0x02050001));
    EXPECT_FALSE(isSupportedEngineVersion(0x00000204));
    EXPECT_TRUE(isSupportedEngineVersion(BASS_GetVersion()));
    EXPECT_TRUE(isSupportedEngineVersion(BASS_FX_GetVersion()));
}

using StartupTest = ProgramTest;

TEST_F(StartupTest, StartsQuietlyWithTheWindowsCreatedInOrder)
{
    start();
    EXPECT_TRUE(messages.empty());
    EXPECT_NE(program->forms.Form4, nullptr);
    // The system's General MIDI font is the engine's default.
    EXPECT_NE(form1().soundfont, 0u);
    // Only Timer1 runs after start; Timer2, with the same 500 ms interval, is left for playback to
    // start.
    EXPECT_TRUE(form1().Timer1->isActive());
    EXPECT_FALSE(form1().Timer2->isActive());
    EXPECT_EQ(form1().Timer1->interval(), 500);
    EXPECT_EQ(form1().Timer2->interval(), 500);
    form1().show();
    EXPECT_EQ(form1().centralWidget()->height() + form1().statusBar()->height(), 503);
    EXPECT_EQ(form1().width(), 715);
}

TEST_F(StartupTest, TheMainWindowResizesWithTheListTakingTheRoom)
{
    start();
    form1().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form1()));
    const QSize list = form1().ListView1->size();
    form1().resize(form1().width() + 300, form1().height() + 200);
    QCoreApplication::processEvents();
    // The list takes the window's full growth of 300 by 200.
    EXPECT_EQ(form1().ListView1->width(), list.width() + 300);
    EXPECT_EQ(form1().ListView1->height(), list.height() + 200);
}

// In the language of the settings: French without any, English when they say so.
TEST_F(StartupTest, WithoutAnAudioDeviceTheErrorCodeIsShownAndTheProgramRunsOn)
{
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    // An unknown SDL driver name makes the engine's start fail with BASS_ERROR_DRIVER, whose
    // number the box shows.
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    start();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "Erreur d'initialisation du son !\n(Code d'erreur : " + QString::number(BASS_ERROR_DRIVER) + ")");
    messages.clear();
    // Destroying the first program lets start() build a new one, which reads the English settings
    // written next.
    program.reset();
    writeSettings({"en"});
    start();
    qputenv("SDL_AUDIODRIVER", driver);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Error initializing audio!\n(Error code: " + QString::number(BASS_ERROR_DRIVER) + ")");
    EXPECT_EQ(messages[0].owner, &form1());
    EXPECT_EQ(messages[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(messages[0].title.isEmpty());
    // The rest of start-up ran: the settings defaults are in place.
    EXPECT_FALSE(form2().Edit1->text().isEmpty());
}

TEST_F(StartupTest, ClosingFreesTheStreamsReleasesTheEngineAndRequestsAStop)
{
    start();
    const TempDir dir;
    MidiBuilder song;
    song.track().at(0).note(0, 60, 100, 960);
    const std::string path = song.save(dir.file("a.mid"));
    ASSERT_TRUE(form1().addmidistring(QString::fromStdString(path)));
    form1().JvSpeedButton8Click();
    const HSTREAM playing = form1().player->player.stream();
    ASSERT_EQ(BASS_ChannelIsActive(playing), BASS_ACTIVE_PLAYING);
    form1().RxSlider2->setValue(40);
    form1().Timer2->start();

    // Close must stop the refresh timer, reset the slider, and stop and forget the stream that
    // playback opened.
    form1().close();
    EXPECT_FALSE(form1().Timer2->isActive());
    EXPECT_EQ(form1().RxSlider2->value(), 0);
    EXPECT_TRUE(form1().stoprequested);
    EXPECT_EQ(BASS_ChannelIsActive(playing), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(form1().player->player.stream(), 0u);
    // The engine was released: it can be initialised again.
    EXPECT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    BASS_Free();
}

// Closing the window and then ending the program both close the main window; the engine is
// released once: an engine started again after the close stays initialised.
TEST_F(StartupTest, ShutdownRunsOnce)
{
    start();
    form1().close();
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    form1().RxSlider2->setValue(40);
    program.reset();
    // The second shutdown, caused by destroying the program, must leave alone the engine the test
    // started, so a further init fails with BASS_ERROR_ALREADY.
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    // Releases the engine this test initialised.
    BASS_Free();
}

TEST_F(StartupTest, AnErrorEscapingAHandlerStopsBothTimersAndShowsNothing)
{
    start();
    form1().Timer2->start();
    // guarded returns a wrapper around the lambda; calling the wrapper runs the lambda, and the
    // exception it throws must not escape the wrapper.
    form1().guarded([] { throw std::runtime_error("broken"); })();
    EXPECT_FALSE(form1().Timer1->isActive());
    EXPECT_FALSE(form1().Timer2->isActive());
    EXPECT_TRUE(messages.empty());
    // The next Play brings both back.
    const TempDir dir;
    MidiBuilder song(1, 480);
    song.track().note(0, 60, 90, 4 * 480);
    form1().addmidistring(QString::fromStdString(song.save(dir.file("song.mid"))));
    // Clicking the button, rather than calling its handler, goes through the same signal
    // connection that a user's click takes.
    form1().JvSpeedButton8->click();
    EXPECT_TRUE(form1().Timer1->isActive());
    EXPECT_TRUE(form1().Timer2->isActive());
}

TEST_F(StartupTest, ActivatingTheMainWindowKeepsTheOptionsDialogOnTopWithoutFocus)
{
    start();
    form1().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form1()));
    form1().Paramtres1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form2()));
    // A dialog of the main window: the window manager keeps it above that window, gives it
    // no taskbar entry, and lets other programs cover it.
    EXPECT_EQ(form2().windowType(), Qt::Dialog);
    EXPECT_EQ(form2().parentWidget(), &form1());
    EXPECT_EQ(form2().windowHandle()->transientParent(), form1().windowHandle());
    // Kept so that activation can be shown not to move or resize the dialog.
    const QRect place = form2().geometry();

    form1().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form1()));
    QCoreApplication::processEvents();
    // Activation must not pin the dialog above every window by setting the stay-on-top flag.
    EXPECT_FALSE(form2().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form2().isVisible());
    EXPECT_EQ(form2().geometry(), place);
    EXPECT_EQ(QApplication::activeWindow(), &form1());
}

TEST_F(StartupTest, ActivationWithTheOptionsDialogClosedChangesNothing)
{
    start();
    form1().show();
    form1().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form1()));
    EXPECT_FALSE(form2().isVisible());
    EXPECT_FALSE(form2().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

} // namespace
} // namespace sonbrook::test
