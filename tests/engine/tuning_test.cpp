// MIDI Tuning Standard messages: how they are read, checked against FluidSynth itself, which
// reads them the same way.
#include "synth_voices.h"
#include "tuning_messages.h"
#include "tuning_sysex.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <cmath>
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
    BareSynth() : settings(new_fluid_settings()), synth((quietFluidLog(), new_fluid_synth(settings))) {}
    ~BareSynth()
    {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    void sysEx(const Bytes& body)
    {
        fluid_synth_sysex(synth, reinterpret_cast<const char*>(body.data()), int(body.size()), nullptr, nullptr,
                          nullptr, 0);
    }
    // The pitches of each tuning program FluidSynth holds, by bank << 7 | program.
    std::map<int, KeyPitches> tunings()
    {
        std::map<int, KeyPitches> all;
        fluid_synth_tuning_iteration_start(synth);
        int bank = 0, program = 0;
        while (fluid_synth_tuning_iteration_next(synth, &bank, &program))
            fluid_synth_tuning_dump(synth, bank, program, nullptr, 0, all[bank << 7 | program].data());
        return all;
    }
    fluid_settings_t* settings;
    fluid_synth_t* synth;
};

} // namespace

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

TuningChange notes(bool realtime, uint8_t bank, uint8_t program, std::vector<std::pair<uint8_t, double>> pitches)
{
    TuningChange c;
    c.realtime = realtime;
    c.bank = bank;
    c.program = program;
    c.notes = std::move(pitches);
    return c;
}

TuningChange octave(bool realtime, uint16_t channels, std::array<double, 12> cents)
{
    TuningChange c;
    c.kind = TuningChange::Kind::Octave;
    c.realtime = realtime;
    c.channels = channels;
    c.octave = cents;
    return c;
}

struct ReadCase {
    const char* name;
    Bytes body;
    std::optional<TuningChange> expected;
};

Bytes octave1Byte(Bytes head)
{
    for (int i = 0; i < 12; ++i)
        head.push_back(uint8_t(64 + i - 6));
    return head;
}

Bytes octave2Byte(Bytes head)
{
    for (int i = 0; i < 12; ++i)
        head.insert(head.end(), {uint8_t(0x40 + i), 0x00});
    return head;
}

const Bytes kOneByteOctave = octave1Byte({0x7F, 0x7F, 0x08, 0x08, 0x03, 0x00, 0x05});

Bytes withByte(Bytes b, size_t at, uint8_t value)
{
    b[at] = value;
    return b;
}

const std::array<double, 12> kOneByteCents{-6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5};

std::array<double, 12> twoByteCents()
{
    std::array<double, 12> cents;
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

void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadTuningChange : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTuningChange, ReadsAsFluidSynthDoes)
{
    const ReadCase& c = GetParam();
    const auto change = readTuningChange(c.body);
    EXPECT_EQ(change, c.expected);

    // FluidSynth, given the same message, holds the tuning the change describes, or none.
    BareSynth fluid;
    fluid.sysEx(c.body);
    std::map<int, KeyPitches> expected;
    if (change && change->kind == TuningChange::Kind::Notes) {
        KeyPitches& pitches = expected[change->bank << 7 | change->program] = equalTemperament();
        for (const auto& [key, cents] : change->notes)
            pitches[key] = cents;
    } else if (change) {
        KeyPitches& pitches = expected[0] = equalTemperament();
        for (size_t key = 0; key < 128; ++key)
            pitches[key] += change->octave[key % 12];
    }
    EXPECT_EQ(fluid.tunings(), expected);
}

INSTANTIATE_TEST_SUITE_P(Messages, ReadTuningChange, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ResetCase {
    const char* name;
    Bytes body;
    bool resets;
};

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
    fluid_synth_cc(fluid.synth, 3, 101, 0);
    fluid.sysEx(c.body);
    int rpn = 0;
    fluid_synth_get_cc(fluid.synth, 3, 101, &rpn);
    EXPECT_EQ(rpn == 127, c.resets);
}

INSTANTIATE_TEST_SUITE_P(Messages, ResetsChannels, testing::ValuesIn(kResetCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace sonbrook::test
