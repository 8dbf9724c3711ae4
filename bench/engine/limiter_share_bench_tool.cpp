// How often the output limiter holds a song back, at several synthesiser volumes, for
// bench/limiter_share_bench.sh: the share of 20 ms level readings whose written peak sits at
// the limiter's ceiling (or that overloaded). A reading spans about 14 blocks of 64 frames, so
// the share of blocks the limiter acts on is at most this.
//
//   limiter_share_bench_tool FONT.sf2 FILE.mid...
#include "engine/engine.h"

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FONT.sf2 FILE.mid...\n", argv[0]);
        return 2;
    }
    const HSOUNDFONT font = BASS_MIDI_FontInit(argv[1], 0);
    const BASS_MIDI_FONT entry{font, -1, 0};
    if (!font || !BASS_MIDI_StreamSetFonts(0, &entry, 1)) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);     // each file's line as soon as it is measured
    constexpr DWORD kAtCeiling = 32000;           // the limiter's ceiling is 0.977 of full scale: 32013
    const DWORD volumes[] = {16383, 11585, 8192}; // the default gain, -3 dB, -6 dB (FluidSynth's 0.2)
    std::printf("%-40s %10s %10s %10s\n", "file", "0 dB", "-3 dB", "-6 dB");
    for (int i = 2; i < argc; ++i) {
        std::printf("%-40s", argv[i]);
        for (DWORD volume : volumes) {
            const HSTREAM s = BASS_MIDI_StreamCreateFile(FALSE, argv[i], 0, 0, BASS_STREAM_DECODE, 44100);
            if (!s) {
                std::printf(" %10s", "error");
                continue;
            }
            BASS_MIDI_StreamEvent(s, 0, MIDI_EVENT_MASTERVOL, volume);
            long readings = 0, held = 0;
            for (DWORD level; (level = BASS_ChannelGetLevel(s)) != DWORD(-1);) {
                ++readings;
                held += std::max(level & 0xFFFF, level >> 16) >= kAtCeiling;
            }
            BASS_StreamFree(s);
            std::printf(" %9.2f%%", readings ? 100.0 * double(held) / double(readings) : 0.0);
        }
        std::printf("\n");
    }
    BASS_MIDI_FontFree(font);
    return 0;
}
