#include "shell/core/settings_file.h"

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

// The designed values of the 14 lines.
QStringList designedLines()
{
    return {"fr", "8500", "stereo", "wav", "11", "3", "", "", "99", "nonorme", "0", "0", "0", "20"};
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
    ASSERT_EQ(lines->size(), RequiredSettingsLines);
    EXPECT_EQ(lines->mid(0, 4), QStringList({"fr", "1000", "stereo", ""}));
    EXPECT_EQ(lines->last(), "");
}

TEST_F(SettingsFileTest, ReplacingLineOneKeepsEveryOtherLine)
{
    writeBytes("fr\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\nextra\n");
    replaceFirstSettingsLine(path(), designedLines(), "en");
    EXPECT_EQ(bytes(), "en\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\nextra\r\n");
}

// Choosing a language before anything was saved creates the file from the defaults;
// a file without a line, or damaged, is replaced the same way.
TEST_F(SettingsFileTest, ReplacingLineOneWithoutAUsableFileStartsFromTheDefaults)
{
    const QByteArray expected =
        "en\r\n8500\r\nstereo\r\nwav\r\n11\r\n3\r\n\r\n\r\n99\r\nnonorme\r\n0\r\n0\r\n0\r\n20\r\n";
    replaceFirstSettingsLine(path(), designedLines(), "en");
    EXPECT_EQ(bytes(), expected);
    for (const QByteArray& unusable : {QByteArray(""), QByteArray("fr\0\x01", 4)}) {
        writeBytes(unusable);
        replaceFirstSettingsLine(path(), designedLines(), "en");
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
    writeSettingsLines(path(), designedLines());
    const QString link = dir.path() + "/old.ini";
    ASSERT_EQ(::link(path().toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    writeSettingsLines(path(), fullLines());
    EXPECT_EQ(readSettingsLines(path()), fullLines());
    EXPECT_EQ(readSettingsLines(link), designedLines());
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
        EXPECT_EQ(bytes().count("\r\n"), lines.size());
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

// The optional lines after the 14 are read when the file has them; lines after them are not.
TEST_F(SettingsFileTest, TheOptionalLinesAreReadAndLaterOnesAreNot)
{
    writeSettingsLines(path(), fullLines() << "80");
    EXPECT_EQ(readSettingsLines(path()), fullLines() << "80");
    const QStringList all = fullLines() << "80"
                                        << "rendering"
                                        << "flac"
                                        << "8"
                                        << "96"
                                        << "-23";
    ASSERT_EQ(all.size(), SettingsLineCount);
    writeSettingsLines(path(), all);
    EXPECT_EQ(readSettingsLines(path()), all);
    writeSettingsLines(path(), QStringList(all) << "later");
    EXPECT_EQ(readSettingsLines(path()), all);
}

TEST(SettingsNumber, DecimalTextWithASignIsANumberAndNothingElseIs)
{
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0},
        {"8500", 8500},
        {"-1", -1},
        {"+7", 7},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12x", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(settingsNumber(text), expected) << text;
}

} // namespace
} // namespace sonbrook
