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
constexpr uint32_t kTicksPerSecond = 960; // division 480 at the default tempo
uint32_t at(double seconds)
{
    return uint32_t(seconds * kTicksPerSecond);
}

// A note every quarter second, each `length` seconds long, but none starting in [gapFrom, gapTo).
MidiSong steadyNotes(double seconds, double length = 0.2, double gapFrom = -1, double gapTo = -1)
{
    MidiBuilder b(1, 480);
    MidiTrack& t = b.track();
    for (double s = 0; s < seconds; s += 0.25)
        if (s < gapFrom || s >= gapTo)
            t.at(at(s)).note(0, 60 + int(s * 4) % 12, 100, at(length));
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
    // At 230 s, the last boundary's effects cycle (160 s) falls just before the boundary ahead of it.
    for (double seconds : {230.0, 300.0}) {
        SCOPED_TRACE(seconds);
        const std::vector<RenderPart> parts = planRenderParts(steadyNotes(seconds), kRate, 2);
        ASSERT_GE(parts.size(), 4u); // a long song: more parts than threads, so that few wait with their audio
        EXPECT_EQ(parts.front().preRoll, 0u);
        EXPECT_EQ(parts.front().from, 0u);
        for (size_t k = 1; k < parts.size(); ++k) {
            EXPECT_EQ(parts[k].from % 64, 0u);
            EXPECT_EQ(parts[k - 1].to, parts[k].from);
            EXPECT_GE(parts[k].from - parts[k].preRoll, kRate); // room for the reverb to build up
            EXPECT_EQ(parts[k].preRoll % 1176000, 0u);          // the chorus' cycle: 10/3 s, 64-frame blocks
            if (k + 1 < parts.size()) { // a part shorter than its pre-roll would cost more than it gains
                EXPECT_GE(parts[k].to - parts[k].from, parts[k].from - parts[k].preRoll) << "part " << k;
            }
        }
        EXPECT_EQ(parts.back().preRoll % (80 * kRate), 0u);
    }
}

TEST(RenderPartsPlan, TheBoundaryMovesToWhereLittleSounds)
{
    // Notes of 2 s overlap everywhere but after a gap in the onsets from 48 s to 58 s: the last
    // note before it fades by 53.75 s (2 s, then 4 s of release). A boundary needs 6 s of
    // pre-roll amid the notes, 1.5 s (the reverb's) in the quiet.
    const std::vector<RenderPart> parts = planRenderParts(steadyNotes(200, 2, 48, 58), kRate, 2);
    const auto quiet = std::find_if(parts.begin(), parts.end(), [](const RenderPart& p) {
        return p.from >= uint64_t(53.75 * kRate) && p.from < 58 * kRate;
    });
    ASSERT_NE(quiet, parts.end());
    EXPECT_LE(quiet->from - quiet->preRoll, uint64_t(1.6 * kRate));
}

TEST(RenderPartsPlan, AReleasedNoteIsHeardForFourSecondsMore)
{
    // The last note before a gap in the onsets from 51.5 s to 60 s is released at 51.45 s. A
    // pad's release (3 s) still sounds at 54.85 s, the first boundary that a pre-roll from
    // 53.33 s (a chorus cycle) allows; the boundary waits for the release to fade instead.
    const std::vector<RenderPart> parts = planRenderParts(steadyNotes(200, 0.2, 51.5, 60), kRate, 2);
    ASSERT_GE(parts.size(), 2u);
    EXPECT_GE(parts[1].from, uint64_t(55.45 * kRate));
    EXPECT_GE(parts[1].preRoll, uint64_t(53.33 * kRate));
}

TEST(RenderPartsPlan, TheLastPartStartsOnTheEffectsCycle)
{
    const std::vector<RenderPart> parts = planRenderParts(steadyNotes(200), kRate, 2);
    EXPECT_EQ(parts.back().preRoll % (80 * kRate), 0u);
    EXPECT_GT(parts.back().preRoll, 0u);
}

} // namespace
