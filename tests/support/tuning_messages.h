// MIDI Tuning Standard messages for tests: SysEx bodies (without F0 and F7) and the registered
// parameters that select a channel's tuning.
#pragma once

#include "midi_builder.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sonbrook::test {

// A pitch `cents` above key 0 as its three bytes: the semitone, then 14 bits of a semitone.
inline void appendPitch(std::vector<uint8_t>& out, double cents)
{
    const int semitone = int(cents / 100);
    const int fraction = int(std::lround((cents - semitone * 100.0) * 16384 / 100));
    out.insert(out.end(), {uint8_t(semitone), uint8_t(fraction >> 7), uint8_t(fraction & 0x7F)});
}

// Single-note tuning change of tuning `program`: without a bank (sub-ID 02, bank 0) when `bank`
// is negative, else with one (07). Each pair is a key and its new pitch in cents above key 0.
inline std::vector<uint8_t> noteTuning(bool realtime, int bank, int program,
                                       const std::vector<std::pair<int, double>>& keys)
{
    std::vector<uint8_t> b{uint8_t(realtime ? 0x7F : 0x7E), 0x7F, 0x08, uint8_t(bank < 0 ? 0x02 : 0x07)};
    if (bank >= 0)
        b.push_back(uint8_t(bank));
    b.push_back(uint8_t(program));
    b.push_back(uint8_t(keys.size()));
    for (const auto& [key, cents] : keys) {
        b.push_back(uint8_t(key));
        appendPitch(b, cents);
    }
    return b;
}

// Scale/octave tuning, 1-byte form: `cents` (-64 to 63) added to each pitch class from C, in
// tuning 0 of bank 0, which the channels of `channels` (bit n: channel n) take.
inline std::vector<uint8_t> octaveTuning(bool realtime, uint16_t channels, const std::array<int, 12>& cents)
{
    std::vector<uint8_t> b{uint8_t(realtime ? 0x7F : 0x7E),
                           0x7F,
                           0x08,
                           0x08,
                           uint8_t(channels >> 14 & 0x03),
                           uint8_t(channels >> 7 & 0x7F),
                           uint8_t(channels & 0x7F)};
    for (int c : cents)
        b.push_back(uint8_t(c + 64));
    return b;
}

// Bulk tuning dump of tuning `program`: every key `shift` cents above equal temperament.
inline std::vector<uint8_t> bulkDump(int program, double shift)
{
    std::vector<uint8_t> b{0x7E, 0x7F, 0x08, 0x01, uint8_t(program)};
    const std::string name = "shifted scale   ";
    b.insert(b.end(), name.begin(), name.end());
    for (int key = 0; key < 128; ++key)
        appendPitch(b, std::min(key * 100.0 + shift, 12799.0));
    uint8_t sum = 0;
    for (uint8_t byte : b)
        sum ^= byte;
    b.push_back(sum & 0x7F);
    return b;
}

// Registered parameters 4 and 3: `chan` takes tuning `program` of tuning bank `bank`.
inline MidiTrack& selectTuning(MidiTrack& t, int chan, int bank, int program)
{
    return t.control(chan, 101, 0)
        .control(chan, 100, 4)
        .control(chan, 6, bank)
        .control(chan, 100, 3)
        .control(chan, 6, program);
}

} // namespace sonbrook::test
