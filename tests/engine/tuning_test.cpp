// MIDI Tuning Standard messages: how they are read (checked against FluidSynth itself, which
// reads them the same way) and what the notes sound like around them.
#include "engine_fixture.h"
#include "sine_font.h"
#include "synth_voices.h"
#include "tuning_messages.h"
#include "tuning_plan.h"
#include "tuning_sysex.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sonbrook::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A synthesiser without fonts, to see what FluidSynth makes of a message.
struct BareSynth {
    // quietFluidLog runs through the comma operator before new_fluid_synth, so the synth is
    // created with logging already quietened. settings is declared before synth and so is
    // initialised first.
    BareSynth() : settings(new_fluid_settings()), synth((quietFluidLog(), new_fluid_synth(settings))) {}
    ~BareSynth()
    {
        // The synth is deleted before the settings it was created from.
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    void sysEx(const Bytes& body)
    {
        // No response buffer is given, so FluidSynth only applies the message. The body is passed
        // as it is, without framing bytes.
        fluid_synth_sysex(synth, reinterpret_cast<const char*>(body.data()), int(body.size()), nullptr, nullptr,
                          nullptr, 0);
    }
    // The pitches of each tuning program FluidSynth holds, by bank << 7 | program.
    std::map<int, KeyPitches> tunings()
    {
        // One entry per tuning FluidSynth holds. Each key combines bank and program, so bank 2
        // program 5 becomes 2 << 7 | 5 = 261.
        std::map<int, KeyPitches> all;
        fluid_synth_tuning_iteration_start(synth);
        int bank = 0, program = 0;
        // all[...] creates the entry, and fluid_synth_tuning_dump writes the 128 key pitches, in
        // cents, into it.
        while (fluid_synth_tuning_iteration_next(synth, &bank, &program))
            fluid_synth_tuning_dump(synth, bank, program, nullptr, 0, all[bank << 7 | program].data());
        return all;
    }
    fluid_settings_t* settings;
    fluid_synth_t* synth;
};

} // namespace

// gtest prints a TuningChange with this in failure messages: the kind, bank, program, channel
// mask, then the key=cents pairs and the twelve octave offsets.
void PrintTo(const TuningChange& c, std::ostream* out)
{
    *out << (c.realtime ? "real-time " : "") << (c.kind == TuningChange::Kind::Notes ? "notes" : "octave") << " bank "
         << int(c.bank) << " program " << int(c.program) << " channels " << c.channels << ":";
    for (const auto& [key, cents] : c.notes)
        *out << " " << int(key) << "=" << cents;
    for (double cents : c.octave)
        *out << " " << cents;
}

namespace {

// kind keeps its default, which the read cases expect for note changes. channels and octave also
// keep their defaults.
TuningChange notes(bool realtime, uint8_t bank, uint8_t program, std::vector<std::pair<uint8_t, double>> pitches)
{
    TuningChange c;
    c.realtime = realtime;
    c.bank = bank;
    c.program = program;
    c.notes = std::move(pitches);
    return c;
}

// bank and program keep their defaults, so an octave change compares equal only with those left
// unset.
TuningChange octave(bool realtime, uint16_t channels, std::array<double, 12> cents)
{
    TuningChange c;
    c.kind = TuningChange::Kind::Octave;
    c.realtime = realtime;
    c.channels = channels;
    c.octave = cents;
    return c;
}

// expected is empty when readTuningChange must reject the body. FluidSynth must then hold no
// tuning either.
struct ReadCase {
    const char* name;
    Bytes body;
    std::optional<TuningChange> expected;
};

// Appends twelve one-byte offsets, 58 to 69. With 64 as zero, they read as -6 to +5 cents, the
// values in kOneByteCents.
Bytes octave1Byte(Bytes head)
{
    for (int i = 0; i < 12; ++i)
        head.push_back(uint8_t(64 + i - 6));
    return head;
}

// Appends twelve two-byte offsets, each 0x40 + i followed by 0x00.
Bytes octave2Byte(Bytes head)
{
    for (int i = 0; i < 12; ++i)
        head.insert(head.end(), {uint8_t(0x40 + i), 0x00});
    return head;
}

// A real-time one-byte octave message whose mask bytes 03 00 05 give channels (3 << 14) | (0 << 7)
// | 5 = 0xC005: channels 14, 15, 0 and 2.
const Bytes kOneByteOctave = octave1Byte({0x7F, 0x7F, 0x08, 0x08, 0x03, 0x00, 0x05});

// Copies the body with one byte replaced. At index 10 it sets the high bit in the fourth octave
// byte, after the seven header bytes.
Bytes withByte(Bytes b, size_t at, uint8_t value)
{
    b[at] = value;
    return b;
}

const std::array<double, 12> kOneByteCents{-6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5};

std::array<double, 12> twoByteCents()
{
    std::array<double, 12> cents;
    // A 14-bit value centred on 8192 spans ±100 cents. For i = 0, 0x40 << 7 = 8192 gives 0 cents.
    // For i = 1, 8320 - 8192 = 128 gives 128 * 200 / 16384 = 1.5625 cents.
    for (int i = 0; i < 12; ++i)
        cents[size_t(i)] = (((0x40 + i) << 7) - 8192) * (200.0 / 16384.0);
    return cents;
}

// 60.5 semitones: 3C 40 00, 8192 / 16384 of a semitone above key 60.
const std::vector<ReadCase> kReadCases = {
    {"RealTimeNoteChange",
     {0x7F, 0x7F, 0x08, 0x02, 0x05, 0x01, 0x3C, 0x3C, 0x40, 0x00},
     notes(true, 0, 5, {{60, 6050}})},
    {"NonRealTimeNoteChange",
     {0x7E, 0x7F, 0x08, 0x02, 0x05, 0x01, 0x3C, 0x3C, 0x40, 0x00},
     notes(false, 0, 5, {{60, 6050}})},
    {"ForDeviceZero", {0x7F, 0x00, 0x08, 0x02, 0x05, 0x01, 0x3C, 0x3C, 0x40, 0x00}, notes(true, 0, 5, {{60, 6050}})},
    {"ForAnotherDevice", {0x7F, 0x10, 0x08, 0x02, 0x05, 0x01, 0x3C, 0x3C, 0x40, 0x00}, std::nullopt},
    {"NoteChangeInBankKeysInOrder",
     {0x7E, 0x7F, 0x08, 0x07, 0x03, 0x04, 0x03, 0x3C, 0x3C, 0x40, 0x00, 0x40, 0x41, 0x00, 0x01, 0x3C, 0x3D, 0x00, 0x00},
     notes(false, 3, 4, {{60, 6050}, {64, 6500 + 100.0 / 16384}, {60, 6100}})},
    {"NoChangeKeysSkipped",
     {0x7F, 0x7F, 0x08, 0x02, 0x00, 0x02, 0x3C, 0x7F, 0x7F, 0x7F, 0x3E, 0x3E, 0x00, 0x00},
     notes(true, 0, 0, {{62, 6200}})},
    {"OnlyNoChangeKeys", {0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 0x3C, 0x7F, 0x7F, 0x7F}, std::nullopt},
    {"CountAboveTheKeys", {0x7F, 0x7F, 0x08, 0x02, 0x00, 0x02, 0x3C, 0x3C, 0x40, 0x00}, std::nullopt},
    {"CountBelowTheKeys", {0x7F, 0x7F, 0x08, 0x02, 0x00, 0x00, 0x3C, 0x3C, 0x40, 0x00}, std::nullopt},
    {"CutShort", {0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 0x3C, 0x3C, 0x20}, std::nullopt},
    {"HighBitInAPitch", {0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 0x3C, 0x3C, 0xA0, 0x00}, std::nullopt},
    {"HighBitInTheProgram", {0x7F, 0x7F, 0x08, 0x02, 0x85, 0x01, 0x3C, 0x3C, 0x40, 0x00}, std::nullopt},
    {"OctaveOneByte", kOneByteOctave, octave(true, 0xC005, kOneByteCents)},
    {"OctaveTwoBytes", octave2Byte({0x7E, 0x7F, 0x08, 0x09, 0x00, 0x7F, 0x7F}), octave(false, 0x3FFF, twoByteCents())},
    {"OctaveOneByteShort", Bytes(kOneByteOctave.begin(), kOneByteOctave.end() - 1), std::nullopt},
    {"OctaveOneByteHighBit", withByte(kOneByteOctave, 10, 0x90), std::nullopt},
    {"BulkDump", bulkDump(3, 25), std::nullopt},
    {"DumpRequest", {0x7E, 0x7F, 0x08, 0x00, 0x03}, std::nullopt},
    {"HeaderOnly", {0x7F, 0x7F, 0x08}, std::nullopt},
    {"GeneralMidiOn", {0x7E, 0x7F, 0x09, 0x01}, std::nullopt},
};

// Only the name is printed, so failures name the case rather than dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadTuningChange : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTuningChange, ReadsAsFluidSynthDoes)
{
    const ReadCase& c = GetParam();
    // readTuningChange gives a TuningChange or nothing. It must match the case, and then also what
    // FluidSynth makes of the same bytes.
    const auto change = readTuningChange(c.body);
    EXPECT_EQ(change, c.expected);

    // FluidSynth, given the same message, holds the tuning the change describes, or none.
    BareSynth fluid;
    fluid.sysEx(c.body);
    // An empty map stands for a rejected message: FluidSynth must then hold no tuning at all.
    std::map<int, KeyPitches> expected;
    if (change && change->kind == TuningChange::Kind::Notes) {
        // A note change becomes equal temperament at its bank and program, with each listed key
        // replaced in order. A key listed twice keeps its later pitch.
        KeyPitches& pitches = expected[change->bank << 7 | change->program] = equalTemperament();
        for (const auto& [key, cents] : change->notes)
            pitches[key] = cents;
    } else if (change) {
        // An octave change is expected as the tuning at bank 0 program 0, with every key offset by
        // its pitch class, key % 12. Key 69 takes octave[9].
        KeyPitches& pitches = expected[0] = equalTemperament();
        for (size_t key = 0; key < 128; ++key)
            pitches[key] += change->octave[key % 12];
    }
    EXPECT_EQ(fluid.tunings(), expected);
}

// The case name becomes the test name, so each message shows up as its own test.
INSTANTIATE_TEST_SUITE_P(Messages, ReadTuningChange, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ResetCase {
    const char* name;
    Bytes body;
    bool resets;
};

// The GS checksums make the address and data bytes sum to a multiple of 128. For 40 00 7F 00 the
// sum is 0xBF, 191, so the checksum is 128 - 63 = 0x41. For 40 00 7F 7F it is 128 - 62 = 0x42.
// 0x40 fails this.
const std::vector<ResetCase> kResetCases = {
    {"GeneralMidiOn", {0x7E, 0x7F, 0x09, 0x01}, true},
    {"GeneralMidi2On", {0x7E, 0x00, 0x09, 0x03}, true},
    {"GeneralMidiOff", {0x7E, 0x7F, 0x09, 0x02}, false},
    {"GeneralMidiOnForAnotherDevice", {0x7E, 0x10, 0x09, 0x01}, false},
    {"GsReset", {0x41, 0x00, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41}, true},
    {"GsResetToGeneralMidi", {0x41, 0x7F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x42}, true},
    {"GsResetBadChecksum", {0x41, 0x00, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x40}, false},
    {"GsResetForAnotherDevice", {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41}, false},
    {"GsDrumPart", {0x41, 0x00, 0x42, 0x12, 0x40, 0x10, 0x15, 0x01, 0x1A}, false},
    {"XgOn", {0x43, 0x00, 0x4C, 0x00, 0x00, 0x7E, 0x00}, true},
    {"XgResetToFactory", {0x43, 0x7F, 0x4C, 0x00, 0x00, 0x7F, 0x00}, true},
    {"XgOnForAnotherDevice", {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00}, false},
    {"XgOnTooLong", {0x43, 0x00, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0x00}, false},
    {"TuningChange", {0x7F, 0x7F, 0x08, 0x02, 0x05, 0x01, 0x3C, 0x3C, 0x40, 0x00}, false},
};

void PrintTo(const ResetCase& c, std::ostream* out)
{
    *out << c.name;
}

class ResetsChannels : public testing::TestWithParam<ResetCase> {};

TEST_P(ResetsChannels, AsFluidSynthDoes)
{
    const ResetCase& c = GetParam();
    EXPECT_EQ(resetsChannels(c.body), c.resets);
    // A reset clears the registered parameter a channel had selected.
    BareSynth fluid;
    // Channel 3's controller 101 is set to 0 before the message. A reset in FluidSynth sets it to
    // 127, which is what tells a reset apart.
    fluid_synth_cc(fluid.synth, 3, 101, 0);
    fluid.sysEx(c.body);
    int rpn = 0;
    fluid_synth_get_cc(fluid.synth, 3, 101, &rpn);
    // resetsChannels must say reset exactly when FluidSynth cleared the controller.
    EXPECT_EQ(rpn == 127, c.resets);
}

INSTANTIATE_TEST_SUITE_P(Messages, ResetsChannels, testing::ValuesIn(kResetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A song that fails to parse is reported, and an empty song is returned.
MidiSong songOf(const MidiBuilder& b)
{
    MidiSong song;
    EXPECT_EQ(parseMidi(b.bytes(), song), MidiReadError::None);
    return song;
}

// FluidSynth given a song's events itself (its tuning messages and registered parameters among
// them), and given them through the plan, renders the same samples: the plan follows the song's
// tunings as FluidSynth does. Each song also renders otherwise without its tunings, so that it
// shows them.
struct PlanCase {
    const char* name;
    // Adds the case's events to a track that already sets program 0 on channels 0 to 2.
    std::function<void(MidiTrack&)> write;
};

void PrintTo(const PlanCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::vector<PlanCase> kPlanCases = {
    {"BankAndProgramSelected",
     [](MidiTrack& t) {
         // Both notes sound through a real-time change at 0.2 s. A non-real-time change at 0.3 s
         // should reach only the note started at 0.5 s.
         selectTuning(t, 0, 2, 5).note(0, 60, 100, ticksAt(0.45)).note(0, 64, 100, ticksAt(0.45));
         t.at(ticksAt(0.2)).sysEx(noteTuning(true, 2, 5, {{60, 6020}, {64, 6380}}));
         t.at(ticksAt(0.3)).sysEx(noteTuning(false, 2, 5, {{60, 5950}}));
         t.at(ticksAt(0.5)).note(0, 60, 100, ticksAt(0.3));
     }},
    {"ChannelsSharingAProgram",
     [](MidiTrack& t) {
         selectTuning(t, 0, 0, 1).note(0, 60, 100, ticksAt(0.6));
         // Channels 0 and 1 select the same program, and channel 2 plays alongside. One real-time
         // change at 0.2 s lists keys for all three notes.
         selectTuning(t, 1, 0, 1).note(1, 67, 100, ticksAt(0.6)).note(2, 72, 100, ticksAt(0.6));
         t.at(ticksAt(0.2)).sysEx(noteTuning(true, -1, 1, {{60, 6040}, {67, 6650}, {72, 7240}}));
     }},
    {"DataEntryForAnNrpnSelectsNoTuning",
     [](MidiTrack& t) {
         // Controllers 101 and 100 pick registered parameter 0x0003, tuning program select.
         // Controller 99 then picks a non-registered one, so the first data entry selects no
         // tuning. At 0.4 s controller 100 picks the registered parameter again, and data entry 1
         // selects program 1.
         t.control(0, 101, 0).control(0, 100, 3).control(0, 99, 1).control(0, 6, 1).note(0, 60, 100, ticksAt(0.3));
         t.at(ticksAt(0.1)).sysEx(noteTuning(true, -1, 1, {{60, 6050}}));
         t.at(ticksAt(0.4)).control(0, 100, 3).control(0, 6, 1).note(0, 60, 100, ticksAt(0.3));
     }},
    {"ResetControllersDropsTheParameter",
     [](MidiTrack& t) {
         t.sysEx(noteTuning(false, -1, 1, {{60, 6050}}));
         // Reset All Controllers between choosing the parameter and the data entry drops the
         // choice, so the first note stays untuned. The second note, after a full reselection,
         // takes program 1.
         t.control(0, 101, 0).control(0, 100, 3).control(0, 121, 0).control(0, 6, 1).note(0, 60, 100, ticksAt(0.3));
         t.at(ticksAt(0.4)).control(0, 101, 0).control(0, 100, 3).control(0, 6, 1).note(0, 60, 100, ticksAt(0.3));
     }},
    {"OctaveThenANoteChangeOfItsProgram",
     [](MidiTrack& t) {
         // Mask 0x0005 names channels 0 and 2, raising E by 20 cents and lowering G by 15. Channel
         // 1 plays the same key as channel 0. At 0.3 s a real-time note change of program 0
         // follows.
         t.sysEx(octaveTuning(true, 0x0005, {0, 0, 0, 0, 20, 0, 0, -15, 0, 0, 0, 0}));
         t.note(0, 64, 100, ticksAt(0.6)).note(1, 64, 100, ticksAt(0.6)).note(2, 67, 100, ticksAt(0.6));
         t.at(ticksAt(0.3)).sysEx(noteTuning(true, -1, 0, {{64, 6333}, {67, 6777}}));
     }},
    {"OctaveRetunesChannelsUsingProgramZero",
     [](MidiTrack& t) {
         selectTuning(t, 0, 0, 0).note(0, 62, 100, ticksAt(0.3));
         // An octave message with an empty mask, after channel 0 has selected program 0. The
         // second note must still sound D raised 33 cents, for untuned must differ.
         t.at(ticksAt(0.2)).sysEx(octaveTuning(false, 0, {0, 0, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
         t.at(ticksAt(0.35)).note(0, 62, 100, ticksAt(0.3));
     }},
    {"ResetsClearTheChannelsTunings",
     [](MidiTrack& t) {
         selectTuning(t, 0, 3, 4).note(0, 60, 100, ticksAt(0.2));
         t.at(ticksAt(0.1)).sysEx(noteTuning(true, 3, 4, {{60, 6070}}));
         // General MIDI On at 0.25 s resets the channel. The parameter is chosen again so that
         // data entry 4 selects program 4 in bank 0.
         t.at(ticksAt(0.25)).sysEx({0x7E, 0x7F, 0x09, 0x01}).program(0, 0).note(0, 60, 100, ticksAt(0.2));
         t.control(0, 101, 0).control(0, 100, 3).control(0, 6, 4); // bank 0 again
         // Program 4 of bank 3 and the bank-less program 4 get different pitches at the same
         // moment. Only the bank the channel now uses may be heard.
         t.at(ticksAt(0.5)).sysEx(noteTuning(true, 3, 4, {{60, 5990}})).sysEx(noteTuning(true, -1, 4, {{60, 6030}}));
         t.note(0, 60, 100, ticksAt(0.2));
         // XG On at 0.75 s resets the channel once more before the last short note.
         t.at(ticksAt(0.75)).sysEx({0x43, 0x00, 0x4C, 0x00, 0x00, 0x7E, 0x00}).program(0, 0).note(0, 60, 100, 96);
     }},
    {"ProgramUsedBeforeAnyMessageDefinesIt",
     [](MidiTrack& t) {
         // Program 9 is selected while no message has defined it. The real-time definition at 0.2
         // s retunes the note already sounding.
         selectTuning(t, 0, 0, 9).note(0, 60, 100, ticksAt(0.5));
         t.at(ticksAt(0.2)).sysEx(noteTuning(true, -1, 9, {{60, 6015}}));
     }},
    {"ATuningComingBack",
     [](MidiTrack& t) {
         selectTuning(t, 0, 1, 1).note(0, 60, 100, ticksAt(0.8));
         // Key 60 alternates between 6025 and 6000 cents six times while the note sounds.
         for (int i = 1; i <= 6; ++i)
             t.at(ticksAt(0.1 * i)).sysEx(noteTuning(true, 1, 1, {{60, i % 2 ? 6025 : 6000}}));
     }},
    {"TuningBankKeptForLaterPrograms",
     [](MidiTrack& t) {
         selectTuning(t, 0, 3, 1).note(0, 60, 100, ticksAt(0.2));
         // A non-real-time change defines program 2 of bank 3 while the channel uses program 1.
         // The later data entry, with tuning program select still chosen, switches to it and keeps
         // bank 3.
         t.sysEx(noteTuning(false, 3, 2, {{60, 6060}}));
         t.at(ticksAt(0.3)).control(0, 6, 2).note(0, 60, 100, ticksAt(0.2)); // program 2 of bank 3
     }},
};

// Renders `song` on FluidSynth with a General MIDI font, dry, block by block as the engine does;
// each event goes to `play` first, which may play it instead.
std::vector<float> renderOnFluid(const MidiSong& song, const std::function<void(fluid_synth_t*)>& prepare,
                                 const std::function<bool(fluid_synth_t*, size_t)>& play)
{
    quietFluidLog();
    fluid_settings_t* settings = new_fluid_settings();
    // Reverb and chorus are off, so each render holds only the notes and two renders can be
    // compared exactly.
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    fluid_synth_sfload(synth, kSmallFont, 1);
    prepare(synth);
    // Timeline turns ticks into frames at 44100. The render runs 4410 frames, 0.1 s, past the last
    // event's frame.
    const Timeline timeline(song, 44100);
    const uint64_t end = timeline.frameAt(song.lastTick) + 4410;
    std::vector<float> out;
    float left[64], right[64];
    for (uint64_t frame = 0, next = 0; frame < end; frame += 64) {
        // Every event whose frame falls before the end of this 64-frame block is given before the
        // block is rendered. Its timing therefore rounds down to the block's start.
        for (; next < song.events.size() && timeline.frameAt(song.events[next].tick) < frame + 64; ++next) {
            const MidiEvent& e = song.events[next];
            // play can take an event, returning true so that it is not given here as well.
            if (play(synth, next))
                continue;
            const int chan = e.status & 0x0F;
            switch (e.status & 0xF0) {
            case 0x80:
                fluid_synth_noteoff(synth, chan, e.data1);
                break;
            case 0x90:
                fluid_synth_noteon(synth, chan, e.data1, e.data2);
                break;
            case 0xB0:
                fluid_synth_cc(synth, chan, e.data1, e.data2);
                break;
            case 0xC0:
                fluid_synth_program_change(synth, chan, e.data1);
                break;
            // Any other status is handled as a system exclusive message. The last byte of its
            // payload is left out.
            default: {
                const auto body = song.payloadOf(e);
                fluid_synth_sysex(synth, reinterpret_cast<const char*>(body.data()), int(body.size() - 1), nullptr,
                                  nullptr, nullptr, 0);
            }
            }
        }
        // Each block appends 64 left samples, then 64 right, so out is interleaved by block, not
        // by frame.
        fluid_synth_write_float(synth, 64, left, 0, 1, right, 0, 1);
        out.insert(out.end(), left, left + 64);
        out.insert(out.end(), right, right + 64);
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return out;
}

class TuningPlanOnFluid : public testing::TestWithParam<PlanCase> {};

TEST_P(TuningPlanOnFluid, RendersAsFluidSynthGivenTheMessages)
{
    MidiBuilder b(0);
    auto& t = b.track();
    // The programs on channels 0 to 2 come first, so every channel starts from a set program
    // before the case's events.
    GetParam().write(t.program(0, 0).program(1, 0).program(2, 0));
    const MidiSong song = songOf(b);
    TuningPlan plan(song);
    const auto nothing = [](fluid_synth_t*) {};
    // Three renders: FluidSynth given every event; the plan's tunings made up front with the plan
    // playing the events; and the plan given a null synth, so no tuning reaches FluidSynth.
    const auto fluid = renderOnFluid(song, nothing, [](fluid_synth_t*, size_t) { return false; });
    const auto planned = renderOnFluid(
        song, [&](fluid_synth_t* synth) { plan.make(synth); },
        [&](fluid_synth_t* synth, size_t event) { return plan.play(synth, event); });
    const auto untuned =
        renderOnFluid(song, nothing, [&](fluid_synth_t*, size_t event) { return plan.play(nullptr, event); });
    ASSERT_EQ(planned.size(), fluid.size());
    // The planned render must equal FluidSynth's exactly, float for float. The untuned one must
    // differ, or the case would not test its tunings.
    EXPECT_TRUE(planned == fluid);
    EXPECT_FALSE(untuned == fluid);
}

INSTANTIATE_TEST_SUITE_P(Songs, TuningPlanOnFluid, testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A tuning the channels take again is the one made before: equal temperament, key 60 raised,
// then back where it was.
TEST(TuningPlan, MakesEachTuningOnce)
{
    MidiBuilder b(0);
    auto& t = b.track();
    // Each of the six messages alternates key 60 between raised and plain. The second plain tuning
    // is the same as the first, so the plan makes 2.
    selectTuning(t, 0, 1, 1);
    for (int i = 1; i <= 6; ++i)
        t.at(ticksAt(0.1 * i)).sysEx(noteTuning(true, 1, 1, {{60, i % 2 ? 6025 : 6000}}));
    EXPECT_EQ(TuningPlan(songOf(b)).tuningCount(), 2u);
}

// A song of more tunings than the plan makes keeps the channels as they are past the limit: its
// changes there no longer reach FluidSynth, which would allocate.
TEST(TuningPlan, StopsAtItsLimit)
{
    MidiBuilder b(0);
    auto& t = b.track();
    selectTuning(t, 0, 0, 0).note(0, 60, 100, 480);
    // Every message gives a distinct pair of pitches: key i % 128 at i cents, key i / 128 at 1 +
    // i. No two tunings coincide, and the count runs 20 past the limit.
    for (size_t i = 1; i <= TuningPlan::kMaxTunings + 20; ++i)
        t.sysEx(noteTuning(true, -1, 0, {{int(i % 128), double(i)}, {int(i / 128), 1.0 + double(i)}}));
    const MidiSong song = songOf(b);
    TuningPlan plan(song);
    EXPECT_EQ(plan.tuningCount(), TuningPlan::kMaxTunings);
    // play returns true for a change near the end, so it is taken and never reaches FluidSynth.
    EXPECT_TRUE(plan.play(nullptr, song.events.size() - 3)); // a change past the limit: not FluidSynth's
}

constexpr DWORD kRate = 44100;
constexpr double kA = 440;                                    // the sine font's note, key 69
// 440 * 2^(50/1200), about 452.9 Hz: key 69 a quarter of a semitone sharp.
const double kQuarterSharp = kA * std::pow(2.0, 50.0 / 1200); // key 69 tuned to 6950 cents

// Songs on a font of one sine (440 Hz at key 69), without reverb and chorus: every note is a sine
// whose frequency is the pitch FluidSynth gave it.
class TuningTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Font handle 0 sets the default fonts for every stream. Preset -1 maps the sine to all
        // presets of bank 0.
        sine_ = BASS_MIDI_FontInit(writeSineSf2(dir_.file("sine.sf2"), kA, 69).c_str(), 0);
        ASSERT_NE(sine_, 0u);
        const BASS_MIDI_FONT entry{sine_, -1, 0};
        ASSERT_TRUE(BASS_MIDI_StreamSetFonts(0, &entry, 1));
    }
    void TearDown() override
    {
        // The engine is torn down before the font it may still use is freed.
        EngineTest::TearDown();
        BASS_MIDI_FontFree(sine_);
    }

    HSTREAM openDry(const MidiBuilder& b, DWORD flags = BASS_STREAM_DECODE)
    {
        const HSTREAM s = open(b, flags, kRate);
        BASS_MIDI_RENDER dry;
        // Reverb and chorus are off, so the output is the bare sine whose zero crossings give its
        // frequency.
        dry.reverb = dry.chorus = FALSE;
        EXPECT_TRUE(BASS_MIDI_StreamSetRender(s, &dry));
        return s;
    }
    std::vector<int16_t> render(const MidiBuilder& b) { return decodeAll(openDry(b)); }

    // The frequency of the left channel over [from, to) seconds of `pcm`, from its rising zero
    // crossings.
    static double frequencyOf(const std::vector<int16_t>& pcm, double from, double to)
    {
        double first = -1, last = -1;
        int crossings = 0;
        // pcm is stereo 16-bit, so frame i's left sample is at 2i. The range is clipped to both
        // the window and the data.
        for (size_t i = size_t(from * kRate); i + 1 < size_t(to * kRate) && 2 * i + 2 < pcm.size(); ++i) {
            const double a = pcm[2 * i], b = pcm[2 * i + 2];
            if (a < 0 && b >= 0) {
                // The crossing is placed between the two samples by linear interpolation. a = -100
                // and b = 300 put it a quarter of a frame past i.
                last = double(i) + a / (a - b);
                if (crossings++ == 0)
                    first = last;
            }
        }
        // The count of whole periods between the first and last crossing, over their distance.
        // Eleven crossings spanning 1000 frames give 10 * 44100 / 1000 = 441 Hz. With fewer than
        // two crossings it gives 0.
        return crossings < 2 ? 0 : (crossings - 1) * double(kRate) / (last - first);
    }

    static long firstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
    {
        // Compares samples up to the shorter length and returns a frame, half the sample index. -1
        // means no difference there.
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i])
                return long(i / 2);
        return -1;
    }

    // The block of 64 frames in which `seconds` falls: where an event there takes effect.
    static long blockOf(double seconds) { return long(seconds * kRate) / 64 * 64; }

    HSOUNDFONT sine_ = 0;
};

// Channel 0 uses tuning program 1; a real-time change of it retunes the note already sounding,
// from the block of the message on.
TEST_F(TuningTest, RealTimeChangeRetunesTheSoundingNoteFromItsBlock)
{
    const auto song = [](bool change) {
        MidiBuilder b(0);
        auto& t = b.track();
        selectTuning(t, 0, 0, 1).note(0, 69, 100, ticksAt(0.8));
        // The real-time change lands at 0.3 s while the note sounds. The plain song leaves it out,
        // for comparison.
        if (change)
            t.at(ticksAt(0.3)).sysEx(noteTuning(true, -1, 1, {{69, 6950}}));
        return b;
    };
    const auto changed = render(song(true)), plain = render(song(false));
    EXPECT_NEAR(frequencyOf(changed, 0.05, 0.29), kA, 0.2);
    EXPECT_NEAR(frequencyOf(changed, 0.32, 0.75), kQuarterSharp, 0.2);
    EXPECT_NEAR(frequencyOf(plain, 0.32, 0.75), kA, 0.2);
    const long from = firstDifference(changed, plain);
    // 0.3 s is frame 13230, in the block starting at 206 * 64 = 13184. The two renders must part
    // within the first 8 frames of that block.
    EXPECT_GE(from, blockOf(0.3));
    EXPECT_LT(from, blockOf(0.3) + 8);
}

// A non-real-time change (with a bank) leaves the sounding note as it is; the next one takes it.
TEST_F(TuningTest, NonRealTimeChangeWaitsForTheNextNote)
{
    const auto song = [](bool change) {
        MidiBuilder b(0);
        auto& t = b.track();
        selectTuning(t, 0, 2, 7).note(0, 69, 100, ticksAt(0.45));
        t.at(ticksAt(0.5)).note(0, 69, 100, ticksAt(0.45));
        // The non-real-time change at 0.3 s lands during the first note, which must not change.
        // 0.5 s falls in the block at 344 * 64 = 22016, where the second note starts.
        if (change)
            t.at(ticksAt(0.3)).sysEx(noteTuning(false, 2, 7, {{69, 6950}}));
        return b;
    };
    const auto changed = render(song(true)), plain = render(song(false));
    const long from = firstDifference(changed, plain);
    EXPECT_GE(from, blockOf(0.5));
    EXPECT_LT(from, blockOf(0.5) + 8);
    EXPECT_NEAR(frequencyOf(changed, 0.55, 0.9), kQuarterSharp, 0.2);
}

// A scale/octave tuning retunes the channels its mask names, and only those.
TEST_F(TuningTest, OctaveTuningTakesTheChannelsOfItsMask)
{
    for (int chan : {0, 1, 14}) {
        MidiBuilder b(0);
        auto& t = b.track();
        // Mask 0x4002 names channels 1 and 14, not 0. Pitch class 9 gets +30 cents, so key 69
        // there sounds at 440 * 2^(30/1200) Hz.
        t.sysEx(octaveTuning(false, 0x4002, {0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0})).note(chan, 69, 100, ticksAt(0.5));
        const double expected = chan == 0 ? kA : kA * std::pow(2.0, 30.0 / 1200);
        EXPECT_NEAR(frequencyOf(render(b), 0.05, 0.45), expected, 0.2) << "channel " << chan;
    }
}

// A seek, and the turn of a loop, find the tuning the song has at their position, whatever was
// played before.
TEST_F(TuningTest, SeeksAndLoopsStartFromTheTuningOfTheirPosition)
{
    MidiBuilder b(0);
    auto& t = b.track();
    selectTuning(t, 0, 0, 3).note(0, 69, 100, ticksAt(0.3));
    t.at(ticksAt(0.5)).sysEx(noteTuning(false, -1, 3, {{69, 6950}}));
    t.at(ticksAt(0.6)).note(0, 69, 100, ticksAt(0.3));
    // Four bytes a frame: two channels of 16-bit samples.
    const auto frames = [](double seconds) { return QWORD(seconds * kRate) * 4; };

    const HSTREAM s = openDry(b);
    // A seek to 0.55 s, after the non-real-time change at 0.5 s: the note that starts 0.05 s later
    // must sound sharp.
    ASSERT_TRUE(BASS_ChannelSetPosition(s, frames(0.55), BASS_POS_BYTE));
    EXPECT_NEAR(frequencyOf(decodeAll(s), 0.1, 0.3), kQuarterSharp, 0.2); // the note at 0.6 s
    // Back at 0, the first note plays before the change and so sounds at 440 Hz.
    ASSERT_TRUE(BASS_ChannelSetPosition(s, 0, BASS_POS_BYTE));
    EXPECT_NEAR(frequencyOf(decodeAll(s), 0.05, 0.25), kA, 0.2);

    const HSTREAM loop = openDry(b, BASS_STREAM_DECODE | BASS_SAMPLE_LOOP);
    // Two turns of a 0.9 s song, as stereo 16-bit samples. The call must fill all of them, for
    // looping never ends.
    std::vector<int16_t> turns(size_t(2 * 0.9 * kRate) * 2);
    ASSERT_EQ(BASS_ChannelGetData(loop, turns.data(), DWORD(turns.size() * 2)), DWORD(turns.size() * 2));
    EXPECT_NEAR(frequencyOf(turns, 0.65, 0.85), kQuarterSharp, 0.2);
    // After the turn at 0.9 s, the first note must again sound at 440 Hz, even though the tuning
    // was sharp just before.
    EXPECT_NEAR(frequencyOf(turns, 0.95, 1.15), kA, 0.2); // the first note, second time round
}

// Malformed and cut tuning messages change nothing and the song plays to its end.
TEST_F(TuningTest, MalformedTuningMessagesChangeNothing)
{
    MidiBuilder b(0);
    auto& t = b.track();
    selectTuning(t, 0, 0, 0).note(0, 69, 100, ticksAt(0.6));
    t.at(ticksAt(0.1));
    for (const ReadCase& c : kReadCases)
        if (!c.expected && !resetsChannels(c.body)) // a reset would end the note
            t.sysEx(c.body);
    // An empty body, a single byte, and a note change cut off after its count.
    t.sysEx({}).sysEx({0x7F}).sysEx({0x7F, 0x7F, 0x08, 0x02, 0x00, 0x7F});
    t.at(ticksAt(0.7)).event({0xF0, 0x40, 0x7F, 0x7F, 0x08, 0x02, 0x00}); // announces more than the file holds
    const auto pcm = render(b);
    ASSERT_GE(pcm.size(), size_t(0.6 * kRate) * 2);
    // None of these may change the note, which still sounds at 440 Hz almost to its end.
    EXPECT_NEAR(frequencyOf(pcm, 0.05, 0.55), kA, 0.2);
}

} // namespace
} // namespace sonbrook::test
