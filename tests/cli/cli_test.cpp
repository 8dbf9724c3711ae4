// Runs the real sonbrook-convert binary as a user would.
#include "midi_builder.h"
#include "wav_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

using namespace sonbrook::test;

namespace {

struct Outcome {
    int status;
    std::string out;
};

Outcome convert(const std::string& args)
{
    const std::string command = std::string(SONBROOK_CONVERT) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string song(const TempDir& dir, const std::string& name)
{
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    MidiBuilder b(1, 480);
    b.track().note(0, 60, 100, 480).at(480).note(0, 67, 100, 480);
    return b.save(dir.file(name));
}

size_t filesIn(const std::string& folder)
{
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.is_regular_file();
    return n;
}

} // namespace

TEST(SonbrookConvert, SameNamesFromTwoFoldersNeverOverwrite)
{
    TempDir dir;
    const auto out = dir.file("out");
    std::filesystem::create_directory(out);
    const auto a = song(dir, "a/x.mid"), b = song(dir, "b/x.mid");
    const Outcome run = convert("-o " + out + " -r 22050 --soundfont " + kSmallFont + " " + a + " " + b);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, out + "/x.wav\n" + out + "/x_1.wav\n");
    const WavFile wav = readWav(out + "/x_1.wav");
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.rate, 22050u);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.samples.size(), size_t(22050) * 2); // one second
    EXPECT_EQ(filesIn(out), 2u); // no temporary file left behind
}

TEST(SonbrookConvert, BadFileIsReportedAndTheOthersStillConvert)
{
    TempDir dir;
    const auto bad = dir.file("notes.mid");
    writeFile(bad, {'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'});
    const auto good = song(dir, "good.mid");
    const Outcome run = convert("-o " + dir.path() + " " + bad + " /nonexistent.mid " + good);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(bad + ": not a MIDI file"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("/nonexistent.mid: cannot open the file"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(dir.file("good.wav")), std::string::npos);
    EXPECT_TRUE(readWav(dir.file("good.wav")).valid);
}

TEST(SonbrookConvert, NormalizeAndVolumeSetThePeak)
{
    TempDir dir;
    const auto midi = song(dir, "s.mid");
    ASSERT_EQ(convert("-o " + dir.path() + " --normalize --volume 50 " + midi).status, 0);
    int peak = 0;
    for (auto s : readWav(dir.file("s.wav")).samples) peak = std::max(peak, std::abs(int(s)));
    EXPECT_NEAR(peak, 32767 / 2, 2);
}

struct UsageCase {
    const char* args;
    int status;
    const char* says;
};

class SonbrookConvertUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(SonbrookConvertUsage, RejectsWhatItCannotDo)
{
    const Outcome run = convert(GetParam().args);
    EXPECT_EQ(run.status, GetParam().status) << run.out;
    EXPECT_NE(run.out.find(GetParam().says), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Table, SonbrookConvertUsage,
                         testing::Values(UsageCase{"--help", 0, "--normalize"},
                                         UsageCase{"", 106, "FILE is required"},
                                         UsageCase{"-r 44000 a.mid", 105, "44000"},
                                         UsageCase{"--volume 131 a.mid", 105, "131"},
                                         UsageCase{"-o /nonexistent a.mid", 105, "/nonexistent"},
                                         UsageCase{"--soundfont /etc/hostname a.mid", 2, "not a usable SoundFont"}),
                         [](const testing::TestParamInfo<UsageCase>& info) {
                             std::string name = std::string("args_") + info.param.args;
                             for (char& c : name) if (!isalnum(uint8_t(c))) c = '_';
                             return name;
                         });
