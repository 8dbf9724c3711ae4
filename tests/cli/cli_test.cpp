// Runs the real sonbrook-convert binary as a user would.
#include "cli_run.h"

#include "audio_decoders.h"
#include "sounding_level.h"
#include "wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace sonbrook::test;

// Two inputs share the name x.mid, so the second output takes the next free name, x_1.wav.
TEST(SonbrookConvert, SameNamesFromTwoFoldersNeverOverwrite)
{
    TempDir dir;
    const auto out = dir.file("out");
    std::filesystem::create_directory(out);
    const auto a = song(dir, "a/x.mid"), b = song(dir, "b/x.mid");
    const Outcome run = convert("-j 1 -o " + out + " -r 22050 --soundfont " + kSmallFont + " " + a + " " + b);
    ASSERT_EQ(run.status, 0) << run.all();
    EXPECT_EQ(run.out, out + "/x.wav\n" + out + "/x_1.wav\n");
    const WavFile wav = readWav(out + "/x_1.wav");
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.rate, 22050u);
    EXPECT_EQ(wav.channels, 2);
    // One second to the last event, then the last note's release: some tenths of a second.
    EXPECT_GT(wav.samples.size(), size_t(22050 * 1.2) * 2);
    EXPECT_LT(wav.samples.size(), size_t(22050 * 3) * 2);
    // Exactly the two outputs are left, so no extra regular file remains in the folder.
    EXPECT_EQ(regularFilesIn(out), 2u); // no temporary file left behind
}

TEST(SonbrookConvert, BadFileIsReportedAndTheOthersStillConvert)
{
    TempDir dir;
    const auto bad = dir.file("notes.mid");
    writeFile(bad, {'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'});
    const auto good = song(dir, "good.mid");
    // One unreadable input, one missing input and one good input: the run exits with 1 but still
    // writes the good one.
    const Outcome run = convert("-o " + dir.path() + " " + bad + " /nonexistent.mid " + good);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(bad + ": not a MIDI file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("/nonexistent.mid: cannot open the file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("1 converted, 2 failed"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(dir.file("good.wav")), std::string::npos);
    EXPECT_TRUE(readWav(dir.file("good.wav")).valid);
}

TEST(SonbrookConvert, NormalizeAndVolumeSetThePeak)
{
    TempDir dir;
    const auto midi = song(dir, "s.mid");
    ASSERT_EQ(convert("-o " + dir.path() + " --normalize --volume 50 " + midi).status, 0);
    int peak = 0;
    for (auto s : readWav(dir.file("s.wav")).samples)
        peak = std::max(peak, std::abs(int(s)));
    // --normalize with --volume 50 puts the peak at half of full scale: 32767 / 2 = 16383, give or
    // take 2.
    EXPECT_NEAR(peak, 32767 / 2, 2);
}

// The rendering flags reach the synthesiser: each changes the audio as it says.
TEST(SonbrookConvert, RenderingFlagsShapeTheAudio)
{
    TempDir dir;
    MidiBuilder b(1, 480);
    // Channel 0 plays program 0 and channel 1 plays program 19. The test heard at 0.2 s and 3.2 s
    // places the first note in the first second and the second between 3 s and 4 s.
    b.track().program(0, 0).program(1, 19).note(0, 60, 100, ticksAt(1)).at(ticksAt(3)).note(1, 67, 100, ticksAt(1));
    const std::string midi = b.save(dir.file("s.mid"));
    const std::string small = std::string(" --soundfont ") + kSmallFont,
                      full = std::string(" --soundfont ") + kFullFont;
    auto render = [&](const std::string& flags) {
        // Adds the small font only when the flags bring none of their own.
        const std::string fonts = flags.find("--soundfont") == std::string::npos ? small : "";
        const Outcome run =
            convert("-o " + dir.path() + " -y --no-reverb --no-chorus" + fonts + " " + flags + " " + midi);
        EXPECT_EQ(run.status, 0) << flags << ": " << run.all();
        return readWav(dir.file("s.wav")).samples;
    };
    // Stereo at 44100 Hz: the sample count divided by 2 gives frames, and the frames divided by
    // 44100 give seconds.
    auto seconds = [](const std::vector<int16_t>& pcm) { return double(pcm.size()) / 2 / 44100; };
    auto heardAt = [](const std::vector<int16_t>& pcm, double at) {
        int peak = 0;
        // Scans half a second of interleaved samples from `at`; any sample above 100 in magnitude
        // counts as sound.
        for (size_t i = size_t(at * 44100) * 2; i < size_t((at + 0.5) * 44100) * 2 && i < pcm.size(); ++i)
            peak = std::max(peak, std::abs(int(pcm[i])));
        return peak > 100;
    };
    const auto plain = render("");
    ASSERT_TRUE(heardAt(plain, 0.2) && heardAt(plain, 3.2));
    // The last event at 4 s, then the release of its note, which held for a shorter or longer time.
    EXPECT_NEAR(seconds(plain) - seconds(render("--tempo 2")), 2.0, 0.1);
    EXPECT_NEAR(seconds(render("--tempo 0.5")) - seconds(plain), 4.0, 0.1);
    // The flags number channels from 1: --mute 1 silences MIDI channel 0, the first note.
    const auto muted = render("--mute 1");
    EXPECT_FALSE(heardAt(muted, 0.2));
    EXPECT_TRUE(heardAt(muted, 3.2));
    // Soloing channels 1 and 16 keeps channel 0 and drops channel 1, where the second note plays.
    const auto soloed = render("--solo 1,16");
    EXPECT_TRUE(heardAt(soloed, 0.2));
    EXPECT_FALSE(heardAt(soloed, 3.2));
    EXPECT_NE(render("--transpose 5"), plain);
    EXPECT_NE(render("--interpolation none"), plain);
    // Naming the defaults explicitly must give the same samples as giving no flags.
    EXPECT_EQ(render("--interpolation 4th --polyphony 256 --tempo 1 --transpose 0"), plain); // the defaults
    // A second font only fills in presets the first lacks: this song takes all from the first.
    EXPECT_EQ(render(small + full), plain);
    EXPECT_EQ(render(full + small), render(full));
    EXPECT_NE(render(full), plain);
}

struct UsageCase {
    const char* args;
    int status;
    const char* says;
};

class SonbrookConvertUsage : public testing::TestWithParam<UsageCase> {};

// The expected text may appear on either stream, so it is searched in stdout and stderr together.
TEST_P(SonbrookConvertUsage, RejectsWhatItCannotDo)
{
    const Outcome run = convert(GetParam().args);
    EXPECT_EQ(run.status, GetParam().status) << run.all();
    EXPECT_NE(run.all().find(GetParam().says), std::string::npos) << run.all();
}

// Exit status 2 marks a refused command line; --help and --version exit 0. The limits tested sit
// just outside the accepted range, as -r 7999 and -r 96001 do next to the 8000 and 96000 that the
// format table renders.
INSTANTIATE_TEST_SUITE_P(
    Table, SonbrookConvertUsage,
    testing::Values(
        UsageCase{"--help", 0, "--normalize"},
        // The values users type, in order, not the parser's index tables.
        UsageCase{"--help", 0, "-f,--format wav|mp3|ogg|flac|opus"}, UsageCase{"--help", 0, "--mp3-bitrate 8..320"},
        UsageCase{"--version", 0, "sonbrook-convert " SONBROOK_VERSION "\n"},
        UsageCase{"", 2, "FILE (or --files-from LIST) is required"},
        UsageCase{"--files-from /dev/null", 0, "0 converted, 0 failed"}, UsageCase{"-r 7999 a.mid", 2, "7999"},
        UsageCase{"-r 96001 a.mid", 2, "96001"}, UsageCase{"--volume 131 a.mid", 2, "131"},
        UsageCase{"-f aiff a.mid", 2, "aiff"}, UsageCase{"-f flac --flac-level 9 a.mid", 2, "9"},
        UsageCase{"-f opus --opus-bitrate 5 a.mid", 2, "5"}, UsageCase{"-f opus --opus-bitrate 511 a.mid", 2, "511"},
        UsageCase{"--bits 20 a.mid", 2, "20"},
        UsageCase{"-f opus -r 44100 a.mid", 2, "Opus files are made at 48000 Hz only"},
        UsageCase{"-f mp3 --bits 24 a.mid", 2, "24 bits are for WAV and FLAC files"},
        UsageCase{"--mp3-bitrate 100 a.mid", 2, "100"}, UsageCase{"--ogg-bitrate 128,160,96,64 a.mid", 2, "NOMINAL"},
        UsageCase{"-o /nonexistent a.mid", 2, "/nonexistent"}, UsageCase{"-j 0 a.mid", 2, "-j"},
        UsageCase{"--shard 3/3 a.mid", 2, "K/N"}, UsageCase{"--shard 1of2 a.mid", 2, "K/N"},
        UsageCase{"--files-from /nonexistent.list", 2, "cannot read"},
        UsageCase{"--soundfont /etc/hostname a.mid", 2, "not a usable SoundFont"},
        // What the encoders would change or refuse, before any work, with the
        // nearest settings that work.
        UsageCase{"-f mp3 -r 48000 --mp3-bitrate 8 a.mid", 2,
                  "MP3 cannot take 48000 Hz stereo at 8 kbps; nearest that work: --mp3-bitrate 32, or -r "
                  "24000"},
        UsageCase{"-f mp3 -r 11025 --mp3-bitrate 320 a.mid", 2,
                  "MP3 cannot take 11025 Hz stereo at 320 kbps; nearest that work: --mp3-bitrate 64, or -r "
                  "32000"},
        UsageCase{"-f mp3 -r 96000 a.mid", 2, "nearest that work: -r 48000"},
        UsageCase{"-f ogg --ogg-bitrate 499 --mono a.mid", 2,
                  "Ogg Vorbis cannot take 44100 Hz mono at 499 kbps; nearest that work: --ogg-bitrate 224, "
                  "or stereo (no --mono)"},
        // No bit rate fits 8000 Hz mono, but the quality mode does.
        UsageCase{"-f ogg -r 8000 --ogg-bitrate 499 --mono a.mid", 2,
                  "Ogg Vorbis cannot take 8000 Hz mono at 499 kbps; nearest that work: --ogg-bitrate auto\n"},
        UsageCase{"--help", 0, "Exit status:"}, UsageCase{"--help", 0, "An output that exists already:"},
        UsageCase{"--tree /usr /etc/hostname", 2, "/etc/hostname is not below the --tree folder /usr"},
        UsageCase{"-y -n a.mid", 2, "-y"}, UsageCase{"-y --skip-existing a.mid", 2, "-y"},
        UsageCase{"-0 a.mid", 2, "--files-from"}, UsageCase{"--timeout 0 a.mid", 2, "--timeout"},
        UsageCase{"--help", 0, "--interpolation none|linear|4th|7th=4th"}, UsageCase{"--tempo 5 a.mid", 2, "--tempo"},
        UsageCase{"--tempo 0.2 a.mid", 2, "--tempo"}, UsageCase{"--mute 17 a.mid", 2, "--mute"},
        UsageCase{"--solo 0 a.mid", 2, "--solo"}, UsageCase{"--transpose 49 a.mid", 2, "--transpose"},
        UsageCase{"--polyphony 0 a.mid", 2, "--polyphony"}, UsageCase{"--reverb-level 1.5 a.mid", 2, "--reverb-level"},
        UsageCase{"--interpolation cubic a.mid", 2, "--interpolation"},
        // The loudness target and the peak Normaliser each set the level: one or the other.
        UsageCase{"--loudness -16 --normalize a.mid", 2, "excludes"}, UsageCase{"--loudness -2 a.mid", 2, "-2"},
        UsageCase{"--tag TITLE a.mid", 2, "KEY=VALUE"}, UsageCase{"--tag =x a.mid", 2, "KEY=VALUE"},
        // Latin-1, a lone continuation byte, an overlong "/", a surrogate: not UTF-8.
        UsageCase{"--tag TITLE=caf\xe9 a.mid", 2, "UTF-8"}, UsageCase{"--tag TITLE=\x80 a.mid", 2, "UTF-8"},
        UsageCase{"--tag TITLE=\xc0\xaf a.mid", 2, "UTF-8"}, UsageCase{"--tag TITLE=\xed\xa0\x80 a.mid", 2, "UTF-8"}),
    [](const testing::TestParamInfo<UsageCase>& info) {
        // gtest parameter names allow only letters, digits and underscores. For example, case 6
        // "-r 7999 a.mid" becomes "6_args__r_7999_a_mid", and the leading index keeps cases with
        // equal arguments apart.
        std::string name = std::to_string(info.index) + "_args_" + info.param.args;
        for (char& c : name)
            if (!isalnum(uint8_t(c)))
                c = '_';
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

// The decoded file must have the expected rate and channel count, a length between 1.2 and 3
// seconds' worth of frames, and a peak above kSoundingPeak.
TEST_P(SonbrookConvertFormats, WritesADecodableFileOfTheWholeSong)
{
    TempDir dir;
    const auto midi = song(dir, "s.mid");
    const auto& c = GetParam();
    const Outcome run = convert(std::string(c.args) + " -o " + dir.path() + " --soundfont " + kSmallFont + " " + midi);
    ASSERT_EQ(run.status, 0) << run.all();
    const std::string path = dir.file(c.file);
    const Decoded d = decodeOutput(path);
    ASSERT_GT(d.Channels, 0) << path;
    EXPECT_EQ(d.Rate, c.rate);
    EXPECT_EQ(d.Channels, c.channels);
    EXPECT_GT(double(d.Frames()), 1.2 * double(c.rate));
    EXPECT_LT(double(d.Frames()), 3.0 * double(c.rate));
    int peak = 0;
    for (auto s : d.Samples)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, kSoundingPeak) << "silent output";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SonbrookConvertFormats,
    testing::Values(FormatCase{"--mono -r 32000", "s.wav", 32000, 1},
                    FormatCase{"-f mp3 -r 22050 --mp3-bitrate 64", "s.mp3", 22050, 2},
                    FormatCase{"-f mp3 --mono", "s.mp3", 44100, 1}, FormatCase{"-f ogg -r 22050", "s.ogg", 22050, 2},
                    // Every rate the engine renders, kept as asked.
                    FormatCase{"-r 8000", "s.wav", 8000, 2}, FormatCase{"-r 96000 --mono", "s.wav", 96000, 1},
                    FormatCase{"-f mp3 -r 48000 --mp3-bitrate 32", "s.mp3", 48000, 2},
                    FormatCase{"-f mp3 -r 8000 --mp3-bitrate 8 --mono", "s.mp3", 8000, 1},
                    FormatCase{"-f mp3 -r 12000 --mp3-bitrate 64", "s.mp3", 12000, 2},
                    FormatCase{"-f ogg -r 96000", "s.ogg", 96000, 2},
                    FormatCase{"-f ogg --mono --ogg-bitrate 96,128,64", "s.ogg", 44100, 1},
                    FormatCase{"-f flac -r 22050", "s.flac", 22050, 2},
                    FormatCase{"-f flac --mono --flac-level 8", "s.flac", 44100, 1},
                    // Opus is rendered at its own rate.
                    FormatCase{"-f opus", "s.opus", 48000, 2},
                    FormatCase{"-f opus --mono --opus-bitrate 48 -r 48000", "s.opus", 48000, 1}),
    [](const testing::TestParamInfo<FormatCase>& info) { return "case" + std::to_string(info.index); });

class SonbrookConvertInterrupt : public testing::TestWithParam<const char*> {};

TEST_P(SonbrookConvertInterrupt, StopsWithoutLeavingAFile)
{
    TempDir dir;
    const auto midiDir = dir.file("in"), out = dir.file("out");
    std::filesystem::create_directories(midiDir);
    std::filesystem::create_directories(out);
    MidiBuilder b(1, 480);
    auto& t = b.track();
    // 3600 beats of 480 ticks; at the default tempo of 120 beats per minute each beat lasts 0.5 s,
    // which makes 1800 s. The pitches cycle through 60 to 71.
    for (uint32_t beat = 0; beat < 3600; ++beat)
        t.at(beat * 480).note(0, 60 + beat % 12, 100, 400); // 30 minutes
    const auto midi = b.save(midiDir + "/long.mid");
    // Forked and executed directly, with no shell in between, so the PID kill() targets is the
    // converter itself.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(SONBROOK_CONVERT, SONBROOK_CONVERT, "-f", GetParam(), "-o", out.c_str(), "--soundfont", kSmallFont,
              midi.c_str(), nullptr);
        _exit(127);
    }
    // Interrupt once the rendering has begun writing.
    EXPECT_EQ(waitForWriterInto(out), pid);
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // It dies of the signal, so that a shell loop or xargs stops too.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    // The input folder still holds only the song, and the output folder is empty, with no partial
    // output or temporary file.
    EXPECT_EQ(regularFilesIn(midiDir), 1u); // the MIDI file alone
    EXPECT_EQ(filesOf(out), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Formats, SonbrookConvertInterrupt, testing::Values("wav", "flac", "opus"));

// The reference programs accept each new output, whose length is exactly the rendering's:
// FLAC the WAV file's at the same rate, Opus (its pre-skip and last granule position
// applied by opusdec) the WAV file's at 48000 Hz.
struct ReferenceCase {
    const char* args;
    const char* file;
    const char* check; // the reference program's check of the whole file
    const char* codec;
    int channels, bits;
};

class SonbrookConvertReference : public testing::TestWithParam<ReferenceCase> {};

// Renders a WAV file first as the reference length, at 48000 Hz for Opus and 44100 Hz otherwise.
// Then the format's file must pass its reference checker, report the expected codec, rate and
// channels, and decode to exactly the same number of frames.
TEST_P(SonbrookConvertReference, ReferenceDecodersTakeTheWholeRendering)
{
    TempDir dir;
    const auto midi = song(dir, "s.mid");
    const auto& c = GetParam();
    const bool opus = std::string(c.file).ends_with(".opus");
    const std::string mono = c.channels == 1 ? " --mono" : "";
    const std::string common = mono + " --soundfont " + std::string(kSmallFont) + " " + midi;
    std::filesystem::create_directory(dir.file("wav"));
    ASSERT_EQ(convert(std::string("-r ") + (opus ? "48000" : "44100") + " -o " + dir.file("wav") + common).status, 0);
    const Outcome run = convert(std::string(c.args) + " -o " + dir.path() + common);
    ASSERT_EQ(run.status, 0) << run.all();
    const std::string path = dir.file(c.file);
    EXPECT_EQ(sonbrook::test::run(std::string(c.check) + " " + quoted(path)), 0) << c.check;
    const auto fields = probe(path);
    EXPECT_EQ(fields.at("codec_name"), c.codec);
    EXPECT_EQ(fields.at("sample_rate"), opus ? "48000" : "44100");
    EXPECT_EQ(fields.at("channels"), std::to_string(c.channels));
    if (!opus) {
        EXPECT_EQ(fields.at("bits_per_raw_sample"), std::to_string(c.bits));
    }
    const WavFile wav = readWav(dir.file("wav/s.wav"));
    ASSERT_TRUE(wav.valid);
    const size_t frames = wav.samples.size() / size_t(c.channels);
    if (opus)
        EXPECT_EQ(size_t(decodeOpus(path).Frames()), frames);
    else
        EXPECT_EQ(decode32(path).size() / size_t(c.channels), frames);
    if (c.bits == 24) {
        // The synthesiser's own precision: the 16-bit rendering's samples, with low bytes of
        // their own rather than zeros.
        const std::vector<int32_t> deep = decode32(path);
        ASSERT_EQ(deep.size(), wav.samples.size());
        size_t lowBytes = 0, sounding = 0;
        int32_t furthest = 0;
        for (size_t i = 0; i < deep.size(); ++i) {
            // The shift by 8 turns the 32-bit decoded value into a 24-bit sample, which is
            // compared with the 16-bit sample times 256 and must lie within two 16-bit steps
            // (512).
            const int32_t s24 = deep[i] >> 8;
            furthest = std::max(furthest, std::abs(s24 - int32_t(wav.samples[i]) * 256));
            sounding += wav.samples[i] != 0;
            lowBytes += (s24 & 0xFF) != 0;
        }
        EXPECT_LE(furthest, 2 * 256);
        // More than half of the non-silent samples must have a non-zero low byte, so the extra 8
        // bits carry real data rather than padding.
        EXPECT_GT(lowBytes, sounding / 2);
    }
}

// FLAC and WAV are checked at 16 and 24 bits with one or two channels; Opus is checked at its
// default bit rate and at 32 kbps mono.
INSTANTIATE_TEST_SUITE_P(
    Table, SonbrookConvertReference,
    testing::Values(ReferenceCase{"-f flac", "s.flac", "flac -t -s", "flac", 2, 16},
                    ReferenceCase{"-f flac --bits 24", "s.flac", "flac -t -s", "flac", 2, 24},
                    ReferenceCase{"-f flac --bits 24 --flac-level 0", "s.flac", "flac -t -s", "flac", 1, 24},
                    ReferenceCase{"-f wav --bits 24", "s.wav", "sox --i", "pcm_s24le", 2, 24},
                    ReferenceCase{"-f wav --bits 24", "s.wav", "sox --i", "pcm_s24le", 1, 24},
                    ReferenceCase{"-f opus", "s.opus", "opusinfo", "opus", 2, 16},
                    ReferenceCase{"-f opus --opus-bitrate 32", "s.opus", "opusinfo", "opus", 1, 16}),
    [](const testing::TestParamInfo<ReferenceCase>& info) { return "case" + std::to_string(info.index); });

// An output already there is never replaced: the next run takes the next free name.
TEST(SonbrookConvert, NewFormatsNeverOverwrite)
{
    for (const char* format : {"flac", "opus"}) {
        TempDir dir;
        const auto midi = song(dir, "s.mid");
        const std::string args = std::string("-f ") + format + " -o " + dir.path() + " --soundfont " + kSmallFont;
        ASSERT_EQ(convert(args + " " + midi).status, 0);
        const std::string first = dir.file(std::string("s.") + format);
        const std::string before = readText(first);
        const Outcome again = convert(args + " " + midi);
        ASSERT_EQ(again.status, 0) << again.all();
        // The second run must take the next free name, s_1, and leave the first file's bytes
        // unchanged.
        EXPECT_EQ(again.out, dir.file(std::string("s_1.") + format) + "\n");
        EXPECT_EQ(readText(first), before) << format;
        // With -n the run exits with 1, and the existing file stays as it was.
        const Outcome refused = convert("-n " + args + " " + midi);
        EXPECT_EQ(refused.status, 1) << format;
        EXPECT_EQ(readText(first), before) << format;
    }
}

TEST(SonbrookConvert, HelpShowsNoIndexTables)
{
    const Outcome run = convert("--help");
    // Neither an arrow nor "OR {" may appear anywhere in the help text.
    EXPECT_EQ(run.out.find("->"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("OR {"), std::string::npos) << run.out;
}

namespace {

// Five songs 0.mid ... 4.mid in `dir`/in, and the folder `dir`/out.
std::vector<std::string> fiveSongs(const TempDir& dir)
{
    // The output folder is created here; song creates the in folder along with the first file.
    std::filesystem::create_directory(dir.file("out"));
    std::vector<std::string> songs;
    for (int i = 0; i < 5; ++i)
        songs.push_back(song(dir, "in/" + std::to_string(i) + ".mid"));
    return songs;
}

std::string joined(const std::vector<std::string>& items)
{
    // Each item gets a leading space, so the result can be appended right after the other
    // arguments.
    std::string text;
    for (const auto& item : items)
        text += " " + item;
    return text;
}

} // namespace

TEST(SonbrookConvertJobs, MoreFilesThanJobsAllConvertOnce)
{
    TempDir dir;
    const auto songs = fiveSongs(dir);
    // Two jobs share five files: each must be written exactly once, with one printed path per
    // file.
    const Outcome run = convert("-j 2 -f mp3 -o " + dir.file("out") + " --soundfont " + kSmallFont + joined(songs));
    ASSERT_EQ(run.status, 0) << run.all();
    EXPECT_EQ(lines(run.out).size(), 5u) << run.out;
    EXPECT_EQ(filesOf(dir.file("out")), (std::set<std::string>{"0.mp3", "1.mp3", "2.mp3", "3.mp3", "4.mp3"}));
    for (int i = 0; i < 5; ++i) {
        const Decoded d = decodeMp3(dir.file("out/" + std::to_string(i) + ".mp3"));
        // A second of song and its release tail.
        EXPECT_GE(d.Frames(), 44100) << i;
        EXPECT_LT(d.Frames(), 5 * 44100) << i;
    }
    EXPECT_NE(run.err.find("5 converted, 0 failed"), std::string::npos) << run.err;
}

TEST(SonbrookConvertJobs, InputsSharingANameGetOneOutputEachAtOnce)
{
    TempDir dir;
    const auto out = dir.file("out");
    std::filesystem::create_directory(out);
    std::vector<std::string> inputs;
    for (const char* folder : {"a", "b", "c", "d"})
        inputs.push_back(song(dir, std::string(folder) + "/x.mid"));
    // A file of the first name exists already: it is kept, and the numbering goes on past it.
    writeFile(out + "/x.wav", {'k', 'e', 'e', 'p'});
    const Outcome run = convert("-j 4 -o " + out + " --soundfont " + kSmallFont + joined(inputs));
    ASSERT_EQ(run.status, 0) << run.all();
    EXPECT_EQ(filesOf(out), (std::set<std::string>{"x.wav", "x_1.wav", "x_2.wav", "x_3.wav", "x_4.wav"}));
    EXPECT_EQ(readText(out + "/x.wav"), "keep");
    const auto printed = lines(run.out);
    const std::set<std::string> written(printed.begin(), printed.end());
    EXPECT_EQ(written.size(), 4u);
    for (const char* name : {"x_1.wav", "x_2.wav", "x_3.wav", "x_4.wav"})
        EXPECT_TRUE(readWav(out + "/" + name).valid) << name;
}

TEST(SonbrookConvertJobs, ShardsCoverEveryFileExactlyOnce)
{
    TempDir dir;
    const auto songs = fiveSongs(dir);
    std::string list;
    for (const auto& s : songs)
        list += s + "\n";
    // A multiset is used so that a file written by two shards would show up twice and fail the
    // comparison.
    std::multiset<std::string> written;
    for (int k = 0; k < 3; ++k) {
        // The list read from standard input, as a cluster job would get it.
        const Outcome run = convert("--files-from - --shard " + std::to_string(k) + "/3 -r 11025 -o " + dir.file("out")
                                        + " --soundfont " + kSmallFont,
                                    list);
        ASSERT_EQ(run.status, 0) << run.all();
        for (const auto& line : lines(run.out))
            written.insert(line);
    }
    std::multiset<std::string> expected;
    for (int i = 0; i < 5; ++i)
        expected.insert(dir.file("out/" + std::to_string(i) + ".wav"));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(filesOf(dir.file("out")).size(), 5u);
}

TEST(SonbrookConvertJobs, SkipExistingResumesAnInterruptedRun)
{
    TempDir dir;
    const auto out = dir.file("out");
    std::filesystem::create_directory(out);
    const auto first = song(dir, "in/first.mid");
    MidiBuilder b(1, 480);
    // 480 × 2 × 600 ticks makes 1200 beats, which is 600 s at the default 120 beats per minute.
    b.track().note(0, 60, 90, 480 * 2 * 600); // ten minutes: still converting when interrupted
    const auto longSong = b.save(dir.file("in/long.mid"));
    const auto last = song(dir, "in/last.mid");

    const std::string args = "-j 1 -f ogg -o " + out + " --soundfont " + kSmallFont + " --report "
                             + dir.file("report.jsonl") + " " + first + " " + longSong + " " + last;
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c",
              (std::string("exec ") + SONBROOK_CONVERT + " " + args + " >/dev/null 2>&1").c_str(), nullptr);
        _exit(127);
    }
    // Interrupted once the first file is out and the long one is under way.
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(out + "/first.ogg"); }));
    EXPECT_EQ(waitForWriterInto(out), child);
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    // Nothing of the interrupted file is left, not even its temporary file.
    EXPECT_EQ(filesOf(out), std::set<std::string>{"first.ogg"});
    const std::string report = readText(dir.file("report.jsonl"));
    EXPECT_NE(report.find("\"status\":\"converted\""), std::string::npos) << report;
    EXPECT_NE(report.find("\"status\":\"interrupted\""), std::string::npos) << report;

    // The long song is replaced by a short one of the same name for the second run.
    song(dir, "in/long.mid");
    const auto before = std::filesystem::last_write_time(out + "/first.ogg");
    const Outcome resumed = convert("--skip-existing " + args);
    ASSERT_EQ(resumed.status, 0) << resumed.all();
    EXPECT_EQ(lines(resumed.out), (std::vector<std::string>{out + "/long.ogg", out + "/last.ogg"}));
    EXPECT_NE(resumed.err.find("skipped"), std::string::npos) << resumed.err;
    EXPECT_EQ(filesOf(out), (std::set<std::string>{"first.ogg", "long.ogg", "last.ogg"}));
    // The skipped file is not rewritten: its modification time is unchanged.
    EXPECT_EQ(std::filesystem::last_write_time(out + "/first.ogg"), before);
    // The report keeps the first run's two records and adds the second run's three.
    const auto records = lines(readText(dir.file("report.jsonl")));
    // Records 0 and 1 come from the first run, and records 2 to 4 from the resumed run, in input
    // order: first skipped, then long and last converted.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_NE(records[2].find("\"status\":\"skipped\""), std::string::npos) << records[2];
    EXPECT_NE(records[3].find("\"input\":\"" + longSong + "\",\"output\":\"" + out
                              + "/long.ogg\",\"status\":\"converted\","
                                "\"reason\":null,\"duration\":1,"),
              std::string::npos)
        << records[3];
    EXPECT_EQ(records[3].find("\"peak\":null"), std::string::npos) << records[3];
}

TEST(SonbrookConvert, QuietPrintsOnlyErrors)
{
    TempDir dir;
    const auto midi = song(dir, "s.mid");
    const Outcome run = convert("-q -o " + dir.path() + " " + midi + " /nonexistent.mid");
    EXPECT_EQ(run.status, 1);
    // With -q nothing is printed on stdout, and stderr holds only the one error line.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sonbrook-convert: /nonexistent.mid: cannot open the file\n");
    EXPECT_TRUE(readWav(dir.file("s.wav")).valid);
}

// WAV files in: each format and channel count from a stereo and a mono WAV file.
struct WaveCase {
    const char* args;
    const char* file;
    int channels;
};

class SonbrookConvertWaveInput : public testing::TestWithParam<WaveCase> {};

TEST_P(SonbrookConvertWaveInput, ConvertsThroughTheSameWriters)
{
    TempDir dir;
    const auto midi = song(dir, "s.mid");
    std::filesystem::create_directory(dir.file("stereo"));
    std::filesystem::create_directory(dir.file("mono"));
    ASSERT_EQ(convert("-r 22050 -o " + dir.file("stereo") + " --soundfont " + kSmallFont + " " + midi).status, 0);
    ASSERT_EQ(convert("-r 22050 --mono -o " + dir.file("mono") + " --soundfont " + kSmallFont + " " + midi).status, 0);
    const WavFile stereo = readWav(dir.file("stereo/s.wav"));
    // Each format is fed both the stereo and the mono WAV file made from the same song, and must
    // give the channel count the case asks for from either.
    for (const char* input : {"stereo/s.wav", "mono/s.wav"}) {
        TempDir out;
        const auto& c = GetParam();
        const Outcome run = convert(std::string(c.args) + " -o " + out.path() + " " + dir.file(input));
        ASSERT_EQ(run.status, 0) << run.all();
        const std::string path = out.file(c.file);
        const Decoded d = decodeOutput(path);
        ASSERT_GT(d.Channels, 0) << path;
        EXPECT_EQ(d.Rate, 22050) << input; // the WAV file's own rate
        EXPECT_EQ(d.Channels, c.channels) << input;
        // Allows a difference of up to 1152 frames, one MP3 frame.
        EXPECT_NEAR(double(d.Frames()), double(stereo.samples.size() / 2), 1152) << input;
        int peak = 0;
        for (auto s : d.Samples)
            peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, kSoundingPeak) << input;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SonbrookConvertWaveInput,
                         testing::Values(WaveCase{"", "s.wav", 2}, WaveCase{"--mono", "s.wav", 1},
                                         WaveCase{"-f mp3", "s.mp3", 2}, WaveCase{"-f mp3 --mono", "s.mp3", 1},
                                         WaveCase{"-f ogg", "s.ogg", 2}, WaveCase{"-f ogg --mono", "s.ogg", 1}),
                         [](const testing::TestParamInfo<WaveCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(SonbrookConvert, UnreadableWaveIsOneErrorLine)
{
    TempDir dir;
    const auto wav = dir.file("broken.wav");
    // Only the RIFF header and the WAVE tag, with a declared size of 4 and no chunks after them.
    writeFile(wav, {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    const Outcome run = convert("-f mp3 -o " + dir.path() + " " + wav);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lines(run.err).size(), 2u) << run.err; // the error and the summary
    // rfind with position 0 only matches at the start, so this checks that stderr begins with the
    // error.
    EXPECT_EQ(run.err.rfind("sonbrook-convert: " + wav + ": not a readable WAV file: ", 0), 0u) << run.err;
    EXPECT_EQ(filesOf(dir.path()), std::set<std::string>{"broken.wav"});
}

// A file converted with less audio than it announces says so on the terminal and in the
// report, though it is kept and counted as converted.
TEST(SonbrookConvert, AudioLostToDamageIsAWarningOnTheTerminalAndInTheReport)
{
    TempDir dir;
    std::ifstream in(PIPELINE_TEST_DATA "/mp3_ffmpeg_mono_3s.wav", std::ios::binary);
    std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
    // std::end("data") - 1 leaves out the string's terminating null. data + 8 skips the chunk's
    // identifier and size, and the 4000 bytes zeroed begin 4000 bytes into the audio.
    const auto data = std::search(file.begin(), file.end(), std::begin("data"), std::end("data") - 1) - file.begin();
    std::fill_n(file.begin() + data + 8 + 4000, 4000, char(0));
    const auto wav = dir.file("damaged.wav");
    std::ofstream(wav, std::ios::binary).write(file.data(), std::streamsize(file.size()));
    // --report - sends the JSON records to stdout, while -q leaves only the warning on stderr.
    const Outcome run = convert("-q -o " + dir.path() + " --report - " + wav);
    EXPECT_EQ(run.status, 0) << run.all();
    const std::string warning = "The MPEG Layer-3 data gives 2.01 s of the 3.00 s of audio the file announces; the "
                                "rest is damaged or missing";
    EXPECT_EQ(run.err, "sonbrook-convert: " + wav + ": warning: " + warning + "\n");
    EXPECT_NE(run.out.find("\"status\":\"converted\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"warnings\":[\"" + warning + "\"]"), std::string::npos) << run.out;
}

// A WAV file at a rate the encoder cannot hold with the chosen bit rate and channels is
// resampled to the nearest rate above that it holds, rather than refused.
struct WaveRateCase {
    int rate;
    const char* args;
    const char* file;
    int outputRate;
};

class SonbrookConvertWaveRate : public testing::TestWithParam<WaveRateCase> {};

TEST_P(SonbrookConvertWaveRate, TakesTheNearestRateTheEncoderHolds)
{
    const WaveRateCase& c = GetParam();
    TempDir dir;
    const auto wav = dir.file("tone.wav");
    // Two seconds of a 440 Hz tone at half scale, mono.
    ASSERT_EQ(std::system(
                  ("sox -n -r " + std::to_string(c.rate) + " -c 1 -b 16 " + wav + " synth 2 sine 440 vol 0.5").c_str()),
              0);
    const Outcome run = convert(std::string(c.args) + " -o " + dir.path() + " " + wav);
    ASSERT_EQ(run.status, 0) << run.all();
    const Decoded d = decodeOutput(dir.file(c.file));
    EXPECT_EQ(d.Rate, c.outputRate);
    // Allows two MP3 frames (2 × 1152) either way around the 2 s at the output rate.
    EXPECT_NEAR(double(d.Frames()), 2.0 * c.outputRate, 2 * 1152); // MP3 frames are whole
}

// 8000 Hz mono at the default MP3 bit rate becomes 16000 Hz, while at 64 kbps it stays at 8000 Hz.
// 96000 Hz at 8 kbps becomes 24000 Hz, and Ogg mono at 64 kbps turns 8000 Hz into 16000 Hz.
INSTANTIATE_TEST_SUITE_P(Table, SonbrookConvertWaveRate,
                         testing::Values(WaveRateCase{8000, "-f mp3", "tone.mp3", 16000},
                                         WaveRateCase{8000, "-f mp3 --mp3-bitrate 64", "tone.mp3", 8000},
                                         WaveRateCase{96000, "-f mp3 --mp3-bitrate 8", "tone.mp3", 24000},
                                         WaveRateCase{8000, "-f ogg --mono --ogg-bitrate 64", "tone.ogg", 16000}),
                         [](const testing::TestParamInfo<WaveRateCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// With standard output closed the paths are lost: the run goes on, says so once and fails.
TEST(SonbrookConvert, PathsThatCannotBePrintedFailTheRun)
{
    TempDir dir;
    const auto a = song(dir, "a.mid"), b = song(dir, "b.mid");
    // ">&-" closes standard output before the converter starts.
    const std::string command = std::string(SONBROOK_CONVERT) + " -j 1 -r 8000 --soundfont " + kSmallFont + " -o "
                                + dir.path() + " " + a + " " + b + " >&- 2>" + dir.file("err");
    const int status = std::system(("sh -c '" + command + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Both songs are still written although their paths could not be printed.
    EXPECT_EQ(filesOf(dir.path()), (std::set<std::string>{"a.mid", "a.wav", "b.mid", "b.wav", "err"}));
    const std::string err = readText(dir.file("err"));
    EXPECT_EQ(lines(err).size(), 2u) << err; // the loss, once, and the summary
    EXPECT_EQ(err.rfind("sonbrook-convert: cannot print the paths of the files written: ", 0), 0u) << err;
}
