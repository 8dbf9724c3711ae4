// The karaoke view on a real X server (Xvfb): a .kar file plays through SDL's disk driver and
// the view follows it, line by line, to its end.
#include "shell/program_fixture.h"

#include "midi_builder.h"
#include "player/windows/file_list_view.h"
#include "player/windows/karaoke_window.h"
#include "player/windows/player_window.h"
#include "shell/windows/program_icon.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QToolButton>

namespace sonbrook::test {
namespace {

// Shaped as .kar files are: information fields, then the words as text events with "\" and "/".
QString karaokeSong(const TempDir& dir)
{
    MidiBuilder b;
    b.track().text("@KMIDI KARAOKE FILE");
    MidiTrack& words = b.track();
    words.meta(0x03, "Words").text("@LENGL").text("@TTwinkle Twinkle").text("@TTraditional");
    const char* syllables[] = {"\\Twin", "kle ",  "twin", "kle ", "lit",   "tle ", "star,", "/How ", "I ",   "won",
                               "der ",   "what ", "you ", "are.", "\\Up ", "a",    "bove ", "the ",  "world"};
    double at = 0;
    for (const char* syllable : syllables)
        words.at(ticksAt(at += 0.25)).text(syllable);
    b.track().program(0, 0).note(0, 60, 100, ticksAt(5.25));
    return QString::fromStdString(b.save(dir.file("twinkle.kar")));
}

class KaraokeOnX11 : public ProgramTest {};

QString xprop(const QWidget& window, const QString& property)
{
    QProcess run;
    run.start("xprop", {"-id", QString::number(window.winId()), property});
    run.waitForFinished(10000);
    return QString::fromUtf8(run.readAllStandardOutput());
}

// Docks and media widgets tie the window to the installed desktop entry by its class and name.
TEST_F(KaraokeOnX11, TheWindowsClassIconAndDesktopEntryAgree)
{
    useDesktopIdentity();
    start();
    form1().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form1()));
    EXPECT_TRUE(xprop(form1(), "WM_CLASS").trimmed().endsWith(", \"example.kestrune.Sonbrook\""))
        << xprop(form1(), "WM_CLASS").toStdString();
    EXPECT_TRUE(xprop(form1(), "_NET_WM_ICON").contains("Icon (32 x 32)")) << "no icon of its own";
    EXPECT_EQ(QGuiApplication::desktopFileName(), "example.kestrune.Sonbrook");
    QFile entry(SONBROOK_DESKTOP_FILE);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains("\nStartupWMClass=example.kestrune.Sonbrook\n"));
    EXPECT_TRUE(text.contains("\nIcon=example.kestrune.Sonbrook\n"));
    EXPECT_TRUE(QFileInfo(SONBROOK_DESKTOP_FILE).fileName() == "example.kestrune.Sonbrook.desktop");
}

TEST_F(KaraokeOnX11, TheViewFollowsAPlayingKarFileLineByLine)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const TempDir dir;
    const QString device = QString::fromStdString(dir.file("device.raw"));
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(device));
    start();
    TForm1& main = form1();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.loadsf2(kRealFont);
    main.addmidistring(karaokeSong(dir));
    ASSERT_EQ(main.ListView1->rowCount(), 1);

    KaraokeWindow& view = *main.player->karaoke;
    QTest::keyClick(&main, Qt::Key_K, Qt::ControlModifier); // the menu's shortcut
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.findChild<QLabel*>("KaraokeIdle")->isVisible());
    main.JvSpeedButton8->click();

    // Three moments, each lasting a line: waited for, not slept through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.sungPart().isEmpty(); }, 10000));
    EXPECT_EQ(view.currentLine(), "Twinkle twinkle little star,");
    EXPECT_EQ(view.nextLine(), "How I wonder what you are.");
    EXPECT_EQ(view.songTitle(), "Twinkle Twinkle - Traditional");
    EXPECT_TRUE(view.currentLine().startsWith(view.sungPart()));

    ASSERT_TRUE(QTest::qWaitFor([&] { return view.currentLine() == "How I wonder what you are."; }, 10000));
    EXPECT_TRUE(view.sungPart().startsWith("How ")) << view.sungPart().toStdString();
    EXPECT_EQ(view.nextLine(), "Up above the world");

    ASSERT_TRUE(QTest::qWaitFor([&] { return view.currentLine() == "Up above the world"; }, 10000));
    EXPECT_TRUE(view.sungPart().startsWith("Up ")) << view.sungPart().toStdString();
    EXPECT_EQ(view.nextLine(), "");
    // What was heard went to the device.
    EXPECT_GT(QFileInfo(device).size(), 44100 * 4);

    // The end of the song leaves the view idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<QLabel*>("KaraokeIdle")->isVisible(); }, 10000));
    EXPECT_EQ(view.currentLine(), "");
}

} // namespace
} // namespace sonbrook::test
