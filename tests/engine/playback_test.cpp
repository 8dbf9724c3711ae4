// Playing streams on SDL's dummy driver, which consumes audio in real time.
#include "engine_fixture.h"
#include "wait_until.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace sonbrook::test;
using namespace std::chrono_literals;

namespace {

using PlaybackTest = DeviceTest;

// Collects sync callbacks from the engine's thread.
struct SyncLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<DWORD, DWORD>> seen;
    std::vector<std::thread::id> threads;

    static void record(DWORD type, DWORD data, void* user)
    {
        auto* log = static_cast<SyncLog*>(user);
        std::lock_guard lock(log->mutex);
        log->seen.push_back({type, data});
        log->threads.push_back(std::this_thread::get_id());
        log->changed.notify_all();
    }
    bool waitFor(size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return seen.size() >= count; });
    }
};

// Sets `rendered` once the block with shortSong's first lyric has been rendered, before it is heard.
void tellWhenFirstLyricRendered(HSTREAM s, std::atomic<bool>& rendered)
{
    BASS_ChannelSetDSP(
        s,
        [](HDSP, DWORD channel, void*, DWORD, void* user) {
            if (BASS_ChannelGetPosition(channel, BASS_POS_BYTE) > BASS_ChannelSeconds2Bytes(channel, 0.06))
                *static_cast<std::atomic<bool>*>(user) = true;
        },
        &rendered, 0);
}

MidiBuilder shortSong(uint32_t endTick)
{
    MidiBuilder b(1, 480);
    b.track().at(48).lyric("one").at(96).lyric("two").at(144).lyric("three");
    b.track().note(0, 60, 100, endTick);
    return b;
}

} // namespace

TEST_F(PlaybackTest, PlayPauseResumeAndFree)
{
    HSTREAM s = open(shortSong(4800), 0); // 5 seconds
    ASSERT_NE(s, 0u);
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_PLAYING);
    ASSERT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(s, BASS_POS_BYTE) > 0; }));
    ASSERT_TRUE(BASS_ChannelPause(s));
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_PAUSED);
    const QWORD paused = BASS_ChannelGetPosition(s, BASS_POS_BYTE);
    EXPECT_GT(paused, 0u);
    std::this_thread::sleep_for(200ms); // a paused stream stays where it is, however long
    EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), paused);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(waitUntil([&] { return BASS_ChannelGetPosition(s, BASS_POS_BYTE) > paused; }));
    EXPECT_EQ(BASS_ChannelGetData(s, std::vector<char>(64).data(), 64), DWORD(-1)); // not a decode stream
    ASSERT_TRUE(BASS_StreamFree(s));
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
    EXPECT_FALSE(BASS_ChannelPlay(s, FALSE));
}

// The first play loads the song on the engine's own thread and returns at once, so that a
// large song does not hold up the caller: a font found unreadable then stops the stream, and
// a later play says why.
TEST_F(PlaybackTest, TheFirstPlayLoadsOffTheCallersThread)
{
    const auto copy = dir_.file("font.sf2");
    std::filesystem::copy_file(kSmallFont, copy);
    const HSOUNDFONT font = makeDefaultFont(copy);
    ASSERT_NE(font, 0u);
    std::filesystem::resize_file(copy, 100); // cut short in place
    HSTREAM s = open(shortSong(480), 0);
    ASSERT_NE(s, 0u);
    EXPECT_TRUE(BASS_ChannelPlay(s, FALSE));
    waitUntil([&] { return BASS_ChannelIsActive(s) != BASS_ACTIVE_PLAYING; });
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
    EXPECT_FALSE(BASS_ChannelPlay(s, FALSE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    BASS_MIDI_FontFree(font);
}

TEST_F(PlaybackTest, SyncsRunOnTheirOwnThreadInTimeOrderThenTheStreamFreesItself)
{
    HSTREAM s = open(shortSong(480), BASS_STREAM_AUTOFREE); // half a second
    ASSERT_NE(s, 0u);
    SyncLog log;
    auto lyric = [](HSYNC, DWORD, DWORD data, void* user) { SyncLog::record(BASS_SYNC_MIDI_LYRIC, data, user); };
    auto end = [](HSYNC, DWORD, DWORD data, void* user) { SyncLog::record(BASS_SYNC_END, data, user); };
    ASSERT_NE(BASS_ChannelSetSync(s, BASS_SYNC_MIDI_LYRIC, 0, lyric, &log), 0u);
    ASSERT_NE(BASS_ChannelSetSync(s, BASS_SYNC_END, 0, end, &log), 0u);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    ASSERT_TRUE(log.waitFor(4));
    // Heard, not merely rendered: the end cannot come before the half second of audio has played.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 450ms);
    EXPECT_EQ(
        log.seen,
        (std::vector<std::pair<DWORD, DWORD>>{
            {BASS_SYNC_MIDI_LYRIC, 0}, {BASS_SYNC_MIDI_LYRIC, 1}, {BASS_SYNC_MIDI_LYRIC, 2}, {BASS_SYNC_END, 0}}));
    for (auto id : log.threads)
        EXPECT_NE(id, std::this_thread::get_id());
    // Auto-free: the handle goes away once the end has been heard.
    EXPECT_TRUE(waitUntil([&] { return BASS_ChannelGetLength(s, BASS_POS_BYTE) == QWORD(-1); }));
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
}

TEST_F(PlaybackTest, LoopingStreamKeepsPlayingPastItsEnd)
{
    HSTREAM s = open(shortSong(240), BASS_SAMPLE_LOOP); // a quarter of a second
    ASSERT_NE(s, 0u);
    SyncLog log;
    BASS_ChannelSetSync(
        s, BASS_SYNC_END, 0, [](HSYNC, DWORD, DWORD data, void* user) { SyncLog::record(BASS_SYNC_END, data, user); },
        &log);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    ASSERT_TRUE(log.waitFor(2));
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_PLAYING);
    EXPECT_LT(BASS_ChannelGetPosition(s, BASS_POS_BYTE), BASS_ChannelGetLength(s, BASS_POS_BYTE));
}

TEST_F(PlaybackTest, FreeingWaitsForARunningSyncCallback)
{
    HSTREAM s = open(shortSong(480), 0);
    ASSERT_NE(s, 0u);
    static std::atomic<int> inside{0}, finished{0};
    BASS_ChannelSetSync(
        s, BASS_SYNC_MIDI_LYRIC, 0,
        [](HSYNC, DWORD, DWORD, void*) {
            inside = 1;
            std::this_thread::sleep_for(200ms); // still running when the free comes
            finished = 1;
        },
        nullptr);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    ASSERT_TRUE(waitUntil([] { return inside == 1; }));
    ASSERT_TRUE(BASS_StreamFree(s));
    EXPECT_EQ(finished, 1); // the callback never outlives the stream's free
}

TEST(PlaybackWithoutDevice, InitFailsCleanlyAndDecodingStillWorks)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_NE(BASS_ErrorGetCode(), BASS_OK);
    EXPECT_FALSE(BASS_Free());
    TempDir dir;
    MidiBuilder b;
    b.track().note(0, 60, 100, 480);
    const auto path = b.save(dir.file("a.mid"));
    HSTREAM s = BASS_MIDI_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE, 0);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(s, BASS_POS_BYTE), QWORD(22050) * 4);
    BASS_StreamFree(s);
}

TEST_F(PlaybackTest, PlayRacingWithFreeLeavesNoStreamInTheMixer)
{
    static std::atomic<int> mixed{0};
    for (int round = 0; round < 6; ++round) {
        HSTREAM s = open(shortSong(4800), 0);
        ASSERT_NE(s, 0u);
        BASS_ChannelSetDSP(
            s, [](HDSP, DWORD, void*, DWORD, void*) { ++mixed; }, nullptr, 0);
        // The play loads the song's presets; the free lands in the middle of it.
        std::thread player([s] { BASS_ChannelPlay(s, FALSE); });
        std::this_thread::sleep_for(std::chrono::milliseconds(round)); // a later free each round
        EXPECT_TRUE(BASS_StreamFree(s));
        player.join();
    }
    // A block already being mixed may finish; after it nothing may come, for as long as we look.
    std::this_thread::sleep_for(100ms);
    const int before = mixed;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(mixed, before); // nothing that no handle reaches is still being played
}

TEST_F(PlaybackTest, CallbacksThatCallBackIntoTheirStreamGetAnError)
{
    HSTREAM s = open(shortSong(4800), 0);
    ASSERT_NE(s, 0u);
    static std::atomic<int> calls{0};
    static std::vector<std::pair<BOOL, int>> results;
    results.clear();
    calls = 0;
    static HDSP self;
    self = BASS_ChannelSetDSP(
        s,
        [](HDSP, DWORD channel, void*, DWORD, void*) {
            if (calls++ != 0)
                return;
            results.push_back({BASS_StreamFree(channel), BASS_ErrorGetCode()});
            results.push_back({BASS_ChannelRemoveDSP(channel, self), BASS_ErrorGetCode()});
            results.push_back({BASS_ChannelSetPosition(channel, 0, BASS_POS_BYTE), BASS_ErrorGetCode()});
            results.push_back({BASS_ChannelPlay(channel, TRUE), BASS_ErrorGetCode()});
            results.push_back({BASS_Free(), BASS_ErrorGetCode()});
        },
        nullptr, 0);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    ASSERT_TRUE(waitUntil([] { return calls >= 3; })); // the mixer went on
    ASSERT_EQ(results.size(), 5u);
    for (const auto& [result, code] : results) {
        EXPECT_FALSE(result);
        EXPECT_EQ(code, BASS_ERROR_NOTAVAIL);
    }
    EXPECT_TRUE(BASS_ChannelRemoveDSP(s, self));
}

TEST_F(PlaybackTest, EndSyncMayFreeItsOwnStream)
{
    HSTREAM s = open(shortSong(240), 0);
    ASSERT_NE(s, 0u);
    static std::atomic<int> freed{-1};
    freed = -1;
    BASS_ChannelSetSync(
        s, BASS_SYNC_END, 0, [](HSYNC, DWORD channel, DWORD, void*) { freed = BASS_StreamFree(channel); }, nullptr);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    waitUntil([] { return freed >= 0; });
    EXPECT_EQ(freed, TRUE);
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
    streams_.clear();
}

TEST_F(PlaybackTest, SeekDropsTheSyncsOfTheAudioBeforeIt)
{
    HSTREAM s = open(shortSong(4800), 0); // lyrics at 50, 100 and 150 ms
    ASSERT_NE(s, 0u);
    static SyncLog log;
    log.seen.clear();
    using Clock = std::chrono::steady_clock;
    static std::atomic<bool> rendered; // the stream, and its DSP, outlive the test's body
    rendered = false;
    tellWhenFirstLyricRendered(s, rendered);
    static std::vector<Clock::time_point> times;
    times.clear();
    BASS_ChannelSetSync(
        s, BASS_SYNC_MIDI_LYRIC, 0,
        [](HSYNC, DWORD, DWORD data, void* user) {
            times.push_back(Clock::now());
            SyncLog::record(BASS_SYNC_MIDI_LYRIC, data, user);
        },
        &log);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    ASSERT_TRUE(waitUntil([] { return rendered.load(); }));
    ASSERT_TRUE(BASS_ChannelSetPosition(s, 0, BASS_POS_BYTE));
    const auto seeked = Clock::now();
    ASSERT_TRUE(log.waitFor(1));
    // The first lyric comes again, 50 ms into the replayed audio; the stale one never comes.
    EXPECT_GE(times[0] - seeked, 45ms);
}

TEST_F(PlaybackTest, RemovingASyncDropsItsCallbacksAlreadyQueued)
{
    HSTREAM s = open(shortSong(4800), 0); // lyrics at 50, 100 and 150 ms
    ASSERT_NE(s, 0u);
    static SyncLog log;
    log.seen.clear();
    static std::atomic<bool> rendered; // the stream, and its DSP, outlive the test's body
    rendered = false;
    tellWhenFirstLyricRendered(s, rendered);
    const HSYNC sync = BASS_ChannelSetSync(
        s, BASS_SYNC_MIDI_LYRIC, 0, [](HSYNC, DWORD, DWORD data, void* user) { SyncLog::record(0, data, user); }, &log);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    ASSERT_TRUE(waitUntil([] { return rendered.load(); }));
    ASSERT_TRUE(BASS_ChannelRemoveSync(s, sync));
    // Nothing may come while every lyric's audio is heard (150 ms in).
    std::this_thread::sleep_for(400ms);
    std::lock_guard lock(log.mutex);
    EXPECT_TRUE(log.seen.empty()) << log.seen.size() << " callbacks after the removal";
}

TEST_F(PlaybackTest, SyncOfASlowBlockComesWhenItsAudioIsHeard)
{
    // The lyric at tick 65 (frame 2985) lies 21 ms into the mixer's third block of 1024 frames.
    MidiBuilder b(1, 480);
    b.track().at(65).lyric("late").at(4800).text("end");
    b.track().note(0, 60, 100, 4800);
    HSTREAM s = open(b, 0);
    ASSERT_NE(s, 0u);
    using Clock = std::chrono::steady_clock;
    static Clock::time_point slowDone, lyricAt;
    static std::atomic<bool> slowed{false}, fired{false};
    slowed = fired = false;
    // That block takes 150 ms to render, far longer than the device waits.
    BASS_ChannelSetDSP(
        s,
        [](HDSP, DWORD channel, void*, DWORD, void*) {
            if (slowed || BASS_ChannelGetPosition(channel, BASS_POS_BYTE) < BASS_ChannelSeconds2Bytes(channel, 0.06))
                return;
            std::this_thread::sleep_for(150ms); // the slow block itself
            slowDone = Clock::now();
            slowed = true;
        },
        nullptr, 0);
    BASS_ChannelSetSync(
        s, BASS_SYNC_MIDI_LYRIC, 0,
        [](HSYNC, DWORD, DWORD, void*) {
            lyricAt = Clock::now();
            fired = true;
        },
        nullptr);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    ASSERT_TRUE(waitUntil([] { return fired.load(); }));
    // The block is heard from when it is handed over; the lyric 21 ms into it.
    EXPECT_GE(lyricAt - slowDone, 15ms);
}
