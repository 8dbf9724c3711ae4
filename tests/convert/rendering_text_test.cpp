// The rendering settings as the settings file keeps them.
#include "convert/core/rendering_text.h"

#include <gtest/gtest.h>

using namespace sonbrook;

namespace {

// Compares only the ten fields that the text form writes, so any other field of the struct goes
// unchecked.
bool same(const BASS_MIDI_RENDER& a, const BASS_MIDI_RENDER& b)
{
    return a.reverb == b.reverb && a.reverbLevel == b.reverbLevel && a.chorus == b.chorus
           && a.chorusLevel == b.chorusLevel && a.voices == b.voices && a.interpolation == b.interpolation
           && a.transpose == b.transpose && a.tempo == b.tempo && a.mute == b.mute && a.solo == b.solo;
}

TEST(RenderingText, TheDefaultsAreAnEmptyLine)
{
    // Value-initialised settings write nothing, and an empty line reads back as those same
    // defaults.
    EXPECT_EQ(renderingText({}), "");
    EXPECT_TRUE(same(renderingFromText(""), {}));
}

TEST(RenderingText, EverySettingComesBack)
{
    BASS_MIDI_RENDER r;
    r.reverb = FALSE;
    r.reverbLevel = 0.35;
    r.chorus = FALSE;
    r.chorusLevel = 7.5;
    r.voices = 32;
    r.interpolation = BASS_MIDI_INTERP_7TH;
    r.transpose = -12;
    r.tempo = 1250;
    // Mute and solo are bit masks written one-based: bits 0 and 9 become "1,10", and bit 15
    // becomes "16".
    r.mute = 1u << 0 | 1u << 9;
    r.solo = 1u << 15;
    const std::string text = renderingText(r);
    // Tempo 1250 is written as 1.25, so the field holds thousandths of the normal tempo.
    EXPECT_EQ(text, "reverb=off reverb-level=0.35 chorus=off chorus-level=7.5 polyphony=32 interpolation=7th "
                    "transpose=-12 tempo=1.25 mute=1,10 solo=16");
    EXPECT_TRUE(same(renderingFromText(text), r));
}

struct DamagedCase {
    const char* text;
    const char* kept; // what is read of it
};

class RenderingTextDamaged : public testing::TestWithParam<DamagedCase> {};

// A word that cannot be read leaves its setting at the default and the others as written.
TEST_P(RenderingTextDamaged, KeepsWhatItCanRead)
{
    // The text is read and then written again, so `kept` is the written form of whatever survived
    // the reading.
    EXPECT_EQ(renderingText(renderingFromText(GetParam().text)), GetParam().kept);
}

// A word with any bad number is dropped whole ("mute=0,3": channels count from 1, and 17 is past
// the last). Extra spaces are ignored, and output follows a fixed order rather than the order
// read.
INSTANTIATE_TEST_SUITE_P(
    Table, RenderingTextDamaged,
    testing::Values(DamagedCase{"tempo=9 transpose=3", "transpose=3"}, DamagedCase{"tempo=fast", ""},
                    DamagedCase{"polyphony=0 mute=1,2", "mute=1,2"}, DamagedCase{"mute=0,3", ""},
                    DamagedCase{"mute=17", ""}, DamagedCase{"mute=1.5", ""}, DamagedCase{"reverb=maybe", ""},
                    DamagedCase{"reverb-level=1.5 chorus-level=-1", ""}, DamagedCase{"interpolation=cubic", ""},
                    DamagedCase{"colour=blue solo=2 noise", "solo=2"}, DamagedCase{"transpose=2x", ""},
                    DamagedCase{"transpose=2.5", ""}, DamagedCase{"tempo=1,5", ""},
                    DamagedCase{"  tempo=0.5   chorus=off ", "chorus=off tempo=0.5"}));

} // namespace
