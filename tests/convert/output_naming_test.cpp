/*
 * Checks how output files are named after their MIDI sources: the base name is cut from the file
 * name, and a number suffix `_1`, `_2` and so on is added while a file of that name is already in
 * the output folder or earlier in the same batch. Several tests share `TempDir`, `writeFile` and
 * `dir.file` to set up the folder before asking for a name. Further tests pin `replaceExtension`
 * to the last extension only, `relativeBelow` to paths truly under a root after normalising and
 * following links, and `stableHash` to fixed values.
 */
#include "convert/core/output_naming.h"
#include "midi_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace sonbrook;
using namespace sonbrook::test;

// One row of the table: a source path and the base name expected from it.
struct BaseNameCase {
    const char* path;
    const char* base;
};

class ExtFileName : public testing::TestWithParam<BaseNameCase> {};

TEST_P(ExtFileName, CutsTheFileNameAtItsFirstDot)
{
    EXPECT_EQ(extfilename(GetParam().path), GetParam().base);
}

// Only the file name is cut, so dots in folders are ignored, and a leading dot does not count as
// the first dot: ".hidden.mid" keeps ".hidden".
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
    // The source folder plays no part, only the base name, and numbering starts at 1 rather than
    // 0.
    EXPECT_EQ(givename("/b/song.mid", dir.path(), ".wav"), dir.file("song_1.wav"));
    writeFile(dir.file("song_1.wav"), {1});
    // "song.x.mid" cuts to "song", so it meets both "song.wav" and "song_1.wav" and takes the next
    // free number, 2.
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
    // With no extension the number is appended to the whole name.
    EXPECT_EQ(getnewnameifoldisstillhere(dir.file("song")), dir.file("song_1"));
}

// The examples of the naming rules, with the output folder `out` and the WAV format.
struct NamingCase {
    std::vector<const char*> existing; // files already in the output folder
    const char* midi;
    const char* output;
};

class GiveName : public testing::TestWithParam<NamingCase> {};

TEST_P(GiveName, NamesTheOutputAfterTheMidiFile)
{
    TempDir dir;
    for (const char* name : GetParam().existing)
        writeFile(dir.file(name), {1});
    // Each case fills a fresh folder with its existing files, so cases cannot see one another's
    // files.
    EXPECT_EQ(givename(GetParam().midi, dir.path(), ".wav"), dir.file(GetParam().output));
}

INSTANTIATE_TEST_SUITE_P(Table, GiveName,
                         testing::Values(NamingCase{{}, "/midi/song.mid", "song.wav"},
                                         NamingCase{{"song.wav"}, "/midi/song.mid", "song_1.wav"},
                                         NamingCase{{"song.wav", "song_1.wav"}, "/midi/song.mid", "song_2.wav"},
                                         NamingCase{{}, "/midi/my.song.remix.mid", "my.wav"},
                                         NamingCase{{"song.mp3"}, "/midi/song.mid", "song.wav"}));

TEST(OutputNaming, BatchNamesNumberSourcesThatShareAName)
{
    // Names are numbered in input order against the batch itself: "x.kar" shares the base "x" with
    // "x.mid", so the second and fourth entries get 1 and 2.
    const auto names = batchNames({"/a/x.mid", "/b/y.mid", "/c/x.kar", "/d/x.mid"}, "/out", ".mp3");
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0].path(), "/out/x.mp3");
    EXPECT_EQ(names[1].path(), "/out/y.mp3");
    EXPECT_EQ(names[2].path(), "/out/x_1.mp3");
    EXPECT_EQ(names[3].path(), "/out/x_2.mp3");
}

// A collection's names: only the last extension is replaced.
struct ExtensionCase {
    const char* name;
    const char* replaced;
};

class ReplaceExtension : public testing::TestWithParam<ExtensionCase> {};

TEST_P(ReplaceExtension, KeepsTheNameWhole)
{
    EXPECT_EQ(replaceExtension(GetParam().name, ".mp3"), GetParam().replaced);
}

// A dot in a folder is not an extension, a lone leading dot is part of the name, and an upper-case
// extension is still replaced.
INSTANTIATE_TEST_SUITE_P(Table, ReplaceExtension,
                         testing::Values(ExtensionCase{"Track.N.x.mid", "Track.N.x.mp3"},
                                         ExtensionCase{"a/b.c/song", "a/b.c/song.mp3"},
                                         ExtensionCase{"a/.hidden", "a/.hidden.mp3"},
                                         ExtensionCase{"a/.hidden.kar", "a/.hidden.mp3"},
                                         ExtensionCase{"SONG.MID", "SONG.mp3"}));

TEST(OutputNaming, RelativeBelowTheRootOnly)
{
    EXPECT_EQ(relativeBelow("/music", "/music/a/b.mid"), "a/b.mid");
    // "." and ".." are resolved before comparing, so "/music/./a/../b.mid" lands on "b.mid"; a
    // trailing slash on the root changes nothing.
    EXPECT_EQ(relativeBelow("/music/", "/music/./a/../b.mid"), "b.mid");
    // Roots are compared by path parts, not string prefix, and the root itself has nothing below
    // it.
    EXPECT_EQ(relativeBelow("/music", "/musical/b.mid"), std::nullopt);
    EXPECT_EQ(relativeBelow("/music", "/music/../b.mid"), std::nullopt);
    EXPECT_EQ(relativeBelow("/music", "/music"), std::nullopt);
    const auto cwd = std::filesystem::current_path().string();
    EXPECT_EQ(relativeBelow(".", cwd + "/x/y.mid"), "x/y.mid");
}

TEST(OutputNaming, RelativeBelowARootNamedThroughALink)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("real/a"));
    std::filesystem::create_directory_symlink(dir.file("real"), dir.file("link"));
    std::filesystem::create_symlink(dir.file("real/a"), dir.file("outside"));
    EXPECT_EQ(relativeBelow(dir.file("link"), dir.file("real/a/b.mid")), "a/b.mid");
    EXPECT_EQ(relativeBelow(dir.file("real"), dir.file("link/a/b.mid")), "a/b.mid");
    EXPECT_EQ(relativeBelow(dir.file("real/a"), dir.file("outside/b.mid")), "b.mid");
    // Links are followed on both sides, so "real/b.mid" is outside "real/a" even when the root is
    // named through "link".
    EXPECT_EQ(relativeBelow(dir.file("link/a"), dir.file("real/b.mid")), std::nullopt);
}

TEST(OutputNaming, StableHashIsFnv1a64)
{
    // The published test values of 64-bit FNV-1a: every machine must shard alike.
    EXPECT_EQ(stableHash(""), 0xcbf29ce484222325u);
    EXPECT_EQ(stableHash("a"), 0xaf63dc4c8601ec8cu);
    EXPECT_EQ(stableHash("foobar"), 0x85944171f73967e8u);
}
