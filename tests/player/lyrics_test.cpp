#include "player/core/lyric_sheet.h"
#include "player/core/lyrics.h"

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
        {"  a", "/ b ", "a\r\nb "},           // a line begins with no blank; its word keeps its space
        {"a\tb", "", "a\tb"},                 // an empty event changes nothing
        {"x", "/", "x\r\n"},                  // the next words go on a new line
        {"", "\\", ""},
        // The space that ends a line's word stays for the next word ("HowI wonder" before).
        {"Twinkle little star,", "/How ", "Twinkle little star,\r\nHow "},
        {"Twinkle little star,\r\nHow ", "I ", "Twinkle little star,\r\nHow I "},
        {"a\r\nb", "\\Up ", "Up "},
        // Breaks inside lyric events: CR, LF or CR LF start a line, three lines at most.
        {"a\r\nb\r\nc", "\n", "b\r\nc\r\n"},
        {"b\r\nc\r\n", "d", "b\r\nc\r\nd"},
        {"a ", "star\r\nHow", "a star\r\nHow"},
        {"a", "b\r", "ab\r\n"},
        {"a\r\n", "\n", "a\r\n"}, // a break after a break adds no empty line
        {"a\r\n", " b", "a\r\nb"},
        {"a", "@Ttitle\nx", "a"}, // an information field, whatever it holds
    };
    for (const auto& c : cases)
        EXPECT_EQ(compose(QString::fromUtf8(c.current), QString::fromUtf8(c.event)), QString::fromUtf8(c.result))
            << '"' << c.current << "\" + \"" << c.event << '"';
}

TEST(LyricSteps, TitlesAreInformationFieldsAndNotWords)
{
    EXPECT_TRUE(lyricSteps("@TTwinkle").empty());
    EXPECT_TRUE(lyricSteps("@KMIDI KARAOKE FILE").empty());
    EXPECT_EQ(titleField("@TTwinkle Twinkle "), "Twinkle Twinkle");
    EXPECT_EQ(titleField("@LENGL"), QString());
    EXPECT_EQ(titleField("Twin"), QString());
    const std::vector<LyricStep> steps = lyricSteps("\\Up\r\nLike");
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].kind, LyricStep::NewParagraph);
    EXPECT_EQ(steps[1].words, "Up");
    EXPECT_EQ(steps[2].kind, LyricStep::NewLine);
    EXPECT_EQ(steps[3].words, "Like");
}

// The karaoke view's lines: "sung|rest" of the line being sung once an event is reached.
TEST(LyricSheet, LinesAndTheSungPartAfterEachEvent)
{
    const LyricSheet sheet({"@LENGL", "@TTwinkle", "\\Twin", "kle ", "star,", "/How ", "I ", "won", "der", "\n", " Up",
                            "\\Like", "@Inot words"});
    ASSERT_EQ(sheet.lines().size(), 4u);
    EXPECT_EQ(sheet.titles(), QStringList{"Twinkle"});
    const QStringList texts = {sheet.lines()[0].text, sheet.lines()[1].text, sheet.lines()[2].text,
                               sheet.lines()[3].text};
    EXPECT_EQ(texts, QStringList({"Twinkle star,", "How I wonder", "Up", "Like"}));
    EXPECT_TRUE(sheet.lines()[0].paragraph);
    EXPECT_FALSE(sheet.lines()[1].paragraph);
    EXPECT_FALSE(sheet.lines()[2].paragraph);
    EXPECT_TRUE(sheet.lines()[3].paragraph);
    auto at = [&](int event) {
        const LyricSheet::Place place = sheet.placeAfter(event);
        const QString& line = sheet.lines()[size_t(place.line)].text;
        return line.left(place.sung) + "|" + line.mid(place.sung);
    };
    const std::pair<int, const char*> cases[] = {
        {-1, "|Twinkle star,"},
        {1, "|Twinkle star,"},
        {2, "Twin|kle star,"},
        {3, "Twinkle |star,"},
        {4, "Twinkle star,|"},
        {5, "How |I wonder"}, // the line and its first word
        {8, "How I wonder|"},
        {9, "How I wonder|"}, // the break alone: the line stays until "Up"
        {10, "Up|"},
        {11, "Like|"},
        {12, "Like|"},
    };
    for (const auto& [event, expected] : cases)
        EXPECT_EQ(at(event), QString::fromUtf8(expected)) << "after event " << event;
    EXPECT_TRUE(LyricSheet(QStringList{"@TTitle", "@Iinfo"}).isEmpty());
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
