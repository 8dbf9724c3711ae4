// Opens a MIDI file the way the programs do, for bench/song_memory_bench.sh: a length probe
// (the file list), then a render stream and a level stream (a conversion), decodes 10 s
// of each, and seeks the render stream to the middle. Prints the times and the peak memory.
//
//   song_open_bench_tool FONT.sf2 FILE.mid
#include "engine/engine.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall time and processor time: on a busy machine the second is the figure.
HSTREAM open(const char* path, DWORD rate, double& ms, double& cpu)
{
    const auto start = std::chrono::steady_clock::now();
    const double startCpu = cpuMs();
    const HSTREAM s = BASS_MIDI_StreamCreateFile(FALSE, path, 0, 0, BASS_STREAM_DECODE, rate);
    if (s)
        BASS_ChannelGetLength(s, BASS_POS_BYTE);
    ms = msSince(start);
    cpu = cpuMs() - startCpu;
    return s;
}

void decodeSeconds(HSTREAM s, double seconds)
{
    std::vector<char> block(32000);
    for (QWORD left = BASS_ChannelSeconds2Bytes(s, seconds); left > 0;) {
        const DWORD got = BASS_ChannelGetData(s, block.data(), DWORD(std::min<QWORD>(left, block.size())));
        if (got == DWORD(-1) || got == 0)
            break;
        left -= got;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: song_open_bench_tool FONT.sf2 FILE.mid\n");
        return 2;
    }
    const HSOUNDFONT font = BASS_MIDI_FontInit(argv[1], 0);
    const BASS_MIDI_FONT entry{font, -1, 0};
    if (!font || !BASS_MIDI_StreamSetFonts(0, &entry, 1)) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    double probeMs, renderMs, levelMs, probeCpu, renderCpu, levelCpu;
    const HSTREAM probe = open(argv[2], 0, probeMs, probeCpu);
    if (!probe) {
        std::fprintf(stderr, "cannot open %s: error %d\n", argv[2], BASS_ErrorGetCode());
        return 1;
    }
    const double seconds = BASS_ChannelBytes2Seconds(probe, BASS_ChannelGetLength(probe, BASS_POS_BYTE));
    BASS_StreamFree(probe);
    const HSTREAM render = open(argv[2], 44100, renderMs, renderCpu);
    const HSTREAM level = open(argv[2], 0, levelMs, levelCpu); // shares the render stream's song

    auto start = std::chrono::steady_clock::now();
    decodeSeconds(render, 10);
    decodeSeconds(level, 10);
    const double playMs = msSince(start);
    start = std::chrono::steady_clock::now();
    BASS_ChannelSetPosition(render, BASS_ChannelSeconds2Bytes(render, seconds / 2), BASS_POS_BYTE);
    decodeSeconds(render, 1);
    const double seekMs = msSince(start);
    BASS_StreamFree(level);
    BASS_StreamFree(render);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("length_s=%.1f probe_ms=%.0f probe_cpu_ms=%.0f render_open_ms=%.0f render_open_cpu_ms=%.0f "
                "level_open_ms=%.0f level_open_cpu_ms=%.0f play_20s_ms=%.0f seek_ms=%.0f peak_kib=%ld\n",
                seconds, probeMs, probeCpu, renderMs, renderCpu, levelMs, levelCpu, playMs, seekMs, usage.ru_maxrss);
    return 0;
}
