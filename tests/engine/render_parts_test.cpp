// The plan of a song's parts: short songs whole, parts in order on the effects' cycles,
// boundaries where little sounds.
#include "midi_builder.h"
#include "midi_file.h"
#include "render_parts.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace sonbrook;
using namespace sonbrook::test;

namespace {

constexpr uint32_t kRate = 44100;
// A note every quarter second, each `length` seconds long, but none starting in [gapFrom, gapTo).
MidiSong steadyNotes(double seconds, double length = 0.2, double gapFrom = -1, double gapTo = -1)
{
    MidiBuilder b(1, 480);
    MidiTrack& t = b.track();
    for (double s = 0; s < seconds; s += 0.25)
        if (s < gapFrom || s >= gapTo)
            t.at(ticksAt(s)).note(0, 60 + int(s * 4) % 12, 100, ticksAt(length));
    MidiSong song;
    EXPECT_EQ(parseMidi(b.bytes(), song), MidiReadError::None);
    return song;
}

TEST(RenderPartsPlan, ShortSongsAndOneThreadRenderWhole)
{
    EXPECT_EQ(planRenderParts(steadyNotes(20), kRate, 2).size(), 1u);
    EXPECT_EQ(planRenderParts(steadyNotes(300), kRate, 1).size(), 1u);
}

TEST(RenderPartsPlan, PartsCoverTheSongInOrderOnTheEffectsCycles)
{
    for (double seconds : {170.0, 300.0}) {
        SCOPED_TRACE(seconds);
        const std::vector<RenderPart> parts = planRenderParts(steadyNotes(seconds), kRate, 2);
        ASSERT_EQ(parts.size(), size_t(seconds / 80) + 1); // a boundary early in each cycle of 80 s
        EXPECT_EQ(parts.front().preRoll, 0u);
        EXPECT_EQ(parts.front().from, 0u);
        for (size_t k = 1; k < parts.size(); ++k) {
            EXPECT_EQ(parts[k].from % 64, 0u);
            EXPECT_EQ(parts[k - 1].to, parts[k].from);
            EXPECT_EQ(parts[k].preRoll, k * 80 * kRate);                        // where the effects are in step
            EXPECT_GE(parts[k].from - parts[k].preRoll, uint64_t(1.5 * kRate)); // room for the reverb to build up
            // No later than the notes begun before the cycle allow: 0.2 s, then 4 s of release.
            EXPECT_LE(parts[k].from - parts[k].preRoll, uint64_t(4.25 * kRate));
        }
    }
}

TEST(RenderPartsPlan, TheBoundaryMovesToWhereLittleSounds)
{
    // Notes of 2 s, heard for 4 s more after their release, overlap everywhere but after a gap
    // in the onsets from 78 s to 84 s: the last note before it fades by 83.75 s. Amid the notes,
    // a pre-roll from 80 s allows a boundary at 86 s at the earliest; in the gap, at 83.75 s.
    const std::vector<RenderPart> parts = planRenderParts(steadyNotes(200, 2, 78, 84), kRate, 2);
    ASSERT_GE(parts.size(), 2u);
    EXPECT_EQ(parts[1].preRoll, 80 * kRate);
    EXPECT_GE(parts[1].from, uint64_t(83.75 * kRate));
    EXPECT_LT(parts[1].from, uint64_t(84 * kRate));
}

TEST(RenderPartsPlan, AReleasedNoteIsHeardForFourSecondsMore)
{
    // The last note before a gap in the onsets from 78 s to 90 s is released at 77.95 s. A
    // pad's release (3 s) still sounds at 81.5 s, the first boundary that the reverb allows
    // after a pre-roll from 80 s; the boundary waits for the release to fade instead.
    const std::vector<RenderPart> parts = planRenderParts(steadyNotes(200, 0.2, 78, 90), kRate, 2);
    ASSERT_GE(parts.size(), 2u);
    EXPECT_EQ(parts[1].preRoll, 80 * kRate);
    EXPECT_GE(parts[1].from, uint64_t(81.95 * kRate));
}

// FluidSynth's own rules for notes under the sustain pedal: All Notes Off hands the notes
// still down to the pedal, and resetting the controllers lifts the pedal without releasing
// what it holds, so a note sounds until the pedal's next release, at 86 s; All Sound Off ends
// them at once. Nothing else sounds from 74 s to 90 s.
TEST(RenderPartsPlan, ThePedalHoldsNotesAsTheSynthesiserDoes)
{
    struct Case {
        int control;
        double heardUntil;
    };
    for (const Case& c : {Case{123, 90}, Case{121, 90}, Case{120, 81.5}}) {
        SCOPED_TRACE(c.control);
        MidiBuilder b(1, 480);
        MidiTrack& t = b.track();
        for (double s = 0; s < 200; s += 0.25)
            if (s < 70 || s >= 90)
                t.at(ticksAt(s)).note(0, 60, 100, ticksAt(0.2));
        t.at(ticksAt(76)).control(1, 64, 127).noteOn(1, 48, 100).noteOn(1, 50, 100);
        t.at(ticksAt(76.5)).noteOff(1, 48);
        t.at(ticksAt(77)).control(1, c.control, 0);
        t.at(ticksAt(78)).noteOff(1, 50);
        t.at(ticksAt(86)).control(1, 64, 0);
        MidiSong song;
        ASSERT_EQ(parseMidi(b.bytes(), song), MidiReadError::None);
        const std::vector<RenderPart> parts = planRenderParts(song, kRate, 2);
        ASSERT_GE(parts.size(), 2u);
        EXPECT_EQ(parts[1].preRoll, 80 * kRate);
        EXPECT_GE(parts[1].from, uint64_t(c.heardUntil * kRate));
        EXPECT_LT(parts[1].from, uint64_t((c.heardUntil + 0.1) * kRate));
    }
}

TEST(RenderPartsPlan, TheLastPartStartsOnTheEffectsCycle)
{
    const std::vector<RenderPart> parts = planRenderParts(steadyNotes(200), kRate, 2);
    EXPECT_EQ(parts.back().preRoll % (80 * kRate), 0u);
    EXPECT_GT(parts.back().preRoll, 0u);
}

} // namespace
