// The private output file: no name until it is complete, placing rules, its recorded
// source, and the removal of hidden files that dead processes left behind.
#include "convert/core/output_placing.h"

#include "midi_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace sonbrook;
using namespace sonbrook::test;

namespace {

// The file is opened through `path()` even though no name for it shows in the folder; an assert
// failure here only leaves this helper.
void writeThrough(const PrivateOutputFile& file, const std::string& text)
{
    FILE* out = std::fopen(file.path().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs(text.c_str(), out);
    std::fclose(out);
}

std::string contents(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string hostName()
{
    char host[256] = {};
    // One byte less than the buffer keeps the zeroed last byte as a terminator if the name is cut
    // short.
    gethostname(host, sizeof host - 1);
    return host;
}

} // namespace

TEST(OutputPlacing, AFileHasNoNameUntilPlaced)
{
    TempDir dir;
    {
        PrivateOutputFile file(dir.path());
        ASSERT_TRUE(file.created()) << file.error();
        writeThrough(file, "first");
        EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{}); // nothing a crash could leave
        EXPECT_EQ(file.place({dir.file("out.wav")}, Placing::KeepExisting), dir.file("out.wav"));
    }
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"out.wav"});
    {
        PrivateOutputFile file(dir.path());
        writeThrough(file, "second");
        // KeepExisting refuses a taken target with an empty result and sets `targetTaken`; the
        // same file may then be placed again, and NeverReplace numbers it "out_1.wav".
        EXPECT_EQ(file.place({dir.file("out.wav")}, Placing::KeepExisting), "");
        EXPECT_TRUE(file.targetTaken());
        EXPECT_EQ(file.place({dir.file("out.wav")}, Placing::NeverReplace), dir.file("out_1.wav"));
    }
    {
        PrivateOutputFile file(dir.path());
        writeThrough(file, "third");
        EXPECT_EQ(file.place({dir.file("out.wav")}, Placing::Replace), dir.file("out.wav"));
    }
    EXPECT_EQ(contents(dir.file("out.wav")), "third");
    EXPECT_EQ(contents(dir.file("out_1.wav")), "second");
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"out.wav", "out_1.wav"}));
}

TEST(OutputPlacing, RecordsItsSource)
{
    TempDir dir;
    // The byte \xe9 is not valid UTF-8, so the recorded source must come back byte for byte.
    const std::string source = "/music/caf\xe9/song.mid";
    PrivateOutputFile file(dir.path());
    file.setSource(source);
    ASSERT_FALSE(file.place({dir.file("song.wav")}, Placing::KeepExisting).empty());
    EXPECT_EQ(sourceOf(dir.file("song.wav")), source);
    writeFile(dir.file("other.wav"), {1});
    EXPECT_EQ(sourceOf(dir.file("other.wav")), "");
}

TEST(OutputPlacing, RemovesWhatDeadProcessesOfThisHostLeft)
{
    TempDir dir;
    // The child ends at once and `waitpid` reaps it, leaving a pid that belongs to no running
    // process.
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string host = hostName();
    const auto hidden = [&](const std::string& host, pid_t pid, const std::string& unique) {
        return ".sonbrook-" + host + "-" + std::to_string(pid) + "-" + unique;
    };
    const std::string left = hidden(host, dead, "a1B2c3"), alive = hidden(host, getpid(), "a1B2c3"),
                      otherHost = hidden(host + "x", dead, "a1B2c3"), otherShape = hidden(host, dead, "a1B2"),
                      older = ".sonbrook-a1B2c3";
    for (const auto& name : {left, alive, otherHost, otherShape, older})
        writeFile(dir.file(name), {1});
    removeLeftOutputs(dir.path());
    // Only `left` matches this host, a dead pid and the full six-character shape; the live pid,
    // other host, shorter suffix and older form all stay.
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{alive, otherHost, otherShape, older}));
}
