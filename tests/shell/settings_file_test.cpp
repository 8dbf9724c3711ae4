#include "shell/settings_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sonbrook {
namespace {

class SettingsFileTest : public testing::Test {
protected:
    QString path() const { return settingsFilePath(dir.path()); }
    void writeBytes(const QByteArray& bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray bytes() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

QStringList fullLines()
{
    return {"en", "8500", "mono", "mp3", "17", "1", "/out/é", "/fonts/a.sf2", "99", "norme", "8", "9", "3", "40"};
}

TEST_F(SettingsFileTest, FileIsBesideTheProgram)
{
    EXPECT_EQ(settingsFilePath("/opt/sonbrook"), "/opt/sonbrook/start.ini");
}

TEST_F(SettingsFileTest, WritesFourteenLinesEndedByCrLfAndReadsThemBack)
{
    writeSettingsLines(path(), fullLines());
    EXPECT_EQ(bytes(), QByteArray("en\r\n8500\r\nmono\r\nmp3\r\n17\r\n1\r\n/out/\xc3\xa9\r\n/fonts/a.sf2\r\n99\r\n"
                                  "norme\r\n8\r\n9\r\n3\r\n40\r\n"));
    EXPECT_EQ(readSettingsLines(path()), fullLines());
}

TEST_F(SettingsFileTest, NoFileReadsAsNothing)
{
    EXPECT_EQ(readSettingsLines(path()), std::nullopt);
}

TEST_F(SettingsFileTest, ReadsLfAndCrLfAndPadsMissingLinesWithEmptyText)
{
    writeBytes("fr\n1000\r\nstereo");
    const auto lines = readSettingsLines(path());
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), SettingsLineCount);
    EXPECT_EQ(lines->mid(0, 4), QStringList({"fr", "1000", "stereo", ""}));
    EXPECT_EQ(lines->last(), "");
}

TEST_F(SettingsFileTest, ReplacingLineOneKeepsEveryOtherLine)
{
    writeBytes("fr\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\nextra\n");
    replaceFirstSettingsLine(path(), "en");
    EXPECT_EQ(bytes(), "en\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\nextra\r\n");
}

TEST_F(SettingsFileTest, ReplacingLineOneFailsWithoutFileOrLinesAndCreatesNothing)
{
    EXPECT_THROW(replaceFirstSettingsLine(path(), "en"), SettingsFileError);
    EXPECT_FALSE(QFile::exists(path()));
    writeBytes("");
    EXPECT_THROW(replaceFirstSettingsLine(path(), "en"), SettingsFileError);
    EXPECT_EQ(bytes(), "");
}

TEST_F(SettingsFileTest, WritingIntoAMissingFolderFails)
{
    EXPECT_THROW(writeSettingsLines(dir.path() + "/missing/start.ini", fullLines()), SettingsFileError);
}

TEST(ParseSettings, FullFileGivesEveryValue)
{
    const StoredSettings s = parseSettings(fullLines());
    EXPECT_EQ(s.language, "en");
    EXPECT_EQ(s.masterVolume, 8500);
    EXPECT_EQ(s.channels, "mono");
    EXPECT_EQ(s.format, "mp3");
    EXPECT_EQ(s.mp3Bitrate, 17);
    EXPECT_EQ(s.rate, "1");
    EXPECT_EQ(s.outputFolder, "/out/é");
    EXPECT_EQ(s.soundFont, "/fonts/a.sf2");
    EXPECT_EQ(s.normaliseTarget, "99");
    EXPECT_EQ(s.normalise, "norme");
    EXPECT_EQ(s.oggNominal, 8);
    EXPECT_EQ(s.oggMaximum, 9);
    EXPECT_EQ(s.oggMinimum, 3);
    EXPECT_EQ(s.oggCompression, 40);
}

TEST(ParseSettings, NegativeNumbersAreNumbers)
{
    QStringList lines = fullLines();
    lines[Mp3BitrateLine] = "-1";
    EXPECT_EQ(parseSettings(lines).mp3Bitrate, -1);
}

// Values are applied in the order 1 to 7, 9, 11 to 14, 10: a line that is not a number
// ends the reading there, and the SoundFont line is read regardless.
TEST(ParseSettings, ANonNumericLineEndsTheReadingAtItsPlace)
{
    struct Case {
        SettingsLine bad;
        std::function<bool(const StoredSettings&)> lastPresent;
        std::function<bool(const StoredSettings&)> firstAbsent;
    };
    const std::vector<Case> cases = {
        {MasterVolumeLine, [](auto&) { return true; }, [](auto& s) { return !s.masterVolume && !s.channels; }},
        {Mp3BitrateLine, [](auto& s) { return s.format.has_value(); }, [](auto& s) { return !s.mp3Bitrate && !s.rate; }},
        {OggNominalLine, [](auto& s) { return s.normaliseTarget.has_value(); },
         [](auto& s) { return !s.oggNominal && !s.oggMaximum; }},
        {OggMaximumLine, [](auto& s) { return s.oggNominal.has_value(); },
         [](auto& s) { return !s.oggMaximum && !s.oggMinimum; }},
        {OggMinimumLine, [](auto& s) { return s.oggMaximum.has_value(); },
         [](auto& s) { return !s.oggMinimum && !s.oggCompression; }},
        {OggCompressionLine, [](auto& s) { return s.oggMinimum.has_value(); },
         [](auto& s) { return !s.oggCompression && !s.normalise; }},
    };
    for (const Case& c : cases) {
        for (const QString bad : {"abc", "", "12x"}) {
            QStringList lines = fullLines();
            lines[c.bad] = bad;
            const StoredSettings s = parseSettings(lines);
            SCOPED_TRACE(testing::Message() << "line " << c.bad + 1 << " \"" << bad.toStdString() << "\"");
            EXPECT_EQ(s.language, "en");
            EXPECT_EQ(s.soundFont, "/fonts/a.sf2");
            EXPECT_TRUE(c.lastPresent(s));
            EXPECT_TRUE(c.firstAbsent(s));
            EXPECT_FALSE(s.normalise.has_value());
        }
    }
}

} // namespace
} // namespace sonbrook
