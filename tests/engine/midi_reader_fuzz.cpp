// Fuzz target: any bytes through the MIDI reader and the tempo map, then through a stream
// opened from them, which decodes, reads levels, marks and texts, and seeks a bounded amount.
#include "engine.h"
#include "midi_file.h"
#include "timeline.h"

#include <cstddef>
#include <cstdint>

namespace {

void readEverything(const sonbrook::MidiSong& song)
{
    sonbrook::Timeline timeline(song, 44100);
    for (const auto& e : song.events) {
        (void)timeline.frameAt(e.tick);
        if (!e.isChannel())
            (void)song.payloadOf(e);
    }
    for (const auto* marks : {&song.lyrics, &song.texts})
        for (const auto& m : *marks)
            (void)song.textOf(m);
    (void)timeline.frameAt(song.lastTick);
}

void noSync(HSYNC, DWORD, DWORD, void*) {}

void decode(HSTREAM s, DWORD bytes)
{
    static char buffer[4096];
    while (bytes > 0) {
        const DWORD got = BASS_ChannelGetData(s, buffer, bytes < sizeof buffer ? bytes : sizeof buffer);
        if (got == DWORD(-1) || got == 0)
            return;
        bytes -= got < bytes ? got : bytes;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The small General MIDI font keeps each stream cheap to set up.
    static const bool fontSet = [] {
        const HSOUNDFONT font = BASS_MIDI_FontInit("/usr/share/sounds/sf2/TimGM6mb.sf2", 0);
        const BASS_MIDI_FONT entry{font, -1, 0};
        return font && BASS_MIDI_StreamSetFonts(0, &entry, 1);
    }();
    (void)fontSet;

    sonbrook::MidiSong song;
    const bool parsed = sonbrook::parseMidi({data, size}, song) == sonbrook::MidiReadError::None;
    if (parsed)
        readEverything(song);

    const HSTREAM s = BASS_MIDI_StreamCreateFile(TRUE, data, 0, size, BASS_STREAM_DECODE, 11025);
    if ((s != 0) != parsed)
        __builtin_trap(); // the engine accepts exactly what the reader does
    if (!s)
        return 0;
    BASS_ChannelSetSync(s, BASS_SYNC_END, 0, noSync, nullptr);
    BASS_ChannelSetSync(s, BASS_SYNC_MIDI_LYRIC, 0, noSync, nullptr);
    BASS_ChannelSetSync(s, BASS_SYNC_MIDI_TEXT, 0, noSync, nullptr);
    BASS_MIDI_MARK mark;
    for (DWORD i = 0; i < 16 && BASS_MIDI_StreamGetMark(s, BASS_MIDI_MARK_LYRIC, i, &mark); ++i) {}
    for (DWORD i = 0; i < 16 && BASS_MIDI_StreamGetMark(s, BASS_MIDI_MARK_TEXT, i, &mark); ++i) {}
    for (DWORD track = 0; track < 16; ++track)
        (void)BASS_ChannelGetTags(s, BASS_TAG_MIDI_TRACK + track);

    // About a quarter of a second of audio in all, wherever the song is long enough.
    const QWORD length = BASS_ChannelGetLength(s, BASS_POS_BYTE);
    decode(s, 4096);
    (void)BASS_ChannelGetLevel(s);
    BASS_ChannelSetPosition(s, length / 2 & ~QWORD(3), BASS_POS_BYTE);
    decode(s, 2048);
    BASS_ChannelSetPosition(s, length, BASS_POS_BYTE);
    decode(s, 2048);
    BASS_StreamFree(s);
    return 0;
}
