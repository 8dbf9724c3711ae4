// The player in the main window, offscreen, with the real engine writing what it plays
// through SDL's disk driver, so that the tests can read back what reached the device.
#include "shell/program_fixture.h"

#include "engine/render.h"
#include "midi_builder.h"
#include "player/windows/file_list_view.h"
#include "player/windows/karaoke_window.h"
#include "player/windows/mpris.h"
#include "player/windows/player_host_adapter.h"
#include "shell/controls/panel_status_bar.h"
#include "shell/windows/advanced_options.h"
#include "sounding_level.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace sonbrook::test {
namespace {

// Fixture for driving the main window. SetUp starts the program against SDL's disk driver and the
// helpers read the device file back as interleaved 16-bit stereo samples, so sound, silence and
// volume can be checked frame by frame. The songs and the device file live in `dir`.
class PlayerWindowTest : public ProgramTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first. The SDL variables are set after it and before start(), so
        // they are already in place when the program starts.
        ProgramTest::SetUp();
        // Each test process has a device file of its own.
        qputenv("SDL_AUDIODRIVER", "disk");
        // The device file lies in this fixture's temporary directory, so a run never reads samples
        // left over from another test.
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(deviceFile()));
        // The window is shown and exposed before the SoundFont is loaded, so every test begins
        // with a visible window and a usable synthesiser.
        start();
        form1().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form1()));
        form1().loadsf2(kRealFont);
    }

    // The path is only built here, and the file need not exist yet. deviceFrames and deviceSamples
    // treat a missing file as empty.
    QString deviceFile() const { return QString::fromStdString(dir.file("device.raw")); }

    // A song of one note (960 ticks a second), with the given program.
    QString song(const std::string& name, double seconds, int program = 0)
    {
        // The length in ticks is seconds × 960, truncated by the cast. For example, 0.6 s gives
        // 576 ticks and 0.3 s gives 288.
        MidiBuilder b;
        b.track().program(0, program).note(0, 60, 110, uint32_t(seconds * 960));
        return save(b, name);
    }
    QString save(const MidiBuilder& b, const std::string& name)
    {
        // Returns the path that MidiBuilder::save reports, so the list receives exactly the file
        // that was written.
        return QString::fromStdString(b.save(dir.file(name)));
    }

    // The row count is compared with the number of paths, so this expects an empty list beforehand
    // and one row per path. A fatal assertion here ends only this helper, not the calling test.
    void add(const QStringList& paths)
    {
        for (const QString& path : paths)
            form1().addmidistring(path);
        ASSERT_EQ(list().rowCount(), paths.size());
    }

    FileListView& list() { return *form1().ListView1; }
    void select(int row)
    {
        // Clearing first leaves exactly one selected row, which selected() below then reports as a
        // one-element vector.
        list().clearSelection();
        list().selectionModel()->select(list().model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Rows are sorted so comparisons such as `std::vector<int>{1}` do not depend on the order of
    // the selection model.
    std::vector<int> selected()
    {
        std::vector<int> rows;
        for (const QModelIndex& i : list().selectionModel()->selectedRows())
            rows.push_back(i.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    HSTREAM playstream() { return player().stream(); }
    Player& player() { return form1().playerHost->player; }
    // Only the stopped state counts as not playing. A paused or stalled channel still counts as
    // playing here.
    bool playing() { return BASS_ChannelIsActive(playstream()) != BASS_ACTIVE_STOPPED; }
    double position()
    {
        // Converts the byte position with the stream's own format. At 44100 Hz, 16-bit stereo,
        // 176400 bytes gives 1.0 s (see the `3 * 44100 * 4` check further down).
        return BASS_ChannelBytes2Seconds(playstream(), BASS_ChannelGetPosition(playstream(), BASS_POS_BYTE));
    }
    // The tests take a visible Play button to mean the player is idle or paused. It is hidden
    // while a file plays.
    bool playShown() { return form1().JvSpeedButton8->isVisible(); }
    // Panel 2 carries the player's state text and the saturation reports. Panel 1 carries the
    // percentage shown after a saturation test.
    QString panel(int i) { return form1().StatusBar1->panelText(i); }

    static bool waitFor(const std::function<bool()>& done, int milliseconds = 5000)
    {
        // qWaitFor keeps processing events while it polls, so the window's timers go on running.
        // It returns false once the time (5 s by default) runs out.
        return QTest::qWaitFor(done, milliseconds);
    }

    // Stereo frames the device has received so far.
    qint64 deviceFrames() { return QFileInfo(deviceFile()).size() / 4; }
    // Waits until the device has received `frames` stereo frames.
    bool deviceReceived(qint64 frames)
    {
        // Fails if the 5 s default wait ends before the device file reaches that size.
        return waitFor([&] { return deviceFrames() >= frames; });
    }
    // Waits until the device has received sound (a sample above kSoundingPeak), then `frames` more frames.
    bool soundFor(qint64 frames)
    {
        // `start` survives between polls. The file is scanned for a loud sample only until one is
        // found, and after that only its size is compared.
        qint64 start = -1;
        return waitFor([&] {
            if (start < 0) {
                const std::vector<int16_t> heard = deviceSamples();
                const auto loud =
                    std::find_if(heard.begin(), heard.end(), [](int16_t v) { return std::abs(v) > kSoundingPeak; });
                if (loud != heard.end())
                    start = (loud - heard.begin()) / 2;
            }
            return start >= 0 && deviceFrames() >= start + frames;
        });
    }
    std::vector<int16_t> deviceSamples()
    {
        QFile file(deviceFile());
        // An unreadable or missing file yields no samples rather than an error.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        // Integer division drops a trailing odd byte, so only whole 16-bit samples are copied, in
        // the machine's byte order.
        std::vector<int16_t> samples(size_t(bytes.size() / 2));
        memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        return samples;
    }
    static int peakOf(const std::vector<int16_t>& samples, qint64 fromFrame, qint64 toFrame)
    {
        int peak = 0;
        // Frames become sample indices by doubling, so both channels count toward the peak. Frames
        // 10 to 12 read indices 20 to 23. The range is cut at the end of the samples, and an empty
        // or out-of-range window gives 0.
        for (qint64 i = 2 * fromFrame; i < 2 * toFrame && i < qint64(samples.size()); ++i)
            peak = std::max(peak, std::abs(int(samples[size_t(i)])));
        return peak;
    }

    // Holds the songs, the converted output and the device file, and outlives every helper call in
    // a test.
    TempDir dir;
};

TEST_F(PlayerWindowTest, AFilePlaysToItsEndThenTheNextRowStartsThenThePlayerGoesIdle)
{
    // Two 0.6 s songs: both are short enough to end within the 5 s waits.
    add({song("a.mid", 0.6), song("b.mid", 0.6)});
    form1().JvSpeedButton8->click();
    EXPECT_TRUE(playing()); // at once, not at the first timer tick
    EXPECT_FALSE(playShown());
    EXPECT_EQ(selected(), std::vector<int>{0});
    EXPECT_EQ(panel(2), "Lecture du fichier midi");
    EXPECT_EQ(form1().RxSlider2->maximum(), 500); // under a second leaves the control's maximum
    const HSTREAM first = playstream();
    // A new stream handle that plays shows the second row has started, not the first row
    // restarted.
    ASSERT_TRUE(waitFor([&] { return playstream() != first && playing(); }));
    EXPECT_EQ(selected(), std::vector<int>{1});
    ASSERT_TRUE(waitFor([&] { return playShown(); }));
    // Once the list is done, Timer2 must be stopped as well as the stream.
    EXPECT_FALSE(form1().Timer2->isActive());
    EXPECT_FALSE(playing());
}

// The tests run with a session bus address that leads nowhere.
TEST_F(PlayerWindowTest, WithoutASessionBusTheProgramPlaysAsUsual)
{
    // Mpris is looked up as a child of the main window, so it exists even though registration
    // failed.
    const Mpris* mpris = form1().findChild<Mpris*>();
    ASSERT_NE(mpris, nullptr);
    EXPECT_FALSE(mpris->isRegistered());
    add({song("a.mid", 1)});
    form1().JvSpeedButton8->click();
    EXPECT_TRUE(playing());
}

TEST_F(PlayerWindowTest, RejouerStartsTheListAgainAtTheTop)
{
    // a.mid lasts 2 s and b.mid 0.6 s. Playback starts on the short row 1 so the return to row 0
    // comes quickly.
    add({song("a.mid", 2), song("b.mid", 0.6)});
    form2().CheckBox3->setChecked(true);
    select(1);
    form1().Lire1->trigger();
    EXPECT_EQ(selected(), std::vector<int>{1});
    ASSERT_TRUE(waitFor([&] { return selected() == std::vector<int>{0} && playing(); }));
    // A position under 1 s shows row 0 started again from its beginning. Its 2 s length then sets
    // the slider's maximum to 2.
    EXPECT_LT(position(), 1.0);
    EXPECT_EQ(form1().RxSlider2->maximum(), 2);
}

TEST_F(PlayerWindowTest, PauseAndResumeKeepThePosition)
{
    add({song("a.mid", 5)});
    form1().JvSpeedButton8->click();
    // Pausing only after 0.3 s makes sure the kept position is not the start.
    ASSERT_TRUE(waitFor([&] { return position() > 0.3; }));
    form1().JvSpeedButton9->click();
    EXPECT_TRUE(playShown());
    const double at = position();
    EXPECT_GT(at, 0.3);
    QTest::qWait(600); // the timers would advance or restart a stream that still ran
    EXPECT_EQ(position(), at);
    form1().JvSpeedButton8->click();
    EXPECT_FALSE(playShown());
    // The position must pass `at`, so a restart from zero fails. It must stay under `at + 0.5`, so
    // a jump ahead fails too.
    ASSERT_TRUE(waitFor([&] { return position() > at; }));
    EXPECT_LT(position(), at + 0.5);
}

// Choosing a SoundFont and converting a file end playback through the player: from a file
// paused or playing, the next press of Play plays.
TEST_F(PlayerWindowTest, AfterASoundFontChangeOrAConversionPlayPlays)
{
    // Two interruptions, each tried paused and playing, make four rounds. Each round ends with
    // Stop (JvSpeedButton1), so the next one starts from the first row.
    add({song("a.mid", 5)});
    const QString converted = QString::fromStdString(dir.file("out"));
    const std::pair<const char*, std::function<void()>> interruptions[] = {
        {"SoundFont", [&] { form1().loadsf2(kRealFont); }},
        {"conversion", [&] { form1().singleconv2(list().item(0, 2)->text(), converted); }},
    };
    for (const auto& [what, interrupt] : interruptions) {
        for (const bool pause : {true, false}) {
            SCOPED_TRACE(std::string(what) + (pause ? ", paused" : ", playing"));
            form1().JvSpeedButton8->click();
            ASSERT_TRUE(playing());
            if (pause)
                form1().JvSpeedButton9->click();
            const HSTREAM before = playstream();
            interrupt();
            // The handle taken before the interruption must have stopped, whatever stream the
            // player holds now.
            EXPECT_EQ(BASS_ChannelIsActive(before), BASS_ACTIVE_STOPPED);
            EXPECT_TRUE(playShown());
            EXPECT_NE(panel(2), "Lecture du fichier midi");
            form1().JvSpeedButton8->click();
            EXPECT_TRUE(playing());
            EXPECT_EQ(BASS_ChannelIsActive(playstream()), BASS_ACTIVE_PLAYING);
            EXPECT_FALSE(playShown());
            EXPECT_EQ(panel(2), "Lecture du fichier midi");
            form1().JvSpeedButton1->click();
        }
    }
    // None of the four rounds may raise a message to the user.
    EXPECT_TRUE(messages.empty());
}

TEST_F(PlayerWindowTest, TheStatusFollowsThePlayer)
{
    add({song("a.mid", 5)});
    form1().JvSpeedButton8->click();
    EXPECT_EQ(panel(2), "Lecture du fichier midi");
    form1().JvSpeedButton9->click();
    EXPECT_EQ(panel(2), "En pause");
    form1().JvSpeedButton8->click();
    EXPECT_EQ(panel(2), "Lecture du fichier midi");
    form1().JvSpeedButton1->click();
    // Stop clears the state text rather than showing a stopped state.
    EXPECT_EQ(panel(2), "");
    form1().lang2en();
    form1().JvSpeedButton8->click();
    EXPECT_EQ(panel(2), "Read the midi file");
    form1().JvSpeedButton9->click();
    EXPECT_EQ(panel(2), "Paused");
    form1().lang2fr();
    // After switching language, the paused state is written again in French without any new press.
    EXPECT_EQ(panel(2), "En pause") << "the state said again in the new language";
}

TEST_F(PlayerWindowTest, TheTimeShowsBesideThePositionAndAClickMovesThePositionThere)
{
    // A 10 s song makes the slider count whole seconds, from 0 to 10.
    add({song("a.mid", 10)});
    form1().JvSpeedButton8->click();
    EXPECT_EQ(form1().totalLabel->text(), "0:10");
    EXPECT_EQ(form1().elapsedLabel->text(), "0:00");
    QSlider& bar = *form1().RxSlider2;
    ASSERT_EQ(bar.maximum(), 10);
    // A click at three quarters of the bar, not a step of a page toward it.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(bar.width() * 3 / 4, bar.height() / 2));
    // A click at three quarters is 7.5 s, and one second is allowed either side.
    EXPECT_GE(bar.value(), 6);
    EXPECT_LE(bar.value(), 8);
    EXPECT_NEAR(position(), bar.value(), 0.1);
    const int clicked = bar.value();
    EXPECT_EQ(form1().elapsedLabel->text(), clockText(clicked));
    // The time goes on with the playing.
    ASSERT_TRUE(waitFor([&] { return form1().elapsedLabel->text() == clockText(clicked + 1); }, 3000));
    form1().JvSpeedButton1->click();
    EXPECT_EQ(form1().elapsedLabel->text(), "0:00");
    EXPECT_EQ(form1().totalLabel->text(), "0:00");
}

TEST_F(PlayerWindowTest, PreviousAndNextFromTheButtonsAndTheMenu)
{
    // Three 5 s songs, long enough that none ends during the steps.
    add({song("a.mid", 5), song("b.mid", 5), song("c.mid", 5)});
    form1().JvSpeedButton8->click();
    // The four steps go 0→1→2→1→0, mixing buttons and menu actions, so each way of moving is
    // checked once.
    const std::pair<std::function<void()>, int> steps[] = {
        {[&] { form1().nextButton->click(); }, 1},
        {[&] { form1().nextAction->trigger(); }, 2},
        {[&] { form1().previousButton->click(); }, 1},
        {[&] { form1().previousAction->trigger(); }, 0},
    };
    for (const auto& [step, row] : steps) {
        step();
        EXPECT_EQ(selected(), std::vector<int>{row});
        // Column 2 of the list holds the file path, and the player must report that same path.
        EXPECT_EQ(player().playingFile(), list().item(row, 2)->text());
        EXPECT_TRUE(playing());
    }
}

// Keyboard: Space plays and pauses from the player's controls; Tab leaves the list and
// reaches every control.
TEST_F(PlayerWindowTest, SpacePlaysAndPausesAndTabReachesEveryControl)
{
    // Two rows, so the keys act on a list that has something to play.
    add({song("a.mid", 5), song("b.mid", 5)});
    form1().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form1()));
    // Space is sent to the Stop button and to RxSlider3, so play and pause must work from more
    // than one focused control. Each round ends with Stop, so the next starts idle.
    for (QWidget* focused : {static_cast<QWidget*>(form1().JvSpeedButton1), static_cast<QWidget*>(form1().RxSlider3)}) {
        SCOPED_TRACE(focused->objectName().toStdString());
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Space);
        EXPECT_EQ(player().state(), PlayerState::Playing);
        QTest::keyClick(focused, Qt::Key_Space);
        EXPECT_EQ(player().state(), PlayerState::Paused);
        form1().JvSpeedButton1->click();
    }

    list().setFocus();
    list().setCurrentCell(0, 0);
    // The first Tab must move focus out of the list rather than between its cells.
    QTest::keyClick(&list(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), &list());
    std::set<QWidget*> reached;
    // Forty presses bound the walk around the focus chain, and every control below must be met
    // within them.
    for (int i = 0; i < 40; ++i) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget* control :
         std::initializer_list<QWidget*>{form1().previousButton, form1().JvSpeedButton8, form1().JvSpeedButton1,
                                         form1().nextButton, form1().RxSlider2, form1().RxSlider3, &list()})
        EXPECT_TRUE(reached.count(control)) << control->objectName().toStdString();
}

TEST_F(PlayerWindowTest, ASeekLandsOnItsSecondAndEmptiesTheLyrics)
{
    // At 960 ticks a second, the lyrics fall at 0, 2 and 3 s, inside a five-second note.
    MidiBuilder b;
    b.track().at(0).lyric("\\One").at(1920).lyric("/two").at(2880).lyric("/three");
    b.track().note(0, 60, 100, 4800); // five seconds
    add({save(b, "words.mid")});
    form1().JvSpeedButton8->click();
    ASSERT_TRUE(waitFor([&] { return form1().memo1->toPlainText() == "One"; }));
    form1().RxSlider2->setValue(3); // as the user's drag would
    EXPECT_EQ(form1().memo1->toPlainText(), "");
    // Three seconds is exactly 3 × 44100 × 4 bytes for 16-bit stereo at 44100 Hz.
    EXPECT_EQ(BASS_ChannelGetPosition(playstream(), BASS_POS_BYTE), QWORD(3 * 44100 * 4));
    // The lyric at two seconds was passed over; the next one composes onto the empty text.
    ASSERT_TRUE(waitFor([&] { return !form1().memo1->toPlainText().isEmpty(); }));
    EXPECT_EQ(form1().memo1->toPlainText(), "three");
    // The periodic display never seeks, however long it runs.
    QTest::qWait(600);
    EXPECT_GE(form1().RxSlider2->value(), 3);
    // The tooltip reads minutes then seconds, "0' 3" at three seconds, and follows the slider as
    // it advances.
    EXPECT_EQ(form1().RxSlider2->toolTip(), "0' " + QString::number(form1().RxSlider2->value()));
    EXPECT_EQ(form1().memo1->toPlainText(), "three");
}

TEST_F(PlayerWindowTest, AKaraokeFileShowsItsLinesInOrderAndTheEndEmptiesTheBox)
{
    MidiBuilder b;
    // The text events mark the file as karaoke and give its title, which shows as "Chanson" in the
    // expected list.
    b.track().text("@KMIDI KARAOKE FILE").text("@TChanson");
    MidiTrack& words = b.track();
    uint32_t tick = 0;
    for (int round = 0; round < 3; ++round)
        for (const char* word : {"\\Au", " clair", "/de la", " lune", "/mon ami", " Pierrot", "/pr\xEAte-moi"})
            words.at(tick += 40).text(word);
    b.track().note(0, 60, 90, tick + 96);
    add({save(b, "song.kar")});
    form2().CheckBox1->setChecked(true); // "Karaoke" shows the box
    EXPECT_TRUE(form1().memo1->isVisible());
    QStringList shown;
    QObject watching; // the connection ends with the test, before the window closes
    QObject::connect(form1().memo1, &QPlainTextEdit::textChanged, &watching,
                     [&] { shown.append(form1().memo1->toPlainText()); });
    form1().JvSpeedButton8->click();
    ASSERT_TRUE(waitFor([&] { return !playing(); }));
    // More than two texts are required, so the empty text seen before the first lyric cannot end
    // the wait.
    ASSERT_TRUE(waitFor([&] { return form1().memo1->toPlainText().isEmpty() && shown.size() > 2; }));
    // The three rounds repeat the same texts, so duplicates collapse to one pass. The last entry
    // shows the box keeping only the last three lines.
    shown.removeDuplicates();
    EXPECT_EQ(shown, QStringList({"", "Chanson", "Au", "Au clair", "Au clair\nde la", "Au clair\nde la lune",
                                  "Au clair\nde la lune\nmon ami", "Au clair\nde la lune\nmon ami Pierrot",
                                  "de la lune\nmon ami Pierrot\nprête-moi"}));
}

// Lines long enough to wrap in the small box: its last line and the one before stay in view.
TEST_F(PlayerWindowTest, TheBoxKeepsTheLineBeingSungAndTheOneBeforeInView)
{
    // CheckBox1 makes the lyric box visible, as in the karaoke test above.
    form2().CheckBox1->setChecked(true);
    QPlainTextEdit& box = *form1().memo1;
    const QStringList texts = {"Twinkle, twinkle, little star, how I wonder what you are\r\nUp above the world so "
                               "high, like a diamond in the sky\r\nWhen the blazing sun is gone",
                               "Up above the world so high, like a diamond in the sky\r\nWhen the blazing sun is "
                               "gone\r\n"};
    for (const QString& text : texts) {
        // setLyrics is called directly, and processEvents lets the box lay out and scroll before
        // it is measured.
        form1().playerHost->setLyrics(text);
        QCoreApplication::processEvents();
        const QStringList lines = box.toPlainText().split('\n');
        const QTextBlock last = box.document()->findBlockByNumber(int(lines.size()) - 1);
        // The second text ends with a line break, which leaves an empty last block. The line being
        // sung is then the block before it.
        const int sung = lines.last().isEmpty() ? last.blockNumber() - 1 : last.blockNumber(); // a begun line or not
        // Both the sung line and the one before must start at or below the viewport's top and end
        // within its height.
        for (int block : {sung - 1, sung}) {
            QTextCursor cursor(box.document()->findBlockByNumber(block));
            EXPECT_GE(box.cursorRect(cursor).top(), 0) << "line " << block << " of " << text.toStdString();
            cursor.movePosition(QTextCursor::EndOfBlock);
            EXPECT_LE(box.cursorRect(cursor).bottom(), box.viewport()->height())
                << "line " << block << " of " << text.toStdString();
        }
    }
}

TEST_F(PlayerWindowTest, TheKaraokeViewGoesFullScreenWithF11AndItsWordsGrowWithTheWindow)
{
    MidiBuilder b;
    // The first two lyrics form one line, and "/" starts the next, so "little star" is the line
    // after.
    b.track().at(0).lyric("\\Twinkle ").at(960).lyric("twinkle").at(1920).lyric("/little star");
    b.track().note(0, 60, 100, 4800);
    add({save(b, "words.mid")});
    KaraokeWindow& view = *form1().playerHost->karaoke;
    // JvSpeedButton11 opens the karaoke view before playback, so the view receives the first lyric
    // at 0 s.
    form1().JvSpeedButton11->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    form1().JvSpeedButton8->click();
    ASSERT_TRUE(waitFor([&] { return view.sungPart() == "Twinkle "; }));
    EXPECT_EQ(view.currentLine(), "Twinkle twinkle");
    EXPECT_EQ(view.nextLine(), "little star");

    auto* line = view.findChild<QLabel*>("KaraokeLine");
    view.resize(640, 360);
    QCoreApplication::processEvents();
    const int small = line->font().pixelSize();
    view.resize(1280, 720);
    QCoreApplication::processEvents();
    // Doubling the window must grow the font by more than half, and the current line must still
    // fit the label's width.
    EXPECT_GT(line->font().pixelSize(), small * 3 / 2);
    EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(view.currentLine()), line->width());

    QTest::keyClick(&view, Qt::Key_F11);
    EXPECT_TRUE(view.isFullScreen());
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.isFullScreen());
    EXPECT_TRUE(view.isVisible());
    // Escape first leaves full screen; only a second Escape closes the view.
    QTest::keyClick(&view, Qt::Key_Escape); // not full screen: closes the view
    EXPECT_FALSE(view.isVisible());
}

TEST_F(PlayerWindowTest, ALoopNeverAdvancesUntilADoubleClickStartsAnotherRow)
{
    // The 0.3 s row loops, and the 3 s row is the one the double-click starts.
    add({song("a.mid", 0.3), song("b.mid", 3)});
    select(0);
    form1().Lireenboucle1->trigger();
    const HSTREAM looping = playstream();
    EXPECT_FALSE(playShown());
    QTest::qWait(1600); // watched for five turns of the file, three ticks of the sequencer
    // The same handle after 1.6 s shows the loop restarts inside one stream instead of opening new
    // ones.
    EXPECT_EQ(playstream(), looping);
    EXPECT_TRUE(playing());
    EXPECT_EQ(selected(), std::vector<int>{0});
    EXPECT_TRUE(form1().Timer2->isActive());

    // The centre of row 1, column 1 is clicked once and then double-clicked, as a user would.
    // Exactly one doubleClicked signal must result.
    const QPoint row1 = list().visualRect(list().model()->index(1, 1)).center();
    QSignalSpy doubleClicks(&list(), &QAbstractItemView::doubleClicked);
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, row1);
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, row1);
    EXPECT_EQ(doubleClicks.size(), 1);
    EXPECT_EQ(BASS_ChannelIsActive(looping), BASS_ACTIVE_STOPPED);
    EXPECT_TRUE(playing());
    EXPECT_EQ(selected(), std::vector<int>{1});
}

TEST_F(PlayerWindowTest, TheOutputVolumeReachesTheDeviceAtOnce)
{
    // Program 19 is passed to song() for a held note, whose steady level makes silence easy to
    // see.
    add({song("organ.mid", 4, 19)}); // a held organ chord: steady sound
    form1().JvSpeedButton8->click();
    // 22050 frames is half a second at 44100 Hz of sound reaching the device.
    ASSERT_TRUE(soundFor(22050));
    form1().RxSlider3->setValue(0);
    const qint64 changedAt = deviceFrames();
    EXPECT_EQ(form1().Label2->text(), "0");
    // A further half second at volume 0, then 17640 frames (0.4 s) after restoring it.
    ASSERT_TRUE(deviceReceived(changedAt + 22050));
    form1().RxSlider3->setValue(100);
    const qint64 restoredAt = deviceFrames();
    ASSERT_TRUE(deviceReceived(restoredAt + 17640));
    const std::vector<int16_t> heard = deviceSamples();
    // The samples read must reach past the restore point, or the windows below would be empty.
    ASSERT_GT(qint64(heard.size() / 2), restoredAt);
    // Loud before, silent from two device buffers after the change on, loud again after.
    EXPECT_GT(peakOf(heard, changedAt - 11025, changedAt), kSoundingPeak);
    EXPECT_EQ(peakOf(heard, changedAt + 2048, restoredAt), 0);
    EXPECT_GT(peakOf(heard, restoredAt + 2048, restoredAt + 6000), kSoundingPeak);

    form1().RxSlider3->setValue(40);
    // A double-click on Label1 resets the output volume from 40 to 100.
    QTest::mouseDClick(form1().Label1, Qt::LeftButton);
    EXPECT_EQ(form1().RxSlider3->value(), 100);
}

TEST_F(PlayerWindowTest, TheSynthesiserVolumeReachesThePlayingStream)
{
    add({song("organ.mid", 4, 19)});
    form1().JvSpeedButton8->click();
    ASSERT_TRUE(soundFor(22050));
    form1().RxSlider1->setValue(0);
    EXPECT_EQ(form1().Label2->text(), "0");
    EXPECT_EQ(form1().RxSlider1->toolTip(), "0");
    const qint64 changedAt = deviceFrames();
    // 30870 frames is 0.7 s after the change.
    ASSERT_TRUE(deviceReceived(changedAt + 30870)); // 0.7 s
    const std::vector<int16_t> heard = deviceSamples();
    const int before = peakOf(heard, changedAt - 11025, changedAt);
    EXPECT_GT(before, kSoundingPeak);
    // The voices fall silent; only the last of the reverberation remains a quarter second later.
    EXPECT_LT(peakOf(heard, changedAt + 11025, qint64(heard.size() / 2)), before / 20);
    form1().RxSlider1->setValue(13000);
    // 13000 shows as 20, the slider value divided by 650 as in the automatic-level test.
    EXPECT_EQ(form1().Label2->text(), "20");
}

QString clipping(const TempDir& dir, double seconds)
{
    // Each call writes clip.mid in the same directory, so a later call replaces the earlier file.
    return QString::fromStdString(clippingSong(ticksAt(seconds)).save(dir.file("clip.mid")));
}

TEST_F(PlayerWindowTest, TheHiddenSaturationTestReportsEachChannelAndStopsTheList)
{
    // Both commands are hidden by default, and the tests make them visible before use.
    EXPECT_FALSE(form1().estersaturation1->isVisible());
    EXPECT_FALSE(form1().Autoset1->isVisible());
    form1().estersaturation1->setVisible(true);
    add({clipping(dir, 1.5), song("b.mid", 2)});
    form1().RxSlider1->setValue(16383);
    form1().JvSpeedButton8->click(); // the list plays
    list().clearSelection();
    // With no row selected the command does nothing, and the list keeps playing.
    form1().estersaturation1->trigger(); // no row selected: nothing
    EXPECT_TRUE(playing());
    select(0);
    form1().estersaturation1->trigger();
    const QStringList parts = panel(2).split(", ");
    ASSERT_EQ(parts.size(), 2) << panel(2).toStdString();
    EXPECT_TRUE(parts[0].startsWith("L max saturation "));
    EXPECT_TRUE(parts[1].startsWith("R max saturation "));
    // `mid(17)` skips the 17 characters of "L max saturation " (and its "R" twin) to read the
    // number.
    EXPECT_GE(parts[0].mid(17).toInt(), 97);
    EXPECT_GE(parts[1].mid(17).toInt(), 97);
    EXPECT_EQ(panel(1), "100 %");
    EXPECT_TRUE(form1().RxSlider2->isVisible());
    // The list that was playing does not go on.
    ASSERT_TRUE(waitFor([&] { return playShown(); }));
    EXPECT_FALSE(playing());
}

TEST_F(PlayerWindowTest, TheHiddenAutomaticLevelLowersTheSynthesiserVolumeOfAFileMadeToClip)
{
    form1().Autoset1->setVisible(true);
    add({clipping(dir, 2)});
    form1().RxSlider1->setValue(16383);
    // Edit3 on form2 holds the target level read by the command.
    form2().Edit3->setText("90");
    select(0);
    form1().Autoset1->trigger();
    const int lowered = form1().RxSlider1->value();
    EXPECT_LT(lowered, 16383);
    // Label2 shows the value divided by 650, truncated, and the tooltip shows the raw value.
    EXPECT_EQ(form1().Label2->text(), QString::number(lowered / 650));
    EXPECT_EQ(form1().RxSlider1->toolTip(), QString::number(lowered));
    // A target that is not a number does nothing.
    form2().Edit3->setText("ninety");
    form1().Autoset1->trigger();
    EXPECT_EQ(form1().RxSlider1->value(), lowered);
}

TEST_F(PlayerWindowTest, TheLevelCommandsReportAFileThatCannotBeOpened)
{
    add({song("a.mid", 1)});
    // Removing the file after adding it leaves a row whose path cannot be opened.
    QFile::remove(list().item(0, 2)->text());
    select(0);
    form1().estersaturation1->trigger();
    // Both channels report zero, and exactly one message names the path in French.
    EXPECT_EQ(panel(2), "L max saturation 0, R max saturation 0");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Impossible d'utiliser le fichier " + list().item(0, 2)->text());
}

TEST_F(PlayerWindowTest, TheAdvancedOptionsReachThePlayer)
{
    add({song("a.mid", 4)});
    // A tempo factor of 2.0 halves the playing time, so a 4 s song gives a slider maximum of 2.
    form2().Advanced->tempo->setValue(2.0);
    select(0);
    form1().Lire1->trigger();
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    EXPECT_EQ(form1().RxSlider2->maximum(), 2); // four seconds, played twice as fast
}

} // namespace
} // namespace sonbrook::test
