// A song's tunings, worked out before it plays. FluidSynth makes a new tuning object (and frees
// the old one) for every MIDI Tuning message, and for a channel that selects a tuning program no
// message made yet: the mixing thread must not. The plan follows the song's messages as
// FluidSynth would from the start (tuning programs, which channels use which, registered
// parameters 3 and 4, resets) and lists every tuning they give the channels, to be made in the
// synthesiser beforehand; playing the song then only switches channels between them.
#pragma once

#include "midi_file.h"
#include "tuning_sysex.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sonbrook {

class TuningPlan {
public:
    // Tunings beyond these (1 KiB each in the synthesiser) leave the channels as they are.
    static constexpr size_t kMaxTunings = 4096;

    struct Step {
        uint16_t channels = 0; // bit n: channel n takes `tuning`
        uint16_t tuning = 0;   // index in tunings()
        bool now = false;      // notes already sounding on them take it too
    };

    TuningPlan() = default;
    explicit TuningPlan(const MidiSong& song, uint8_t deviceId = kDefaultDeviceId);

    // The tunings the channels take, each once.
    const std::vector<KeyPitches>& tunings() const { return tunings_; }
    // Frees tunings() once the synthesiser has its own copies.
    void releaseTunings();
    // What song.events[event] does to the channels' tunings, played in its place; null for an
    // event the synthesiser plays itself. Steps may change no channel: the event only changes
    // a tuning no channel uses.
    const Step* stepAt(size_t event) const;

private:
    std::vector<std::pair<uint32_t, Step>> steps_; // by event index
    std::vector<KeyPitches> tunings_;
};

} // namespace sonbrook
