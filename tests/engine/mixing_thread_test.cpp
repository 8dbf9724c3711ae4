// The mixing thread never allocates: every allocation made on it, by any library, is counted here.
#include "audio_output.h"
#include "engine_fixture.h"
#include "tuning_messages.h"
#include "wait_until.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

namespace {
std::atomic<int> mixingAllocations{0};

void countOnMixingThread()
{
    if (sonbrook::AudioOutput::onMixingThread())
        ++mixingAllocations;
}
} // namespace

// Every allocation of the process, C++'s and the libraries' (FluidSynth, OpenMP, SDL), goes
// through these: glibc's own entry points do the work.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t size)
{
    countOnMixingThread();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    countOnMixingThread();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size)
{
    countOnMixingThread();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size)
{
    countOnMixingThread();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size)
{
    countOnMixingThread();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** p, size_t alignment, size_t size)
{
    countOnMixingThread();
    *p = __libc_memalign(alignment, size);
    return *p ? 0 : ENOMEM;
}
}

using namespace sonbrook::test;
using namespace std::chrono_literals;

namespace {

using MixingThreadTest = DeviceTest;

// More syncs fall due in one block than the mixer's list holds (and than the sync thread's
// ring held before): all arrive, and the list never grows on the mixing thread.
TEST_F(MixingThreadTest, ThousandsOfSyncsInOneBlockAllArriveWithoutAllocating)
{
    constexpr int kLyrics = 5000;
    MidiBuilder b(1, 480);
    auto& t = b.track();
    t.at(10);
    for (int i = 0; i < kLyrics; ++i)
        t.lyric("la");
    b.track().note(0, 60, 100, 240);
    const HSTREAM s = open(b, 0, 0);
    ASSERT_NE(s, 0u);
    static std::atomic<int> lyrics, ends;
    lyrics = ends = 0;
    BASS_ChannelSetSync(
        s, BASS_SYNC_MIDI_LYRIC, 0, [](HSYNC, DWORD, DWORD, void*) { ++lyrics; }, nullptr);
    BASS_ChannelSetSync(
        s, BASS_SYNC_END, 0, [](HSYNC, DWORD, DWORD, void*) { ++ends; }, nullptr);
    mixingAllocations = 0;
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    waitUntil([] { return ends > 0; });
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(lyrics, kLyrics);
    EXPECT_EQ(mixingAllocations, 0);
}

// A looping song whose channels take tunings and whose tunings change while notes sound: a
// tuning program selected by registered parameters, real-time single-note changes (with and
// without a bank), a scale/octave tuning, a bulk dump, a malformed change. Each turn of the loop
// plays them again.
TEST_F(MixingThreadTest, TuningMessagesMidSongDoNotAllocate)
{
    MidiBuilder b(1, 480);
    auto& t = b.track();
    t.program(0, 0).program(1, 0);
    selectTuning(t, 0, 1, 2);
    t.note(0, 60, 100, ticksAt(0.9)).note(1, 64, 100, ticksAt(0.9));
    t.at(ticksAt(0.2)).sysEx(noteTuning(true, 1, 2, {{60, 6030}}));
    t.at(ticksAt(0.3)).sysEx(noteTuning(true, -1, 0, {{64, 6410}, {67, 6690}}));
    t.at(ticksAt(0.4)).sysEx(bulkDump(3, 25));
    t.at(ticksAt(0.5)).sysEx(octaveTuning(true, 0x0002, {0, 5, 0, -5, 10, 0, 0, 3, 0, 0, -8, 0}));
    t.at(ticksAt(0.6)).sysEx(noteTuning(true, -1, 0, {{64, 6420}}));
    t.at(ticksAt(0.65)).sysEx({0x7F, 0x7F, 0x08, 0x02, 0x00, 0x02, 0x3C, 0x3C, 0x40, 0x00}); // one key of two
    selectTuning(t.at(ticksAt(0.7)), 0, 5, 9);
    t.at(ticksAt(1.0)).noteOn(0, 40, 0);
    const HSTREAM s = open(b, BASS_SAMPLE_LOOP, 0);
    ASSERT_NE(s, 0u);
    static std::atomic<int> turns;
    turns = 0;
    BASS_ChannelSetSync(
        s, BASS_SYNC_END, 0, [](HSYNC, DWORD, DWORD, void*) { ++turns; }, nullptr);
    mixingAllocations = 0;
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    waitUntil([] { return turns >= 2; });
    EXPECT_EQ(mixingAllocations, 0);
}

} // namespace
