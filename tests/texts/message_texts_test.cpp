#include "texts/message_texts.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

using namespace sonbrook;

namespace {

// The place markers of a text, %1 to %99, sorted.
QStringList placeMarkers(const QString& text)
{
    QStringList markers;
    for (const QRegularExpressionMatch& match : QRegularExpression(QStringLiteral("%\\d+")).globalMatch(text))
        markers << match.captured();
    markers.sort();
    return markers;
}

} // namespace

// A translation that lost or renumbered a marker would show a raw "%1" or drop the value.
TEST(MessageTexts, BothLanguagesHoldEveryMessageWithTheSameMarkers)
{
    for (int i = 0; i < int(Message::Count); ++i) {
        const QString french = messageText(Message(i), Language::French);
        const QString english = messageText(Message(i), Language::English);
        EXPECT_FALSE(french.isEmpty()) << i;
        EXPECT_NE(french, english) << i;
        EXPECT_EQ(placeMarkers(french), placeMarkers(english)) << french.toStdString();
    }
}

TEST(MessageTexts, FrenchIsReadAsUtf8)
{
    EXPECT_EQ(messageText(Message::ConversionStopped, Language::French), QStringLiteral("Conversion arrêtée"));
    EXPECT_EQ(messageText(Message::ConversionStopped, Language::English), QStringLiteral("Conversion stopped"));
}
