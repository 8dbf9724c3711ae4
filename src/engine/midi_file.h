// Standard MIDI File reader: formats 0, 1 and 2, RIFF RMID wrappers, karaoke files.
// A parsed song is immutable and compact: streams of the same file share one.
#pragma once

#include "engine.h"
#include "timeline.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sonbrook {

constexpr uint8_t kMetaText = 0x01;
constexpr uint8_t kMetaCopyright = 0x02;
constexpr uint8_t kMetaTrackName = 0x03;
constexpr uint8_t kMetaLyric = 0x05;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;

// Larger files are not MIDI in any practical sense; refusing them bounds memory.
constexpr size_t kMaxMidiFileBytes = 64u << 20;
constexpr uint64_t kMaxSongMicros = uint64_t(kMaxSongHours) * 3600 * 1000000;

// What the synthesiser plays: a channel message or a SysEx message, 8 bytes.
struct MidiEvent {
    uint32_t tick = 0;
    uint8_t status = 0; // 0x80..0xEF channel message, 0xF0 SysEx
    uint8_t data1 = 0;  // channel data bytes; for SysEx, with data3, the index of its body
    uint8_t data2 = 0;
    uint8_t data3 = 0;

    bool isChannel() const { return status < 0xF0; }
    uint32_t sysExIndex() const { return uint32_t(data1) | uint32_t(data2) << 8 | uint32_t(data3) << 16; }
};

// A lyric or text meta event; its text is kept once, in its track's text block.
struct TextMark {
    uint32_t tick = 0;
    uint16_t track = 0;
    uint32_t textOffset = 0;
};

struct MidiSong {
    uint16_t format = 0;
    uint16_t division = 96;          // ticks per quarter note, or SMPTE when the top bit is set
    uint16_t trackCount = 0;         // tracks actually read
    bool truncated = false;          // some track ended before its announced size, or was cut
    std::vector<MidiEvent> events;   // all tracks merged, in time order (ties: track order, then file order)
    std::vector<uint8_t> sysExBytes; // SysEx bodies, as in the file (with the closing F7)
    struct SysExBody {
        uint32_t offset, size;
    };
    std::vector<SysExBody> sysEx;
    std::vector<TextMark> lyrics;     // FF 05, time order
    std::vector<TextMark> texts;      // FF 01, time order
    std::vector<TextMark> copyrights; // FF 02, time order
    std::vector<TextMark> trackNames; // FF 03 (sequence or track name), time order
    // Per track: its text-type metas (01..0F) in file order, each ended by a NUL, the last by
    // a second NUL; empty for a track without texts.
    std::vector<std::string> trackTexts;
    TempoMap tempo;
    uint32_t lastTick = 0; // tick of the last event of any kind

    std::span<const uint8_t> payloadOf(const MidiEvent& e) const
    {
        const SysExBody& b = sysEx[e.sysExIndex()];
        return {sysExBytes.data() + b.offset, b.size};
    }
    const char* textOf(const TextMark& m) const { return trackTexts[m.track].c_str() + m.textOffset; }
};

enum class MidiReadError { None, FileOpen, NotMidi, TooLong };

// Parses a whole file image. Returns NotMidi for anything that holds no readable track or is
// larger than kMaxMidiFileBytes, TooLong for a song longer than kMaxSongMicros.
MidiReadError parseMidi(std::span<const uint8_t> bytes, MidiSong& song);
MidiReadError readMidiFile(const std::string& path, MidiSong& song);

} // namespace sonbrook
