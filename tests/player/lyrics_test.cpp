#include "player/lyrics.h"

#include <gtest/gtest.h>

namespace sonbrook {
namespace {

struct ComposeCase {
    const char* current;
    const char* event;
    const char* result;
};

// Line breaks of the results are CR LF; "|" in the comments.
TEST(Compose, KaraokeConventions)
{
    const ComposeCase cases[] = {
        {"", "/Hello", "Hello"},              // new line on an empty display
        {"Hel", "lo", "Hello"},               // continues the line
        {"a\r\nb\r\nc", "/d", "b\r\nc\r\nd"}, // a fourth line drops the first
        {"a\r\nb", "\\Verse", "Verse"},       // new page
        {"a\r\nb", "@Ttitle", "a\r\nb"},      // information field
        {"a\nb\rc", "/d", "b\r\nc\r\nd"},     // LF and CR alone end lines too
        {"a\r\n", "/b", "a\r\nb"},            // a break at the end adds no line
        {"a\r\n\r\nb", "/c", "b\r\nc"},       // an empty line counts, then is trimmed
        {"  a", "/ b ", "a\r\n b"},           // blanks trimmed at both ends only
        {"a\tb", "", "a\tb"},                 // an empty event changes nothing
        {"x", "/", "x"},                      // an empty new line is trimmed away
        {"", "\\", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compose(QString::fromUtf8(c.current), QString::fromUtf8(c.event)), QString::fromUtf8(c.result))
            << '"' << c.current << "\" + \"" << c.event << '"';
}

TEST(MarkText, Utf8WhenValidOtherwiseLatin1)
{
    EXPECT_EQ(markText("caf\xC3\xA9"), QStringLiteral("café"));
    EXPECT_EQ(markText("\xE9t\xE9 \xE0 No\xEBl"), QStringLiteral("été à Noël")); // Latin-1 bytes
    EXPECT_EQ(markText("/Hello"), QStringLiteral("/Hello"));
    EXPECT_EQ(markText(""), QString());
    EXPECT_EQ(markText(nullptr), QString());
}

} // namespace
} // namespace sonbrook
