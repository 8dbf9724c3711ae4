// Runs the real sonbrook-convert binary as a user would.
#include "midi_builder.h"
#include "audio_decoders.h"
#include "wav_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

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
    // One second to the last event, then the last note's release: some tenths of a second.
    EXPECT_GT(wav.samples.size(), size_t(22050 * 1.2) * 2);
    EXPECT_LT(wav.samples.size(), size_t(22050 * 3) * 2);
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
                                         UsageCase{"-f flac a.mid", 105, "flac"},
                                         UsageCase{"--mp3-bitrate 100 a.mid", 105, "100"},
                                         UsageCase{"--ogg-bitrate 128,160,96,64 a.mid", 105, "NOMINAL"},
                                         UsageCase{"-o /nonexistent a.mid", 105, "/nonexistent"},
                                         UsageCase{"--soundfont /etc/hostname a.mid", 2, "not a usable SoundFont"}),
                         [](const testing::TestParamInfo<UsageCase>& info) {
                             std::string name = std::string("args_") + info.param.args;
                             for (char& c : name) if (!isalnum(uint8_t(c))) c = '_';
                             return name;
                         });

// Each format through the chain it takes, checked with a real decoder: the rate the
// format is rendered at, the channels, and the whole length of the song (one second to
// its last event, then the release of its last note).
struct FormatCase {
    const char* args;
    const char* file;
    long rate;
    int channels;
};

class SonbrookConvertFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(SonbrookConvertFormats, WritesADecodableFileOfTheWholeSong)
{
    TempDir dir;
    const auto midi = song(dir, "s.mid");
    const auto& c = GetParam();
    const Outcome run = convert(std::string(c.args) + " -o " + dir.path() + " --soundfont " + kSmallFont + " " + midi);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string path = dir.file(c.file);
    Decoded d;
    if (std::string(c.file).ends_with(".mp3")) {
        d = decodeMp3(path);
    } else if (std::string(c.file).ends_with(".ogg")) {
        d = decodeOgg(path);
    } else {
        const WavFile wav = readWav(path);
        ASSERT_TRUE(wav.valid);
        d = {long(wav.rate), wav.channels, wav.samples};
    }
    EXPECT_EQ(d.Rate, c.rate);
    EXPECT_EQ(d.Channels, c.channels);
    EXPECT_GT(double(d.Frames()), 1.2 * double(c.rate));
    EXPECT_LT(double(d.Frames()), 3.0 * double(c.rate));
    int peak = 0;
    for (auto s : d.Samples) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 1000) << "silent output";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SonbrookConvertFormats,
    testing::Values(FormatCase{"--mono -r 32000", "s.wav", 32000, 1},
                    FormatCase{"-f mp3 -r 22050 --mp3-bitrate 64", "s.mp3", 22050, 2},
                    FormatCase{"-f mp3 --mono", "s.mp3", 44100, 1},
                    FormatCase{"-f ogg -r 22050", "s.ogg", 44100, 2}, // Ogg Vorbis is always rendered at 44100 Hz
                    FormatCase{"-f ogg --mono --ogg-bitrate 96,128,64", "s.ogg", 44100, 1}),
    [](const testing::TestParamInfo<FormatCase>& info) { return "case" + std::to_string(info.index); });

TEST(SonbrookConvert, InterruptStopsWithoutLeavingAFile)
{
    TempDir dir;
    const auto midiDir = dir.file("in"), out = dir.file("out");
    std::filesystem::create_directories(midiDir);
    std::filesystem::create_directories(out);
    MidiBuilder b(1, 480);
    auto& t = b.track();
    for (uint32_t beat = 0; beat < 3600; ++beat) t.at(beat * 480).note(0, 60 + beat % 12, 100, 400); // 30 minutes
    const auto midi = b.save(midiDir + "/long.mid");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(SONBROOK_CONVERT, SONBROOK_CONVERT, "-o", out.c_str(), "--soundfont", kSmallFont, midi.c_str(), nullptr);
        _exit(127);
    }
    // Interrupt once the rendering has begun writing.
    for (int i = 0; i < 1000 && filesIn(midiDir) + filesIn(out) < 2; ++i) usleep(10000);
    EXPECT_EQ(filesIn(midiDir) + filesIn(out), 2u);
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(filesIn(midiDir), 1u); // the MIDI file alone
    EXPECT_EQ(filesIn(out), 0u);
}
