#include "shell/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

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

TEST_F(SettingsFileTest, FileIsStartIniInItsFolder)
{
    EXPECT_EQ(settingsFilePath("/opt/sonbrook"), "/opt/sonbrook/start.ini");
}

TEST(UserSettingsFolder, XdgConfigHomeElseDotConfigInTheHomeFolder)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(userSettingsFolder(), "/somewhere/config/sonbrook");
    // Relative or empty values are ignored, as the XDG rules say.
    for (const char* ignored : {"", "relative/config"}) {
        qputenv("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(userSettingsFolder(), QDir::homePath() + "/.config/sonbrook");
    }
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(userSettingsFolder(), QDir::homePath() + "/.config/sonbrook");
    if (!saved.isNull())
        qputenv("XDG_CONFIG_HOME", saved);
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
    replaceFirstSettingsLine(path(), defaultSettingsLines(), "en");
    EXPECT_EQ(bytes(), "en\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\nextra\r\n");
}

// Choosing a language before anything was saved creates the file from the defaults;
// a file without a line, or damaged, is replaced the same way.
TEST_F(SettingsFileTest, ReplacingLineOneWithoutAUsableFileStartsFromTheDefaults)
{
    const QByteArray expected =
        "en\r\n8500\r\nstereo\r\nwav\r\n11\r\n3\r\n\r\n\r\n99\r\nnonorme\r\n0\r\n0\r\n0\r\n20\r\n";
    replaceFirstSettingsLine(path(), defaultSettingsLines(), "en");
    EXPECT_EQ(bytes(), expected);
    for (const QByteArray& unusable : {QByteArray(""), QByteArray("fr\0\x01", 4)}) {
        writeBytes(unusable);
        replaceFirstSettingsLine(path(), defaultSettingsLines(), "en");
        EXPECT_EQ(bytes(), expected);
    }
}

TEST_F(SettingsFileTest, WritingCreatesTheFolder)
{
    const QString nested = dir.path() + "/config/sonbrook/start.ini";
    writeSettingsLines(nested, fullLines());
    EXPECT_EQ(readSettingsLines(nested), fullLines());
}

TEST_F(SettingsFileTest, WritingWhereNoFolderCanBeMadeFails)
{
    writeBytes("fr\r\n");
    // A file stands where the folder would go.
    EXPECT_THROW(writeSettingsLines(path() + "/sonbrook/start.ini", fullLines()), SettingsFileError);
}

// The new contents go to a temporary file that replaces the old one: a reader never sees half
// a file, and a link to the old file keeps the old contents instead of being cut open.
TEST_F(SettingsFileTest, WritingReplacesTheFileInsteadOfRewritingItInPlace)
{
    writeSettingsLines(path(), defaultSettingsLines());
    const QString link = dir.path() + "/old.ini";
    ASSERT_EQ(::link(path().toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    writeSettingsLines(path(), fullLines());
    EXPECT_EQ(readSettingsLines(path()), fullLines());
    EXPECT_EQ(readSettingsLines(link), defaultSettingsLines());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"old.ini", "start.ini"}));
}

// A folder name holding a line break would shift every later line.
TEST_F(SettingsFileTest, AValueWithALineBreakIsWrittenEmptyAndShiftsNothing)
{
    QStringList lines = fullLines();
    for (const QString broken : {"/out/a\nb", "/out/a\rb", "/out/a\r\nb"}) {
        lines[OutputFolderLine] = broken;
        writeSettingsLines(path(), lines);
        QStringList expected = fullLines();
        expected[OutputFolderLine] = "";
        EXPECT_EQ(readSettingsLines(path()), expected);
        EXPECT_EQ(bytes().count("\r\n"), SettingsLineCount);
    }
}

// Unreadable or damaged files read as no file, so start-up takes the defaults.
TEST_F(SettingsFileTest, UnreadableOrDamagedFilesReadAsNothing)
{
    const std::pair<const char*, QByteArray> damaged[] = {
        {"empty", QByteArray("")},
        {"binary", QByteArray("fr\r\n\0\0\x7f\r\n", 8)},
        {"not UTF-8", QByteArray("fr\r\n8500\r\nstereo\r\nwav\r\n11\r\n3\r\n/out/\xe9t\xe9\r\n")},
    };
    for (const auto& [name, contents] : damaged) {
        SCOPED_TRACE(name);
        writeBytes(contents);
        EXPECT_EQ(readSettingsLines(path()), std::nullopt);
        EXPECT_EQ(settingsLinesFromBytes(contents), std::nullopt);
    }
    // A file whose reading fails: the first page of the process's memory is never mapped.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QFile::link("/proc/self/mem", path()));
    EXPECT_EQ(readSettingsLines(path()), std::nullopt);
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

TEST(ParseSettings, DefaultLinesGiveTheDesignedValues)
{
    const StoredSettings s = parseSettings(defaultSettingsLines());
    EXPECT_EQ(s.language, "fr");
    EXPECT_EQ(s.masterVolume, 8500);
    EXPECT_EQ(s.channels, "stereo");
    EXPECT_EQ(s.format, "wav");
    EXPECT_EQ(s.mp3Bitrate, 11);
    EXPECT_EQ(s.rate, "3");
    EXPECT_EQ(s.outputFolder, "");
    EXPECT_EQ(s.soundFont, "");
    EXPECT_EQ(s.normaliseTarget, "99");
    EXPECT_EQ(s.normalise, "nonorme");
    EXPECT_EQ(s.oggNominal, 0);
    EXPECT_EQ(s.oggMaximum, 0);
    EXPECT_EQ(s.oggMinimum, 0);
    EXPECT_EQ(s.oggCompression, 20);
}

// A number outside its control's range (a list index past the end would select nothing and
// reach the bit-rate tables out of bounds) takes the default; the reading goes on.
TEST(ParseSettings, ANumberOutOfRangeTakesTheDefault)
{
    struct Case {
        SettingsLine line;
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {Mp3BitrateLine, "99", 11},      {Mp3BitrateLine, "-1", 11},         {Mp3BitrateLine, "18", 11},
        {Mp3BitrateLine, "17", 17},      {Mp3BitrateLine, "0", 0},           {OggNominalLine, "16", 0},
        {OggNominalLine, "15", 15},      {OggMaximumLine, "-3", 0},          {OggMinimumLine, "2147483647", 0},
        {OggCompressionLine, "101", 20}, {OggCompressionLine, "100", 100},   {MasterVolumeLine, "65001", 8500},
        {MasterVolumeLine, "-1", 8500},  {MasterVolumeLine, "65000", 65000},
    };
    auto field = [](const StoredSettings& s, SettingsLine line) {
        switch (line) {
        case MasterVolumeLine:
            return s.masterVolume;
        case Mp3BitrateLine:
            return s.mp3Bitrate;
        case OggNominalLine:
            return s.oggNominal;
        case OggMaximumLine:
            return s.oggMaximum;
        case OggMinimumLine:
            return s.oggMinimum;
        default:
            return s.oggCompression;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line + 1 << " \"" << c.text << "\"");
        QStringList lines = fullLines();
        lines[c.line] = c.text;
        const StoredSettings s = parseSettings(lines);
        EXPECT_EQ(field(s, c.line), c.expected);
        EXPECT_EQ(s.normalise, "norme"); // the last value is still read
    }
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
        {Mp3BitrateLine, [](auto& s) { return s.format.has_value(); },
         [](auto& s) { return !s.mp3Bitrate && !s.rate; }},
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
