#include "midi_builder.h"
#include "output_naming.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace sonbrook;
using namespace sonbrook::test;

struct BaseNameCase {
    const char* path;
    const char* base;
};

class ExtFileName : public testing::TestWithParam<BaseNameCase> {};

TEST_P(ExtFileName, CutsTheFileNameAtItsFirstDot)
{
    EXPECT_EQ(extfilename(GetParam().path), GetParam().base);
}

INSTANTIATE_TEST_SUITE_P(Table, ExtFileName,
                         testing::Values(BaseNameCase{"/midi/song.mid", "song"},
                                         BaseNameCase{"/midi/my.song.remix.mid", "my"},
                                         BaseNameCase{"relative/dir.with.dots/tune.kar", "tune"},
                                         BaseNameCase{"/midi/noextension", "noextension"},
                                         BaseNameCase{"/midi/.hidden.mid", ".hidden"},
                                         BaseNameCase{"chanson-été.mid", "chanson-été"}));

TEST(OutputNaming, NeverNamesAnExistingFile)
{
    TempDir dir;
    EXPECT_EQ(givename("/a/song.mid", dir.path(), ".wav"), dir.file("song.wav"));
    writeFile(dir.file("song.wav"), {1});
    EXPECT_EQ(givename("/b/song.mid", dir.path(), ".wav"), dir.file("song_1.wav"));
    writeFile(dir.file("song_1.wav"), {1});
    EXPECT_EQ(givename("/c/song.x.mid", dir.path(), ".wav"), dir.file("song_2.wav"));
    // Other formats are free; a folder of the same name does not take a name.
    EXPECT_EQ(givename("/a/song.mid", dir.path(), ".mp3"), dir.file("song.mp3"));
    std::filesystem::create_directory(dir.file("tune.ogg"));
    EXPECT_EQ(givename("/a/tune.mid", dir.path(), ".ogg"), dir.file("tune.ogg"));
}

TEST(OutputNaming, NameWithoutExtensionIsNumberedToo)
{
    TempDir dir;
    writeFile(dir.file("song"), {1});
    EXPECT_EQ(getnewnameifoldisstillhere(dir.file("song")), dir.file("song_1"));
}
