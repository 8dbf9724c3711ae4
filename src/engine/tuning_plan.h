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
#include <vector>

struct _fluid_synth_t;

namespace sonbrook {

class TuningPlan {
public:
    // Tunings beyond these (1 KiB each in the synthesiser) leave the channels as they are.
    static constexpr size_t kMaxTunings = 4096;

    TuningPlan() = default;
    explicit TuningPlan(const MidiSong& song, uint8_t deviceId = kDefaultDeviceId);

    // How many distinct tunings the song's channels take.
    size_t tuningCount() const { return count_; }
    // Makes the plan's tunings in `synth`, whose tuning programs it then owns (tuning i is
    // program i % 128 of bank i / 128), and lets the plan's copies go. Allocates.
    void make(_fluid_synth_t* synth);
    // Plays what song.events[event] does to the channels' tunings on `synth`, in place of the
    // event, unless `synth` is null; false when the synthesiser plays the event itself. Never
    // allocates.
    bool play(_fluid_synth_t* synth, size_t event) const;

private:
    struct Step {
        uint32_t event;        // index in song.events
        uint16_t channels = 0; // bit n: channel n takes `tuning`; none when the event only
                               // changes a tuning no channel uses
        uint16_t tuning = 0;
        bool now = false; // notes already sounding on them take it too
    };
    std::vector<Step> steps_; // by event
    std::vector<KeyPitches> tunings_;
    size_t count_ = 0;
};

} // namespace sonbrook
