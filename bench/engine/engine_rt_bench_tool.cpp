// What bench/engine_rt_bench.sh measures of the engine's real-time behaviour.
//   blocks FONT MIDI        the mixer's work per device block (1024 frames) on a playing
//                           stream, as the SDL callback runs it, over the whole song
//   first-sound FONT MIDI   time from BASS_ChannelPlay to the first non-silent sample
//                           handed to the device (SDL dummy driver)
//   loop FONT               a looping one-tick song: audio seconds per second of work
//   tail FONT MIDI...       how long each song sounds after its last event
//   switching OUT.mid       writes a minute in which a channel changes program every 0.25 s
#include "engine.h"
#include "font_registry.h"
#include "midi_file.h"
#include "midi_stream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

using namespace sonbrook;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The processor time of this thread: what a block costs, whatever else the machine runs.
double cpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Turns the seconds and nanoseconds into milliseconds: 2 s and 500000 ns give 2000.5 ms.
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A sink that ignores every delivery, so `mix` can be timed without any work after the block.
struct NoSink : BlockSink {
    void delivered(MidiStream&, const std::vector<FiredSync>&, bool) override {}
};

// Returns 1 when the song or the font cannot be read or the stream does not prepare, 0 after
// printing.
int blocks(const char* font, const char* midi)
{
    auto song = std::make_shared<MidiSong>();
    if (readMidiFile(midi, *song) != MidiReadError::None)
        return 1;
    auto file = FontFile::open(font);
    if (!file)
        return 1;
    constexpr uint32_t kRate = 44100, kFrames = 1024;
    MidiStream stream(1, song, kRate, 0, {file});
    auto start = Clock::now();
    // Preparation is timed on the wall clock, apart from the blocks.
    if (!stream.prepare())
        return 1;
    const double prepare = msSince(start);
    // Interleaved stereo: two 16-bit samples per frame.
    std::vector<int16_t> buffer(2 * kFrames);
    std::vector<FiredSync> fired;
    fired.reserve(1024);
    NoSink sink;
    std::vector<double> times;
    // Starts at a full block so the loop runs at least once; it ends after the first block that
    // `mix` fills short, and that block is timed too.
    uint32_t got = kFrames;
    while (got == kFrames) {
        fired.clear();
        const double before = cpuMs();
        stream.mix(buffer.data(), kFrames, got, fired, sink);
        times.push_back(cpuMs() - before);
    }
    // One block lasts 1000 × 1024 / 44100 ≈ 23.2 ms, so a quarter block is about 5.8 ms.
    const double period = 1000.0 * kFrames / kRate;
    // The longest block's index times the period gives where in the song it falls: block 430 is at
    // 430 × 23.2 / 1000 ≈ 10.0 s.
    const size_t longest = size_t(std::max_element(times.begin(), times.end()) - times.begin());
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const auto over = std::count_if(times.begin(), times.end(), [&](double t) { return t > period / 4; });
    // The 99th percentile is the sorted entry at size × 99 / 100: of 1000 blocks, index 990.
    std::printf("%s: prepare %.1f ms; %zu blocks of %.1f ms, processor time: longest %.2f ms (%.0f %% of a quarter "
                "block) at %.1f s, 99th percentile %.2f ms, %ld over a quarter block\n",
                midi, prepare, times.size(), period, sorted.back(), 100 * sorted.back() / (period / 4),
                longest * period / 1000, sorted[sorted.size() * 99 / 100], long(over));
    return 0;
}

int firstSound(const char* font, const char* midi)
{
    // The last argument 0 leaves a driver already set in the environment in place.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr))
        return 1;
    // Preset -1 takes every preset of the font; setting fonts on handle 0 makes it the default for
    // streams created after.
    const BASS_MIDI_FONT entry{BASS_MIDI_FontInit(font, 0), -1, 0};
    BASS_MIDI_StreamSetFonts(0, &entry, 1);
    const HSTREAM s = BASS_MIDI_StreamCreateFile(FALSE, midi, 0, 0, 0, 0);
    if (!s)
        return 1;
    // Static so the lambda captures nothing and converts to the plain function pointer BASS takes;
    // zero means no sound yet, and it is atomic because the DSP runs on the mixer's thread.
    static std::atomic<int64_t> heardAt{0};
    // The DSP sees each block just before the mixer hands it to the device.
    BASS_ChannelSetDSP(
        s,
        [](HDSP, DWORD, void* buffer, DWORD length, void*) {
            const auto* p = static_cast<const int16_t*>(buffer);
            // `length` is in bytes; halving it counts 16-bit samples.
            if (heardAt == 0 && std::any_of(p, p + length / 2, [](int16_t v) { return v != 0; }))
                heardAt = Clock::now().time_since_epoch().count();
        },
        nullptr, 0);
    const auto start = Clock::now();
    BASS_ChannelPlay(s, FALSE);
    const double play = msSince(start);
    // Polls every 0.2 ms and gives up after 10 s.
    while (heardAt == 0 && msSince(start) < 10000)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double first =
        std::chrono::duration<double, std::milli>(Clock::time_point(Clock::duration(heardAt.load())) - start).count();
    std::printf("%s: BASS_ChannelPlay returned after %.1f ms; first non-silent sample handed over after %.1f ms\n",
                midi, play, first);
    BASS_Free();
    return 0;
}

// Writes a MIDI variable-length number: 7 bits a byte, most significant first, top bit set on all
// but the last. 240 gives 0x81 0x70; 0 gives a single 0x00.
void writeVlq(std::vector<uint8_t>& out, uint32_t n)
{
    uint8_t bytes[5];
    int count = 0;
    do
        bytes[count++] = n & 0x7F;
    while (n >>= 7);
    while (count--)
        out.push_back(uint8_t(bytes[count] | (count ? 0x80 : 0)));
}

std::vector<uint8_t> smf(const std::vector<uint8_t>& track, uint16_t division)
{
    // Header chunk: length 6, format 0, one track, then the division big-endian.
    std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, uint8_t(division >> 8), uint8_t(division)};
    const uint32_t n = uint32_t(track.size());
    // The track chunk's length, big-endian.
    f.insert(f.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    f.insert(f.end(), track.begin(), track.end());
    return f;
}

// At 120 bpm and 480 ticks a beat, 0.25 s is 240 ticks.
std::vector<uint8_t> switchingSong()
{
    std::vector<uint8_t> t;
    auto event = [&](uint32_t delta, std::initializer_list<uint8_t> bytes) {
        writeVlq(t, delta);
        t.insert(t.end(), bytes);
    };
    // Each step is 200 + 40 = 240 ticks, 0.25 s. Since 37 and 128 share no factor, the first 128
    // steps visit each of the 128 programs once. Notes on channels 0 and 1 stop after 200 ticks,
    // and a volume change on channel 0 follows 40 ticks later.
    for (int step = 0; step < 240; ++step) { // one minute
        event(0, {0xC0, uint8_t(step * 37 % 128)});
        event(0, {0x90, uint8_t(48 + step % 24), 100});
        event(0, {0x91, uint8_t(60 + step % 12), 80});
        event(200, {0x80, uint8_t(48 + step % 24), 0});
        event(0, {0x81, uint8_t(60 + step % 12), 0});
        event(40, {0xB0, 7, 100});
    }
    // End-of-track meta event; the song cannot end without it.
    event(0, {0xFF, 0x2F, 0});
    return smf(t, 480);
}

int loop(const char* font)
{
    // One note lasting a single tick, then end of track, so the looping stream reaches its end
    // almost at once.
    std::vector<uint8_t> t = {0x00, 0x90, 60, 100, 0x01, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    const auto bytes = smf(t, 480);
    const BASS_MIDI_FONT entry{BASS_MIDI_FontInit(font, 0), -1, 0};
    BASS_MIDI_StreamSetFonts(0, &entry, 1);
    const HSTREAM s =
        BASS_MIDI_StreamCreateFile(TRUE, bytes.data(), 0, bytes.size(), BASS_STREAM_DECODE | BASS_SAMPLE_LOOP, 44100);
    // Static for the same reason as `heardAt`: a captureless callback.
    static int ends = 0;
    BASS_ChannelSetSync(
        s, BASS_SYNC_END, 0, [](HSYNC, DWORD, DWORD, void*) { ++ends; }, nullptr);
    // 44100 × 4 bytes is one second of 16-bit stereo, so each of the ten calls below decodes a
    // second.
    std::vector<char> buffer(44100 * 4);
    BASS_ChannelGetData(s, buffer.data(), 4096); // voices and presets load here
    const auto start = Clock::now();
    // Reset after the warm-up call so only the timed ten seconds' restarts count.
    ends = 0;
    for (int second = 0; second < 10; ++second)
        BASS_ChannelGetData(s, buffer.data(), DWORD(buffer.size()));
    const double ms = msSince(start);
    std::printf(
        "looping one-tick song: 10 s of audio in %.0f ms (%.0f x real time), %d END syncs (%.0f restarts a second)\n",
        ms, 10000 / ms, ends, ends / 10.0);
    return 0;
}

int tails(const char* font, char** midis, int count)
{
    const BASS_MIDI_FONT entry{BASS_MIDI_FontInit(font, 0), -1, 0};
    BASS_MIDI_StreamSetFonts(0, &entry, 1);
    std::vector<char> buffer(1 << 20);
    for (int i = 0; i < count; ++i) {
        // A file that cannot be opened is skipped without output.
        const HSTREAM s = BASS_MIDI_StreamCreateFile(FALSE, midis[i], 0, 0, BASS_STREAM_DECODE, 44100);
        if (!s)
            continue;
        QWORD total = 0;
        // Decodes to the end, where `BASS_ChannelGetData` returns -1, adding up the bytes
        // produced.
        for (DWORD got; (got = BASS_ChannelGetData(s, buffer.data(), DWORD(buffer.size()))) != DWORD(-1);)
            total += got;
        // The stream's byte length is taken as the time of the last event; decoded audio beyond it
        // is the tail.
        const double length = BASS_ChannelBytes2Seconds(s, BASS_ChannelGetLength(s, BASS_POS_BYTE));
        std::printf("%s: last event at %.2f s, audio ends %.2f s later\n", midis[i], length,
                    BASS_ChannelBytes2Seconds(s, total) - length);
        BASS_StreamFree(s);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    // Each mode needs its exact argument count; anything else falls through to the usage message
    // and status 2.
    if (mode == "blocks" && argc == 4)
        return blocks(argv[2], argv[3]);
    if (mode == "first-sound" && argc == 4)
        return firstSound(argv[2], argv[3]);
    if (mode == "loop" && argc == 3)
        return loop(argv[2]);
    if (mode == "tail" && argc >= 4)
        return tails(argv[2], argv + 3, argc - 3);
    if (mode == "switching" && argc == 3) {
        const auto bytes = switchingSong();
        // The temporary stream writes the song and closes the file at the end of the statement.
        std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return 0;
    }
    std::fprintf(stderr, "usage: %s blocks|first-sound FONT MIDI | loop FONT | tail FONT MIDI... | switching OUT.mid\n",
                 argv[0]);
    return 2;
}
