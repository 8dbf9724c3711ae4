// Fuzz target: any bytes through the MIDI reader and the tempo map.
#include "midi_file.h"
#include "timeline.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sonbrook::MidiSong song;
    if (sonbrook::parseMidi({data, size}, song) != sonbrook::MidiReadError::None) return 0;
    sonbrook::Timeline timeline(song, 44100);
    for (const auto& e : song.events) (void)timeline.frameAt(e.tick);
    (void)timeline.frameAt(song.lastTick);
    return 0;
}
