// Standard MIDI File reader: formats 0, 1 and 2, RIFF RMID wrappers, karaoke files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sonbrook {

constexpr uint8_t kMetaText = 0x01;
constexpr uint8_t kMetaLyric = 0x05;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;

struct MidiEvent {
    uint32_t tick = 0;
    uint16_t track = 0;
    uint8_t status = 0; // 0x80..0xEF channel message, 0xF0/0xF7 SysEx, 0xFF meta
    uint8_t data1 = 0; // channel data byte 1, or the meta type
    uint8_t data2 = 0;
    uint32_t payloadOffset = 0; // SysEx and meta bytes in MidiSong::payload
    uint32_t payloadSize = 0;

    bool isChannel() const { return status >= 0x80 && status < 0xF0; }
    bool isMeta(uint8_t type) const { return status == 0xFF && data1 == type; }
};

struct TextMark {
    uint16_t track = 0;
    uint32_t tick = 0;
    std::string text;
};

struct MidiSong {
    uint16_t format = 0;
    uint16_t division = 96; // ticks per quarter note, or SMPTE when the top bit is set
    uint16_t trackCount = 0; // tracks actually read
    bool truncated = false; // some track ended before its announced size
    std::vector<MidiEvent> events; // all tracks merged, in time order (stable by track)
    std::vector<uint8_t> payload;
    std::vector<TextMark> lyrics; // FF 05, time order
    std::vector<TextMark> texts; // FF 01, time order
    std::vector<std::vector<std::string>> trackTexts; // text-type metas (01..0F) of each track, file order
    uint32_t lastTick = 0; // tick of the last event of any kind

    std::span<const uint8_t> payloadOf(const MidiEvent& e) const
    {
        return {payload.data() + e.payloadOffset, e.payloadSize};
    }
};

enum class MidiReadError { None, FileOpen, NotMidi };

// Parses a whole file image. Returns NotMidi for anything that holds no readable track.
MidiReadError parseMidi(std::span<const uint8_t> bytes, MidiSong& song);
MidiReadError readMidiFile(const std::string& path, MidiSong& song);

} // namespace sonbrook
