/*
 * Replays a song's events once, before playback, tracking each channel's parameter selection and
 * tuning program, and appends one Step for every event that touches tunings. Identical pitch
 * tables are stored once in tunings_. make() installs them in the synthesiser under their index,
 * and play() then looks steps up by event index. make() has to run before play() can switch a
 * synthesiser to those indices. tuningCount() stays right after make() empties tunings_.
 */
#include "tuning_plan.h"

#include <fluidsynth.h>

#include <algorithm>
#include <map>

namespace sonbrook {

namespace {

constexpr int kChannels = 16;
constexpr int kNoTuning = -1;
constexpr uint8_t kDataEntry = 6, kNrpnLsb = 98, kNrpnMsb = 99, kRpnLsb = 100, kRpnMsb = 101, kResetControllers = 121;
constexpr uint8_t kTuningProgramSelect = 3, kTuningBankSelect = 4;

// What FluidSynth keeps per channel that decides its tuning.
struct Channel {
    // 127 in both bytes means no parameter is selected, so data entry changes no tuning until an
    // RPN is chosen.
    uint8_t rpnMsb = 127, rpnLsb = 127; // none selected
    bool nrpn = false;                  // data entry goes to a non-registered parameter
    uint8_t tuningBank = 0;
    // This uses the song's numbering: program 5 of bank 1 is 133. The synthesiser's programs are
    // indices into tunings_ instead.
    int tuning = kNoTuning; // the tuning program it uses (bank << 7 | program)
};

} // namespace

TuningPlan::TuningPlan(const MidiSong& song, uint8_t deviceId)
{
    std::map<int, KeyPitches> programs;  // the song's tuning programs as they stand, by bank << 7 | program
    std::map<KeyPitches, uint16_t> made; // each tuning's index in tunings_
    Channel channels[kChannels];

    // Bit n is set when channel n uses `program`. For example, channels 0 and 9 on program 133
    // give 0x0201.
    const auto channelsOn = [&](int program) {
        uint16_t mask = 0;
        for (int chan = 0; chan < kChannels; ++chan)
            if (channels[chan].tuning == program)
                mask |= uint16_t(1u << chan);
        return mask;
    };
    // Every call appends exactly one step, so steps_ stays in event order for play()'s binary
    // search. Once kMaxTunings tables exist, a new table is dropped and the step keeps no
    // channels, but play() still reports the event as handled.
    const auto step = [&](size_t event, uint16_t mask, const KeyPitches& pitches, bool now) {
        Step s{uint32_t(event)};
        if (mask) {
            auto [it, added] = made.try_emplace(pitches, uint16_t(tunings_.size()));
            if (added && tunings_.size() == kMaxTunings) {
                made.erase(it);
            } else {
                if (added)
                    tunings_.push_back(pitches);
                s = {uint32_t(event), mask, it->second, now};
            }
        }
        steps_.push_back(s);
    };
    // A program no message has set yet is made in equal temperament when first used.
    const auto program = [&](int bankProgram) -> KeyPitches& {
        return programs.try_emplace(bankProgram, equalTemperament()).first->second;
    };

    for (size_t i = 0; i < song.events.size(); ++i) {
        const MidiEvent& e = song.events[i];
        if (e.status == 0xF0) {
            auto body = song.payloadOf(e);
            if (!body.empty() && body.back() == 0xF7)
                body = body.first(body.size() - 1);
            if (resetsChannels(body, deviceId)) {
                // A System On clears each channel's parameter selection, bank and program. The
                // song's program tables survive for later selections.
                std::fill(std::begin(channels), std::end(channels), Channel{});
                continue;
            }
            const auto change = readTuningChange(body, deviceId);
            if (!change)
                continue;
            // Only the keys the message lists change. Channels already on that program move to the
            // new table.
            if (change->kind == TuningChange::Kind::Notes) {
                const int changed = change->bank << 7 | change->program;
                KeyPitches& pitches = program(changed);
                for (const auto& [key, cents] : change->notes)
                    pitches[key] = cents;
                step(i, channelsOn(changed), pitches, change->realtime);
            } else {
                // An octave message rebuilds program 0 from scratch. Channels outside its mask
                // that were already on program 0 follow too, because channelsOn() looks at
                // programs and not at the mask.
                KeyPitches& pitches = programs[0];
                pitches = equalTemperament();
                for (size_t key = 0; key < pitches.size(); ++key)
                    pitches[key] += change->octave[key % 12];
                for (int chan = 0; chan < kChannels; ++chan)
                    if (change->channels & 1u << chan)
                        channels[chan].tuning = 0;
                step(i, channelsOn(0), pitches, change->realtime);
            }
        } else if ((e.status & 0xF0) == 0xB0) {
            Channel& c = channels[e.status & 0x0F];
            switch (e.data1) {
            case kNrpnLsb:
            case kNrpnMsb:
                c.nrpn = true;
                break;
            case kRpnLsb:
                c.rpnLsb = e.data2;
                c.nrpn = false;
                break;
            case kRpnMsb:
                c.rpnMsb = e.data2;
                c.nrpn = false;
                break;
            case kResetControllers:
                c.rpnMsb = c.rpnLsb = 127;
                break;
            case kDataEntry:
                // Only registered parameters 0/3 and 0/4 matter here. Data entry under an NRPN or
                // any other RPN leaves tunings alone.
                if (c.nrpn || c.rpnMsb != 0)
                    break;
                if (c.rpnLsb == kTuningBankSelect) {
                    c.tuningBank = e.data2; // the synthesiser keeps it too, harmlessly
                } else if (c.rpnLsb == kTuningProgramSelect) {
                    c.tuning = c.tuningBank << 7 | e.data2;
                    step(i, uint16_t(1u << (e.status & 0x0F)), program(c.tuning), true);
                }
                break;
            default:
                break;
            }
        }
    }
    count_ = tunings_.size();
}

void TuningPlan::make(fluid_synth_t* synth)
{
    // Index 130, for example, becomes bank 1, program 2.
    for (size_t i = 0; i < tunings_.size(); ++i)
        fluid_synth_activate_key_tuning(synth, int(i / 128), int(i % 128), "", tunings_[i].data(), FALSE);
    tunings_ = {};
}

bool TuningPlan::play(fluid_synth_t* synth, size_t event) const
{
    const auto step =
        std::lower_bound(steps_.begin(), steps_.end(), event, [](const Step& s, size_t e) { return s.event < e; });
    // With no step, the event changes no tuning and the caller passes it to FluidSynth.
    if (step == steps_.end() || step->event != event)
        return false;
    // A null synth skips the loop but still returns true, so the event is consumed without effect.
    for (int chan = 0; synth && chan < kChannels; ++chan)
        if (step->channels & 1u << chan)
            fluid_synth_activate_tuning(synth, chan, step->tuning / 128, step->tuning % 128, step->now);
    return true;
}

} // namespace sonbrook
