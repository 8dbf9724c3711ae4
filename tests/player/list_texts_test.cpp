/*
 * Unit tests for the file list's text helpers. lengthText writes whole seconds as minutes, an
 * apostrophe and seconds. wholeSeconds turns a length in seconds into an int. selectionCountText
 * gives the status bar's count in French or English.
 */
#include "common/whole_seconds.h"
#include "player/core/list_texts.h"

#include <gtest/gtest.h>

#include <climits>

namespace sonbrook {
namespace {

TEST(LengthText, MinutesApostropheSecondsUnpadded)
{
    // 185 = 3 × 60 + 5 gives 3'5; 3600 gives 60'0, with no hours.
    const std::pair<int, const char*> cases[] = {{185, "3'5"}, {59, "0'59"}, {3600, "60'0"}, {0, "0'0"}, {61, "1'1"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(lengthText(seconds), text) << seconds;
}

TEST(WholeSeconds, RoundsToSinglePrecisionThenTruncates)
{
    EXPECT_EQ(wholeSeconds(0.999), 0);
    EXPECT_EQ(wholeSeconds(185.7), 185);
    // Within single precision of 186: rounding first gives the next second.
    EXPECT_EQ(wholeSeconds(185.999999999), 186);
    // A negative length is clamped to 0, and a huge one to INT_MAX.
    EXPECT_EQ(wholeSeconds(-1.0), 0);
    // A crafted file's absurd length stays a number.
    EXPECT_EQ(wholeSeconds(1e12), INT_MAX);
}

TEST(SelectionCountText, SingularPluralAndNone)
{
    EXPECT_EQ(selectionCountText(1, Language::French), "1 fichier");
    EXPECT_EQ(selectionCountText(3, Language::French), "3 fichiers");
    EXPECT_EQ(selectionCountText(1, Language::English), "1 file");
    EXPECT_EQ(selectionCountText(2, Language::English), "2 files");
    // Zero selected gives an empty text, so the panel is cleared.
    EXPECT_EQ(selectionCountText(0, Language::French), "");
}

} // namespace
} // namespace sonbrook
