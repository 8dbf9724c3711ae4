// What a seek replays to restore the channels' state at a point of the song, without a note.
#pragma once

#include "midi_file.h"

#include <array>
#include <cstdint>

namespace sonbrook {

// Calls `play` in file order for the events of song.events[0, end) that decide the state
// at `end`: a controller value, pitch bend, channel pressure or program only in its last setting
// on its channel (a dense file holds millions of them); bank selects, parameter numbers and data
// entry, channel mode messages and SysEx, whose order matters, every time.
template <typename Play>
void replayState(const MidiSong& song, size_t end, Play&& play);

namespace detail {
constexpr int kPitchBend = 128, kPressure = 129, kProgram = 130, kReplacedKinds = 131;
// The kind of setting an event replaces, or -1 when it always counts.
int replacedKind(const MidiEvent& e);
} // namespace detail

template <typename Play>
void replayState(const MidiSong& song, size_t end, Play&& play)
{
    constexpr uint32_t kNone = UINT32_MAX;
    std::array<uint32_t, 16 * detail::kReplacedKinds> last; // per channel and kind; no allocation
    last.fill(kNone);
    for (size_t i = 0; i < end; ++i) {
        const int kind = detail::replacedKind(song.events[i]);
        if (kind >= 0)
            last[(song.events[i].status & 0x0F) * detail::kReplacedKinds + kind] = uint32_t(i);
    }
    for (size_t i = 0; i < end; ++i) {
        const MidiEvent& e = song.events[i];
        // Note-offs and key pressure leave no state (a note-on may still select the default program).
        if ((e.status & 0xF0) == 0x80 || (e.status & 0xF0) == 0xA0)
            continue;
        const int kind = detail::replacedKind(e);
        if (kind < 0 || last[(e.status & 0x0F) * detail::kReplacedKinds + kind] == i)
            play(e);
    }
}

} // namespace sonbrook
