#include "shell/core/bitrate_rules.h"

#include <gtest/gtest.h>

namespace sonbrook {
namespace {

TEST(Mp3Rules, FirstRateLimitsToOneHundredSixtyInMp3ModeOnly)
{
    EXPECT_EQ(mp3IndexAfterFirstRateChecked(true, 17), 13);
    EXPECT_EQ(mp3IndexAfterFirstRateChecked(true, 14), 13);
    EXPECT_EQ(mp3IndexAfterFirstRateChecked(true, 13), 13);
    EXPECT_EQ(mp3IndexAfterFirstRateChecked(true, 0), 0);
    EXPECT_EQ(mp3IndexAfterFirstRateChecked(false, 17), 17);
}

TEST(Mp3Rules, OtherRatesRaiseToThirtyTwoUnlessTheFirstIsChecked)
{
    EXPECT_EQ(mp3IndexAfterOtherRateChecked(false, 0), 3);
    EXPECT_EQ(mp3IndexAfterOtherRateChecked(false, 2), 3);
    EXPECT_EQ(mp3IndexAfterOtherRateChecked(false, 3), 3);
    EXPECT_EQ(mp3IndexAfterOtherRateChecked(false, 17), 17);
    EXPECT_EQ(mp3IndexAfterOtherRateChecked(true, 0), 0);
}

TEST(Mp3Rules, UserChoicesOutsideTheLimitsAreCorrectedWithAMessage)
{
    struct Case {
        bool firstRate;
        int chosen;
        int index;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {true, 14, 13, QString("Max 160")}, {true, 17, 13, QString("Max 160")}, {true, 13, 13, std::nullopt},
        {true, 0, 0, std::nullopt},         {false, 1, 3, QString("Min 32")},   {false, 2, 3, QString("Min 32")},
        {false, 3, 3, std::nullopt},        {false, 17, 17, std::nullopt},
    };
    for (const Case& c : cases) {
        const Mp3Choice choice = mp3IndexAfterUserChoice(c.firstRate, c.chosen);
        EXPECT_EQ(choice.index, c.index) << c.chosen;
        EXPECT_EQ(choice.message, c.message) << c.chosen;
    }
}

TEST(OggRules, NominalChoice)
{
    // {nominal, maximum, minimum} after the choice -> corrected
    EXPECT_EQ(afterNominalChosen({8, 0, 0}), (OggBitrates{8, 8, 0}));   // maximum follows the nominal rate
    EXPECT_EQ(afterNominalChosen({8, 5, 0}), (OggBitrates{8, 8, 0}));   // a maximum below it rises
    EXPECT_EQ(afterNominalChosen({8, 12, 3}), (OggBitrates{8, 12, 3})); // consistent: unchanged
    EXPECT_EQ(afterNominalChosen({5, 12, 8}), (OggBitrates{5, 12, 0})); // a minimum above it falls back
    EXPECT_EQ(afterNominalChosen({0, 0, 4}), (OggBitrates{0, 0, 0}));
}

TEST(OggRules, MaximumChoice)
{
    EXPECT_EQ(afterMaximumChosen({0, 9, 0}), (OggBitrates{0, 0, 0})); // no nominal rate yet
    EXPECT_EQ(afterMaximumChosen({8, 5, 0}), (OggBitrates{8, 0, 0})); // below the nominal rate
    EXPECT_EQ(afterMaximumChosen({8, 10, 3}), (OggBitrates{8, 10, 3}));
    EXPECT_EQ(afterMaximumChosen({8, 8, 9}), (OggBitrates{8, 8, 0})); // a minimum above it falls back
}

TEST(OggRules, MinimumChoice)
{
    EXPECT_EQ(afterMinimumChosen({0, 0, 4}), (OggBitrates{0, 0, 0}));  // no nominal rate yet
    EXPECT_EQ(afterMinimumChosen({8, 8, 10}), (OggBitrates{8, 8, 0})); // above the nominal rate
    EXPECT_EQ(afterMinimumChosen({8, 12, 5}), (OggBitrates{8, 12, 5}));
    EXPECT_EQ(afterMinimumChosen({8, 6, 7}), (OggBitrates{8, 6, 0})); // above the maximum
}

} // namespace
} // namespace sonbrook
