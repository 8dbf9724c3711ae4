// The mixing thread never allocates: every allocation made on it, by any library, is counted here.
#include "audio_output.h"
#include "engine_fixture.h"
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

} // namespace
