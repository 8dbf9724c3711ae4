// The player's sequencer, the lyrics feed and the level analysis against the real engine on
// SDL's dummy driver, with a plain list standing in for the window.
#include "engine/volume_stage.h"
#include "lyrics/lyric_sheet.h"
#include "player/core/level_analysis.h"
#include "player/core/lyrics_feed.h"
#include "player/core/player.h"

#include "midi_builder.h"
#include "sounding_level.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace sonbrook {
namespace {

using test::clippingSong;
using test::kSoundingPeak;
using test::MidiBuilder;
using test::MidiTrack;
using test::TempDir;

// Processes events until `done` holds or the time runs out.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    // done is checked before any event is processed, so a condition that already holds returns
    // true at once.
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        // A 5 ms sleep between rounds keeps the loop from spinning at full speed while audio
        // threads work.
        QThread::msleep(5);
    }
    return true;
}

// Stands in for the window and the lyrics display: the test sets rows, selection, options and
// volumes as inputs, and reads the other fields to see what the player and the lyrics feed asked
// for.
class ListHost : public PlayerHost, public LyricsDisplay {
public:
    std::vector<QString> rows;
    std::vector<int> selection;
    bool sequencerRunning = false;
    bool playShown = true;
    int positionResets = 0;
    int positionMaximum = 500;
    bool normaliseOption = false;
    bool replayOption = false;
    int volumePercent = 100;
    // Starting synth volume; AQuietFileLeavesTheVolumeAsItWas expects it unchanged after a level
    // run.
    int synth = 8500;
    QStringList failures;
    QString status;
    QString progress;
    std::vector<PlayerState> states; // every change told, in order
    QString text;
    QStringList shownTexts; // every text the display showed, in order
    // Set once setLyrics runs on any thread other than the application's, and never reset.
    bool offThread = false;

    int rowCount() const override { return int(rows.size()); }
    std::vector<int> selectedRows() const override { return selection; }
    void deselectAll() override { selection.clear(); }
    // Rows outside the list are ignored; a row selected twice appears twice in selection.
    void selectRow(int row) override
    {
        if (row >= 0 && row < rowCount())
            selection.push_back(row);
    }
    // at() throws for a row past the end rather than reading past the vector.
    QString rowPath(int row) const override { return rows.at(size_t(row)); }
    void setSequencerRunning(bool running) override { sequencerRunning = running; }
    void startPositionDisplay() override {}
    void showPlayButton(bool shown) override { playShown = shown; }
    void resetPosition() override { ++positionResets; }
    void setPositionMaximum(int seconds) override { positionMaximum = seconds; }
    void setPositionVisible(bool) override {}
    void showProgress(const QString& text) override { progress = text; }
    void showStatus(const QString& text) override { status = text; }
    void playerChanged(PlayerState state) override { states.push_back(state); }
    void cannotOpen(const QString& path) override { failures.append(path); }
    int synthVolume() const override { return synth; }
    // Clamped to 0..65000, so the automatic level can drive it down to exactly 0 but no lower.
    void setSynthVolume(int value) override { synth = std::clamp(value, 0, 65000); }
    bool normalise() const override { return normaliseOption; }
    bool replay() const override { return replayOption; }
    int outputVolume() const override { return volumePercent; }
    BASS_MIDI_RENDER rendering() const override { return {}; }
    // French makes the player's status texts, such as "Test de saturation", French.
    Language language() const override { return Language::French; }
    void processEvents() override { QCoreApplication::processEvents(); }
    // The player's own pauses, as the window waits them.
    void wait(int milliseconds) override { QThread::msleep(unsigned(milliseconds)); }

    QString lyrics() const override { return text; }
    void setLyrics(const QString& t) override
    {
        // Records any call made off the main thread, which the karaoke test checks never happens.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offThread = true;
        text = t;
        shownTexts.append(t);
    }
};

class PlayerCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts BASS afresh on the default device and frees it in TearDown.
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
        font = BASS_MIDI_FontInit(test::kSmallFont, 0);
        ASSERT_NE(font, 0u);
        const BASS_MIDI_FONT entry{font, -1, 0};
        // Handle 0 sets the default fonts for MIDI streams created afterwards; preset -1 with bank
        // 0 maps the whole font.
        BASS_MIDI_StreamSetFonts(0, &entry, 1);
    }
    void TearDown() override
    {
        // The player's stream is released before BASS_Free, and the font is freed last.
        player.release();
        BASS_Free();
        BASS_MIDI_FontFree(font);
    }

    // A song of `ticks` at 120 beats a minute and 480 ticks a beat: 1 s per 960 ticks.
    QString song(const std::string& name, uint32_t ticks, int key = 60)
    {
        MidiBuilder b;
        b.track().program(0, 0).note(0, key, 100, ticks);
        return QString::fromStdString(b.save(dir.file(name)));
    }

    // A zero or freed stream handle reads as stopped, so this also holds after release or stop.
    bool playing() const { return BASS_ChannelIsActive(player.stream()) != BASS_ACTIVE_STOPPED; }
    // Waits for the playing file to end, then lets the sequencer tick.
    void endAndTick()
    {
        // A failed ASSERT only leaves this helper; the calling test goes on with its next line.
        ASSERT_TRUE(waitUntil([&] { return !playing(); }));
        player.tick();
    }

    TempDir dir;
    HSOUNDFONT font = 0;
    bool stoprequested = false, haltplaylist = false;
    ListHost host;
    LyricsFeed lyrics{host};
    Player player{host, {stoprequested, haltplaylist}, lyrics};
};

TEST_F(PlayerCoreTest, PlayStartsTheFirstRowAtOnceAndTheListPlaysToItsEnd)
{
    host.rows = {song("a.mid", 240), song("b.mid", 240)};
    player.play();
    // play() starts the first row itself, before the sequencer timer has ticked.
    EXPECT_TRUE(playing()); // no wait for the timer's first tick
    EXPECT_EQ(host.selection, std::vector<int>{0});
    EXPECT_FALSE(host.playShown);
    EXPECT_TRUE(host.sequencerRunning);
    const HSTREAM first = player.stream();

    // The next row is started by the tick after the end, on a new stream, and the selection moves
    // with it.
    endAndTick();
    EXPECT_TRUE(playing());
    EXPECT_NE(player.stream(), first);
    EXPECT_EQ(host.selection, std::vector<int>{1});
    EXPECT_EQ(player.playIndex(), 1);

    endAndTick(); // the last row ended, "Rejouer" is off
    EXPECT_FALSE(playing());
    EXPECT_FALSE(host.sequencerRunning);
    EXPECT_TRUE(host.playShown);
    // With "Rejouer" off the end of the list clears the selection and shows the play button again.
    EXPECT_TRUE(host.selection.empty());
}

TEST_F(PlayerCoreTest, DeselectingEveryRowWhileAFilePlaysEndsPlaybackWhenItEnds)
{
    host.rows = {song("a.mid", 240), song("b.mid", 240)};
    player.play();
    // The tick must first see the file playing, so that emptying the selection counts as a change
    // during playback.
    player.tick(); // a tick that finds it playing
    host.selection.clear();
    endAndTick();
    EXPECT_FALSE(playing());
    EXPECT_FALSE(host.sequencerRunning);
    EXPECT_TRUE(host.playShown);
}

TEST_F(PlayerCoreTest, ReplayStartsAgainAtTheTop)
{
    host.rows = {song("a.mid", 240), song("b.mid", 240)};
    host.replayOption = true;
    // Exactly one selected row makes play start at that row rather than at row 0.
    host.selection = {1};
    player.play(); // exactly one row selected: it starts there
    EXPECT_EQ(player.playIndex(), 1);
    endAndTick();
    EXPECT_TRUE(playing());
    // With replay on, the end of the last row wraps to row 0.
    EXPECT_EQ(player.playIndex(), 0);
    EXPECT_EQ(host.selection, std::vector<int>{0});
}

TEST_F(PlayerCoreTest, PlayWhilePlayingChangesNothingAndSeveralSelectedStartAtRowZero)
{
    host.rows = {song("a.mid", 1920), song("b.mid", 240), song("c.mid", 240)};
    host.selection = {1, 2};
    player.play();
    // Two or more selected rows do not choose a start: play selects row 0 alone.
    EXPECT_EQ(host.selection, std::vector<int>{0});
    const HSTREAM stream = player.stream();
    player.play();
    EXPECT_EQ(player.stream(), stream);
    // A second play while playing keeps the stream and asks for no new start.
    EXPECT_FALSE(player.startRequested());
}

TEST_F(PlayerCoreTest, PauseThenPlayResumesAtTheSamePosition)
{
    host.rows = {song("a.mid", 4800)};
    player.play();
    // Waits until some audio has been rendered, so the pause lands inside the file rather than at
    // its start.
    ASSERT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(player.stream(), BASS_POS_BYTE) > 0; }));
    player.pauseStream();
    EXPECT_TRUE(player.paused());
    EXPECT_TRUE(host.playShown);
    EXPECT_FALSE(host.sequencerRunning);
    const QWORD at = BASS_ChannelGetPosition(player.stream(), BASS_POS_BYTE);
    EXPECT_GT(at, 0u);
    QThread::msleep(200); // a paused stream stays where it is, however long
    EXPECT_EQ(BASS_ChannelGetPosition(player.stream(), BASS_POS_BYTE), at);
    const HSTREAM stream = player.stream();
    // play() after a pause resumes the same stream instead of opening the file again.
    player.play();
    EXPECT_EQ(player.stream(), stream);
    EXPECT_FALSE(player.paused());
    EXPECT_EQ(BASS_ChannelIsActive(player.stream()), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(player.stream(), BASS_POS_BYTE) > at; }));
}

TEST_F(PlayerCoreTest, PauseStopPlayStartsTheFileAnewFromItsBeginning)
{
    host.rows = {song("a.mid", 4800)};
    player.play();
    ASSERT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(player.stream(), BASS_POS_BYTE) > 0; }));
    player.pauseStream();
    player.stop();
    EXPECT_FALSE(playing());
    EXPECT_TRUE(stoprequested);
    EXPECT_TRUE(haltplaylist);
    // Both flags are cleared by play, and the position is under a second, so the file starts from
    // its beginning.
    player.play(); // the resume fails on the freed stream; the tick starts anew
    EXPECT_TRUE(playing());
    EXPECT_FALSE(stoprequested);
    EXPECT_LT(player.positionSeconds(), 1);
}

TEST_F(PlayerCoreTest, LoopNeverAdvances)
{
    host.rows = {song("a.mid", 240), song("b.mid", 240)};
    host.selection = {0};
    player.loop();
    const HSTREAM stream = player.stream();
    // 240 ticks last 0.25 s, so eight 125 ms rounds cover four full turns with a tick after each
    // half turn.
    for (int i = 0; i < 8; ++i) { // a second: four turns of the quarter-second file, the time watched
        QThread::msleep(125);
        player.tick();
    }
    EXPECT_EQ(player.stream(), stream);
    EXPECT_TRUE(playing());
    EXPECT_EQ(host.selection, std::vector<int>{0});
    EXPECT_FALSE(host.playShown);
}

TEST_F(PlayerCoreTest, DoubleClickStopsAndPlaysTheClickedRowThenTheRowsBelow)
{
    // The first file lasts 5 s, so it is still playing when the double click arrives.
    host.rows = {song("a.mid", 4800), song("b.mid", 240), song("c.mid", 240)};
    player.play();
    const HSTREAM first = player.stream();
    host.selection = {1};
    player.doubleClick();
    EXPECT_EQ(BASS_ChannelIsActive(first), BASS_ACTIVE_STOPPED);
    EXPECT_TRUE(playing());
    EXPECT_EQ(player.playIndex(), 1);
    // haltplaylist stays false, so after the clicked row the rows below it go on playing.
    EXPECT_FALSE(haltplaylist);
    endAndTick();
    EXPECT_EQ(player.playIndex(), 2);
    EXPECT_TRUE(playing());
}

TEST_F(PlayerCoreTest, NextPlaysTheFollowingRowAtOnceAndWrapsOnlyWithRejouer)
{
    host.rows = {song("a.mid", 4800), song("b.mid", 4800)};
    player.play();
    EXPECT_EQ(player.playingFile(), host.rows[0]);
    player.next();
    EXPECT_TRUE(playing());
    EXPECT_EQ(player.playIndex(), 1);
    EXPECT_EQ(host.selection, std::vector<int>{1});
    EXPECT_EQ(player.playingFile(), host.rows[1]);
    const HSTREAM last = player.stream();
    // On the last row without replay, next keeps the same stream playing.
    player.next(); // the last row, "Rejouer" off: nothing changes
    EXPECT_EQ(player.stream(), last);
    EXPECT_TRUE(playing());
    host.replayOption = true;
    player.next();
    EXPECT_EQ(player.playIndex(), 0);
    EXPECT_TRUE(playing());
}

TEST_F(PlayerCoreTest, PreviousPlaysTheRowBeforeAtOnceAndStaysOnTheFirst)
{
    host.rows = {song("a.mid", 4800), song("b.mid", 4800)};
    host.selection = {1};
    player.play();
    player.previous();
    EXPECT_TRUE(playing());
    EXPECT_EQ(player.playIndex(), 0);
    EXPECT_EQ(host.selection, std::vector<int>{0});
    const HSTREAM first = player.stream();
    player.previous(); // the first row: nothing changes
    EXPECT_EQ(player.stream(), first);
    EXPECT_TRUE(playing());
}

// What a SoundFont change or a conversion does to the player, from a file paused or playing:
// the next Play starts the file anew.
TEST_F(PlayerCoreTest, AfterAReleaseFromPausedOrPlayingTheNextPlayPlays)
{
    host.rows = {song("a.mid", 4800)};
    // The same sequence runs twice on one player, once from a paused file and once from a playing
    // one.
    for (const bool pause : {true, false}) {
        SCOPED_TRACE(pause ? "paused" : "playing");
        player.play();
        if (pause)
            player.pauseStream();
        host.states.clear();
        player.release();
        // release reports Stopped exactly once; the test raises stoprequested itself before the
        // next play.
        stoprequested = true;
        EXPECT_EQ(player.state(), PlayerState::Stopped);
        EXPECT_EQ(player.stream(), 0u);
        EXPECT_EQ(host.states, std::vector<PlayerState>{PlayerState::Stopped});
        EXPECT_TRUE(host.playShown);
        EXPECT_FALSE(host.sequencerRunning);
        player.play();
        EXPECT_TRUE(playing());
        EXPECT_EQ(player.state(), PlayerState::Playing);
        EXPECT_EQ(BASS_ChannelIsActive(player.stream()), BASS_ACTIVE_PLAYING);
        // Under a second in: the next play opened the file anew rather than resuming.
        EXPECT_LT(player.positionSeconds(), 1);
    }
}

TEST_F(PlayerCoreTest, AFileThatCannotBeOpenedIsTriedAgainFromTheStartAndPassedOverWhenAdvancing)
{
    // This path is never written, so opening it fails.
    const QString missing = dir.file("missing.mid").c_str();
    host.rows = {missing, song("b.mid", 240)};
    player.play();
    EXPECT_FALSE(playing());
    // A row that cannot be opened leaves a start requested and the sequencer running, so each tick
    // tries the same row again.
    EXPECT_TRUE(player.startRequested());
    EXPECT_TRUE(host.sequencerRunning);
    player.tick(); // tried again, still row 0
    EXPECT_EQ(player.playIndex(), 0);
    EXPECT_FALSE(playing());

    host.rows = {song("a.mid", 240), missing, song("c.mid", 240)};
    host.selection = {0};
    // Stop before the new rows, so the next play starts from row 0.
    player.stop();
    player.play();
    endAndTick(); // row 1 cannot be opened
    EXPECT_FALSE(playing());
    EXPECT_EQ(player.playIndex(), 1);
    // Once advancing has reached an unopenable row, the next tick skips it to row 2.
    player.tick(); // passed over
    EXPECT_EQ(player.playIndex(), 2);
    EXPECT_TRUE(playing());
}

TEST_F(PlayerCoreTest, AListEmptiedBetweenPlayAndTheNextTickGoesIdle)
{
    host.rows = {dir.file("missing.mid").c_str()};
    player.play();
    host.rows.clear();
    host.selection.clear();
    // The tick finds neither rows nor a selection and goes idle instead of retrying the missing
    // file.
    player.tick();
    EXPECT_FALSE(host.sequencerRunning);
    EXPECT_TRUE(host.playShown);
    player.play(); // an empty list: nothing
    EXPECT_FALSE(host.sequencerRunning);
}

TEST_F(PlayerCoreTest, NormaliseMeasuresThePeakBeforePlaying)
{
    // Key 72 for half a second (480 ticks), long and loud enough to give a peak above
    // kSoundingPeak.
    const QString path = song("a.mid", 480, 72);
    host.rows = {path};
    host.normaliseOption = true;
    player.play();
    // With normalise on, play measures first: nothing sounds while the state is Measuring.
    EXPECT_EQ(player.state(), PlayerState::Measuring);
    EXPECT_FALSE(playing());
    EXPECT_EQ(host.status, "Test de saturation");
    ASSERT_TRUE(waitUntil([&] { return player.state() == PlayerState::Playing; }));
    EXPECT_EQ(host.status, "Lecture du fichier midi");
    // The peak is measured again on a separate decoding stream, and the player's stored peak must
    // equal it exactly.
    const HSTREAM probe = BASS_MIDI_StreamCreateFile(FALSE, path.toUtf8().constData(), 0, 0, BASS_STREAM_DECODE, 0);
    const int32_t expected = getpeak(probe);
    BASS_StreamFree(probe);
    EXPECT_GT(expected, kSoundingPeak);
    EXPECT_EQ(player.levels().peaklevel.load(), expected);
    EXPECT_TRUE(playing());

    host.normaliseOption = false;
    player.stop();
    player.play();
    // Without normalise the stored peak is 32767, full scale.
    EXPECT_EQ(player.levels().peaklevel.load(), 32767);
}

// An hour of sparse notes: its measure takes far longer than the test waits for anything.
TEST_F(PlayerCoreTest, TheNormaliseMeasureLeavesTheEventLoopRunningAndStopEndsItAtOnce)
{
    MidiBuilder b;
    MidiTrack& t = b.track();
    // 720 half-second notes, one every 5 s, with keys cycling from 48 to 71.
    for (int second = 0; second < 3600; second += 5)
        t.at(test::ticksAt(second)).note(0, 48 + second % 24, 100, 480);
    host.rows = {QString::fromStdString(b.save(dir.file("hour.mid")))};
    host.normaliseOption = true;
    player.play();
    ASSERT_EQ(player.state(), PlayerState::Measuring);
    EXPECT_EQ(player.runningMeasures(), 1);

    // Events of this thread are handled while the measure runs: a timer ticks, and the
    // measure's progress reaches the status bar.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    // The progress must have moved past "0 %", which shows that progress messages reach this
    // thread while the measure runs.
    ASSERT_TRUE(waitUntil([&] { return ticks >= 5 && host.progress != "0 %" && !host.progress.isEmpty(); }));
    EXPECT_EQ(player.state(), PlayerState::Measuring);
    EXPECT_TRUE(host.progress.endsWith(" %"));

    player.stop();
    EXPECT_EQ(player.state(), PlayerState::Stopped);
    EXPECT_TRUE(host.playShown);
    // Stopping during the measure clears the status text and shows the play button again.
    EXPECT_TRUE(host.status.isEmpty());
    // The measure's threads end well before the hour could have been measured.
    EXPECT_TRUE(waitUntil([&] { return player.runningMeasures() == 0; }, 3000));
    // Lets any event still queued by the ended measure arrive before checking that nothing started
    // and that Stopped was the last state reported.
    QCoreApplication::processEvents();
    EXPECT_FALSE(playing());
    EXPECT_EQ(host.states.back(), PlayerState::Stopped);
}

TEST_F(PlayerCoreTest, ASilentFilePlayedNormalisedPlays)
{
    MidiBuilder b;
    // A single text event and no notes, so the measured peak is 0.
    b.track().at(480).text("nothing to hear");
    host.rows = {QString::fromStdString(b.save(dir.file("silent.mid")))};
    host.normaliseOption = true;
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.state() != PlayerState::Measuring; }));
    EXPECT_EQ(player.levels().peaklevel.load(), 0);
    EXPECT_TRUE(playing());
    endAndTick();
    // A peak of 0 does not keep the file from playing to its end.
    EXPECT_FALSE(host.sequencerRunning); // it played to its end
}

TEST_F(PlayerCoreTest, OutputVolumeFollowsTheControlOnlyOnceAStreamExists)
{
    // With no stream yet, the call leaves the stored output volume at 100; the first play then
    // takes the host's 80.
    player.setOutputVolume(50);
    EXPECT_EQ(player.levels().outputvolume.load(), 100);
    host.rows = {song("a.mid", 960)};
    host.volumePercent = 80;
    player.play();
    EXPECT_EQ(player.levels().outputvolume.load(), 80);
    player.setOutputVolume(20);
    EXPECT_EQ(player.levels().outputvolume.load(), 20);
}

TEST(PositionHint, MinutesApostropheBlankSeconds)
{
    // Minutes, an apostrophe, a blank and unpadded seconds: 185 s is 3 minutes 5 seconds.
    EXPECT_EQ(positionHint(185), "3' 5");
    EXPECT_EQ(positionHint(0), "0' 0");
    EXPECT_EQ(positionHint(600), "10' 0");
}

TEST(ClockText, MinutesAndTwoDigitSecondsThenHours)
{
    // Seconds always take two digits and hours appear from 3600 on, e.g. 3723 is 1:02:03; a
    // negative time reads as 0:00.
    const std::pair<int, const char*> cases[] = {{0, "0:00"},       {5, "0:05"},       {185, "3:05"}, {3599, "59:59"},
                                                 {3600, "1:00:00"}, {3723, "1:02:03"}, {-4, "0:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(clockText(seconds), text) << seconds;
}

// Lyrics.

class LyricsTest : public PlayerCoreTest {
protected:
    HSTREAM open(const MidiBuilder& b, DWORD flags = BASS_STREAM_DECODE)
    {
        // A counter gives each song its own file name (k1.mid, k2.mid and so on), so no stream
        // opens a file that a later song overwrites.
        const std::string path = b.save(dir.file("k" + std::to_string(++files) + ".mid"));
        return BASS_MIDI_StreamCreateFile(FALSE, path.c_str(), 0, 0, flags, 0);
    }
    int files = 0;
};

TEST_F(LyricsTest, LyricsFirstThenTextsOnlyWhenMoreThanTwenty)
{
    // Text events at ticks 0, 10, 20 and so on, with lyric events between them at 5, 15, and so
    // on.
    auto withTexts = [](int texts, int lyrics) {
        MidiBuilder b;
        MidiTrack& t = b.track();
        for (int i = 0; i < texts; ++i)
            t.at(uint32_t(10 * i)).text("t");
        for (int i = 0; i < lyrics; ++i)
            t.at(uint32_t(5 + 10 * i)).lyric("l");
        return b;
    };
    // A single lyric event outweighs 30 text events; without lyrics, texts count only past twenty
    // (21 does, 20 does not).
    const std::tuple<int, int, LyricSource> cases[] = {{30, 1, LyricSource::Lyrics},
                                                       {20, 0, LyricSource::None},
                                                       {21, 0, LyricSource::Texts},
                                                       {0, 0, LyricSource::None}};
    for (const auto& [texts, lyricCount, source] : cases) {
        const HSTREAM s = open(withTexts(texts, lyricCount));
        ASSERT_NE(s, 0u);
        EXPECT_EQ(lyricSource(s), source) << texts << " texts, " << lyricCount << " lyrics";
        BASS_StreamFree(s);
    }
}

TEST_F(LyricsTest, AKaraokeFileShowsItsTitleThenItsLinesInOrderOnTheUserInterfaceThreadAndEmptiesAtTheEnd)
{
    MidiBuilder b;
    // Information fields come first in a karaoke file, the first of them also its first track text.
    b.track().text("@KMIDI KARAOKE FILE").text("@TChanson");
    // The words as text events, Latin-1 encoded.
    const char* words[] = {"\\Au",     " clair",        "/de la", " lune",     "/mon ami",
                           " Pierrot", "/pr\xEAte-moi", "\\Ma",   " chandelle"};
    MidiTrack& track = b.track();
    uint32_t tick = 0;
    // Nine words over eleven rounds give 99 text events every 8 ticks, well past twenty.
    for (int round = 0; round < 11; ++round)
        for (const char* word : words)
            track.at(tick += 8).text(word);
    // The note ends 48 ticks after the last word, so the stream outlasts the words.
    b.track().note(0, 60, 90, tick + 48);
    // Played rather than decoded; the stream frees itself once it ends.
    const HSTREAM s = open(b, BASS_STREAM_AUTOFREE);
    ASSERT_NE(s, 0u);
    // Following the stream puts the title on display before any word is reached.
    lyrics.follow(s);
    EXPECT_EQ(host.text, "Chanson"); // the title field, not the information field that comes first
    host.shownTexts.clear();
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    ASSERT_TRUE(waitUntil([&] {
        // Waits for the end, an emptied display and at least one text shown after the title.
        return BASS_ChannelIsActive(s) == BASS_ACTIVE_STOPPED && host.text.isEmpty() && !host.shownTexts.isEmpty();
    }));
    EXPECT_FALSE(host.offThread);
    // Each round of the words shows, in order:
    const QStringList round = {"Au",
                               "Au clair",
                               "Au clair\r\nde la",
                               "Au clair\r\nde la lune",
                               "Au clair\r\nde la lune\r\nmon ami",
                               "Au clair\r\nde la lune\r\nmon ami Pierrot",
                               "de la lune\r\nmon ami Pierrot\r\nprête-moi",
                               "Ma",
                               "Ma chandelle"};
    // The two information fields change nothing; the end empties the display.
    QStringList expected{"Chanson", "Chanson"};
    // In each round a "\" clears the display, a "/" starts a new line, and a fourth line pushes
    // out the oldest, as the seventh word shows.
    for (int i = 0; i < 11; ++i)
        expected += round;
    // The empty text the end of the file leaves on display.
    expected += QString();
    EXPECT_EQ(host.shownTexts, expected);
}

// The songs below are shaped as real karaoke files are, one event every 0.2 s from 0.2 s on;
// they are decoded rather than played, so that each event is reached at its own time at once.

// A .kar file: the words in text events, information fields first, "\" and "/" marks.
MidiBuilder karFile()
{
    MidiBuilder b;
    // A tempo of 500000 µs per beat is 120 beats a minute.
    b.track().text("@KMIDI KARAOKE FILE").tempo(500000);
    MidiTrack& words = b.track();
    words.meta(0x03, "Words").text("@LENGL").text("@TTwinkle Twinkle").text("@TTraditional").text("@Ifor the tests");
    // 19 syllables, placed from 0.2 s to 3.8 s, under a note that lasts to 4 s.
    const char* syllables[] = {"\\Twin", "kle ",  "twin", "kle ", "lit",   "tle ", "star,", "/How ", "I ",   "won",
                               "der ",   "what ", "you ", "are.", "\\Up ", "a",    "bove ", "the ",  "world"};
    double at = 0;
    for (const char* syllable : syllables)
        words.at(test::ticksAt(at += 0.2)).text(syllable);
    b.track().program(0, 0).note(0, 60, 90, test::ticksAt(4));
    return b;
}

// Lyric events whose lines end with "\n" events of their own, after a track name and a copyright.
MidiBuilder lyricFileWithBreaks()
{
    MidiBuilder b;
    MidiTrack& t = b.track();
    t.meta(0x03, "twinkle").meta(0x02, "(c) public domain");
    const char* syllables[] = {"Twin", "kle ", "twin", "kle ", "lit",  "tle ", "star",  "\n", "How ", "I ",  "won",
                               "der",  "\n",   "Up ",  "a",    "bove", "\n",   "Like ", "a ", "dia",  "mond"};
    double at = 0;
    for (const char* syllable : syllables)
        t.at(test::ticksAt(at += 0.2)).lyric(syllable);
    // Back to tick 0 for the program and a note lasting 4.5 s, past the last syllable at 4.2 s.
    t.at(0).program(0, 0).note(0, 60, 90, test::ticksAt(4.5));
    return b;
}

// Both kinds: a few lyric events and more than twenty text events that are not the words.
MidiBuilder lyricsAndTexts()
{
    MidiBuilder b;
    MidiTrack& t = b.track();
    // 25 text events, alternating "@Inotes" and "/junk", which must not be taken for the words.
    for (int i = 0; i < 25; ++i)
        t.at(uint32_t(10 * i)).text(i % 2 ? "/junk" : "@Inotes");
    const char* syllables[] = {"Hel", "lo ", "world"};
    double at = 0;
    for (const char* syllable : syllables)
        t.at(test::ticksAt(at += 0.2)).lyric(syllable);
    t.at(0).program(0, 0).note(0, 60, 90, test::ticksAt(1));
    return b;
}

// What the display must show once a song has been decoded up to `seconds`.
struct ShownAt {
    double seconds;
    const char* box;     // the line box, lines joined by "|"
    const char* karaoke; // the karaoke view: "sung^rest / next line"
};

TEST_F(LyricsTest, RealShapesOfKaraokeAndLyricFilesShowTheirLinesAtTheirTimes)
{
    const std::tuple<const char*, MidiBuilder, std::vector<ShownAt>> songs[] = {
        {".kar with text events",
         karFile(),
         {{0.1, "Twinkle Twinkle - Traditional", "^Twinkle twinkle little star, / How I wonder what you are."},
          {0.5, "Twinkle ", "Twinkle ^twinkle little star, / How I wonder what you are."},
          {1.5, "Twinkle twinkle little star,", "Twinkle twinkle little star,^ / How I wonder what you are."},
          {1.9, "Twinkle twinkle little star,|How I ", "How I ^wonder what you are. / Up above the world"},
          {2.9, "Twinkle twinkle little star,|How I wonder what you are.",
           "How I wonder what you are.^ / Up above the world"},
          {3.5, "Up above ", "Up above ^the world / "}}},
        {"lyric events with \\n events",
         lyricFileWithBreaks(),
         {{0.1, "twinkle", "^Twinkle twinkle little star / How I wonder"},
          {0.3, "Twin", "Twin^kle twinkle little star / How I wonder"},
          {1.7, "Twinkle twinkle little star|", "Twinkle twinkle little star^ / How I wonder"},
          {2.5, "Twinkle twinkle little star|How I wonder", "How I wonder^ / Up above"},
          {3.3, "Twinkle twinkle little star|How I wonder|Up above", "Up above^ / Like a diamond"},
          {3.5, "How I wonder|Up above|", "Up above^ / Like a diamond"},
          {4.3, "How I wonder|Up above|Like a diamond", "Like a diamond^ / "}}},
        {"lyric and text events",
         lyricsAndTexts(),
         {{0.1, "", "^Hello world / "}, {0.5, "Hello ", "Hello ^world / "}, {0.7, "Hello world", "Hello world^ / "}}},
    };
    // Each song runs on the same lyrics feed, which follows the new stream from the start.
    for (const auto& [name, song, shown] : songs) {
        SCOPED_TRACE(name);
        const HSTREAM s = open(song);
        ASSERT_NE(s, 0u);
        lyrics.follow(s);
        // Builds the karaoke view from the sheet: the place after the reached event gives the line
        // and how many of its characters are sung, and the line after it follows " / ", empty
        // after the last line.
        auto karaoke = [&] {
            const LyricSheet& sheet = lyrics.sheet();
            if (sheet.isEmpty())
                return QString();
            const LyricSheet::Place place = sheet.placeAfter(lyrics.reachedEvent());
            const QString& line = sheet.lines()[size_t(place.line)].text;
            const size_t next = size_t(place.line) + 1;
            return line.left(place.sung) + "^" + line.mid(place.sung) + " / "
                   + (next < sheet.lines().size() ? sheet.lines()[next].text : QString());
        };
        // Decodes up to each time, the events reached on the way shown in turn.
        std::vector<char> block(size_t(BASS_ChannelSeconds2Bytes(s, 0.01)));
        double decoded = 0;
        for (const ShownAt& at : shown) {
            // Decodes whole blocks until the first multiple of 0.01 s at or past the wanted time.
            while (decoded < at.seconds) {
                ASSERT_GT(BASS_ChannelGetData(s, block.data(), DWORD(block.size())), 0u);
                decoded += 0.01;
            }
            // Lets any update queued for this thread reach host.text before the check.
            QCoreApplication::processEvents();
            // CR LF line breaks are written as "|" to match the table.
            EXPECT_EQ(QString(host.text).replace("\r\n", "|"), QString::fromUtf8(at.box))
                << "at " << at.seconds << " s";
            EXPECT_EQ(karaoke(), QString::fromUtf8(at.karaoke)) << "at " << at.seconds << " s";
        }
        BASS_StreamFree(s);
    }
}

// Level analysis.

TEST(LevelArithmetic, ReadingsThresholdsPercentagesAndDrops)
{
    // The low half is the left channel and the high half the right: 0x1234 is 4660 and 0x8000 is
    // 32768.
    EXPECT_EQ(levelReading(0x80001234).text(), "4660:32768");
    EXPECT_EQ(levelReading(0xFFFFFFFF).text(), "0:0"); // a failed reading
    // The low half, 0x8001, is 32769, above full scale, so the whole reading counts as 0:0.
    EXPECT_EQ(levelReading(0x00008001).text(), "0:0"); // a half above full scale
    // 99 % of 32768 is 32440.32, cut to 32440.
    EXPECT_EQ(levelThreshold(99), 32440);
    EXPECT_EQ(levelThreshold(100), 32768);
    EXPECT_EQ(levelThreshold(0), 0);
    EXPECT_EQ(saturationPercent(32768), 100);
    // 32440 × 100 / 32768 is about 98.99, cut to 98.
    EXPECT_EQ(saturationPercent(32440), 98);
    EXPECT_EQ(saturationPercent(0), 0);
    // Each row gives the left and right levels, the seconds and the drop expected for them.
    const std::tuple<int, int, int, int> drops[] = {{32768, 32768, 39, 9656}, {32768, 32768, 40, 1968},
                                                    {32768, 100, 39, 5156},   {100, 32768, 40, 1312},
                                                    {32500, 32767, 10, 656},  {32441, 0, 100, 656}};
    for (const auto& [left, right, seconds, drop] : drops)
        EXPECT_EQ(levelDrop({left, right}, seconds), drop) << left << ":" << right << " " << seconds << " s";
}

class LevelTest : public PlayerCoreTest {
protected:
    // The clipping song from sounding_level.h, saved under one name that each call overwrites.
    QString clipping(uint32_t ticks) { return QString::fromStdString(clippingSong(ticks).save(dir.file("clip.mid"))); }
    LevelAnalysis analysis{host, player};
};

TEST_F(LevelTest, TheSaturationTestReportsFullScaleForAFileMadeToClipAndLessAtALowVolume)
{
    const QString path = clipping(960);
    host.synth = 16383;
    // Returns the left and right peaks as percentage strings; at synth volume 16383 both reach at
    // least 97.
    const QStringList loud = analysis.midigetmaxlevel(path);
    ASSERT_EQ(loud.size(), 2);
    EXPECT_GE(loud[0].toInt(), 97);
    EXPECT_GE(loud[1].toInt(), 97);
    // The saturation test plays nothing audible on the player's own stream.
    EXPECT_FALSE(playing());
    host.synth = 500;
    const QStringList quiet = analysis.midigetmaxlevel(path);
    EXPECT_LT(quiet[0].toInt(), loud[0].toInt());
    EXPECT_LT(quiet[1].toInt(), loud[1].toInt());
    // Even at synth volume 500 the file still gives some level.
    EXPECT_GT(quiet[0].toInt() + quiet[1].toInt(), 0);
}

TEST_F(LevelTest, TheSaturationTestOfAFileThatCannotBeOpenedReportsZero)
{
    const std::string missing = dir.file("missing.mid");
    EXPECT_EQ(analysis.midigetmaxlevel(QString::fromStdString(missing)), (QStringList{"0", "0"}));
    // The unopenable file gives "0" for both channels and is reported through cannotOpen.
    EXPECT_EQ(host.failures, QStringList{QString::fromStdString(missing)});
}

TEST_F(LevelTest, TheAutomaticLevelLowersTheVolumeUntilTheRenderingStaysBelowTheTarget)
{
    const QString path = clipping(1920);
    host.synth = 16383;
    const int before = analysis.midigetmaxlevel(path)[0].toInt();
    // Lowers the synth volume until the rendering stays under 90 %, so the next saturation test
    // reads lower than before.
    analysis.midisetthelevel(path, "90");
    EXPECT_LT(host.synth, 16383);
    EXPECT_GE(host.synth, 0);
    const QStringList after = analysis.midigetmaxlevel(path);
    EXPECT_LT(after[0].toInt(), before);
    EXPECT_FALSE(playing());
}

TEST_F(LevelTest, TheAutomaticLevelStopsAtZeroAndIgnoresATargetThatIsNotANumber)
{
    const QString path = clipping(3840);
    host.synth = 16383;
    // "9x" is not a number, so the volume stays at 16383.
    analysis.midisetthelevel(path, "9x");
    EXPECT_EQ(host.synth, 16383);
    // A target of 0 is never reached, so the volume falls to the clamp at 0.
    analysis.midisetthelevel(path, "0"); // every reading of sound is above 0
    EXPECT_EQ(host.synth, 0);
}

TEST_F(LevelTest, AQuietFileLeavesTheVolumeAsItWas)
{
    const QString path = song("quiet.mid", 960);
    host.synth = 8500;
    // The quiet single note already stays under 99 %, so the volume is left as it was.
    analysis.midisetthelevel(path, "99");
    EXPECT_EQ(host.synth, 8500);
}

} // namespace
} // namespace sonbrook
