// The SysEx messages that bear on tunings, read as FluidSynth reads them: the MIDI Tuning
// Standard's changes it acts on (single-note changes with and without a bank, scale/octave
// tunings in the 1- and 2-byte forms) and the system resets that clear the channels' tunings.
// FluidSynth ignores the other tuning messages (bulk dumps, dump requests): so do we.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace sonbrook {

// A tuning: each key's pitch in cents above key 0 (equal temperament: key n at n * 100).
using KeyPitches = std::array<double, 128>;

KeyPitches equalTemperament();

// The device number FluidSynth answers to unless told otherwise; messages for 0x7F reach all.
constexpr uint8_t kDefaultDeviceId = 0;

struct TuningChange {
    enum class Kind { Notes, Octave };
    Kind kind = Kind::Notes;
    bool realtime = false; // F0 7F: notes already sounding take the change
    // Notes: tuning `program` of tuning bank `bank` takes these pitches (key, cents), in order.
    uint8_t bank = 0, program = 0;
    std::vector<std::pair<uint8_t, double>> notes;
    // Octave: tuning 0 of bank 0 becomes equal temperament with these cents added to each pitch
    // class from C, and the channels of `channels` (bit n: channel n) take it.
    std::array<double, 12> octave{};
    uint16_t channels = 0;

    bool operator==(const TuningChange&) const = default;
};

// What the SysEx `body` (without its F0 and F7) changes, or nothing when FluidSynth leaves the
// tunings as they are: another message, another device's, a form it ignores, a malformed one,
// or single-note changes that all say "no change".
std::optional<TuningChange> readTuningChange(std::span<const uint8_t> body, uint8_t deviceId = kDefaultDeviceId);

// Whether FluidSynth resets every channel on `body`, their tunings included: GM or GM2 System
// On, GS reset (mode set), XG System On.
bool resetsChannels(std::span<const uint8_t> body, uint8_t deviceId = kDefaultDeviceId);

} // namespace sonbrook
