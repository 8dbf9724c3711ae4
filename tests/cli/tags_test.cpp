// What sonbrook-convert writes besides the audio: the tags, the words of the song (in the tags
// and an .lrc file), and the loudness target, each read back by other programs (ffprobe,
// ffmpeg, TagLib, mido).
#include "audio_decoders.h"
#include "cli_run.h"

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace sonbrook::test;

namespace {

// Runs a shell command and returns all it writes to standard output; standard error is not
// captured, so a command that needs it must redirect it itself, as the ffmpeg meters do with 2>&1.
std::string outputOf(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buf;
    // fread returns 0 at end of output or on a read error, which ends the loop; the bytes of each
    // partial read are appended as read.
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe))
        out.append(buf.data(), n);
    pclose(pipe);
    return out;
}

// A song with its name, notice and words, at 120 beats a minute and then faster: its words
// are the lines "Hello world" (3 events), "Second line" and, after a new paragraph, "Last".
std::string wordySong(const TempDir& dir, const std::string& name)
{
    MidiBuilder b(1, 480);
    b.track().meta(0x03, "Tagged Song").meta(0x02, "(c) 2026 The Band").at(1920).tempo(300000);
    auto& words = b.track();
    // In these events "/" starts a new line and "\" a new paragraph, so they join to "Hello
    // world\nSecond line\n\nLast", the text the tags test expects.
    const char* const events[] = {"Hel", "lo ", "world", "/Second ", "line", "\\Last"};
    uint32_t tick = 0;
    // The events fall at ticks 0, 900, 1800, 2700, 3600 and 4500, each with a 400-tick note. The
    // tempo change at 1920 lies between the third and fourth, so the later lines are timed at the
    // faster tempo and their seconds depend on the tempo map.
    for (const char* event : events) {
        words.at(tick).lyric(event).note(0, 60, 100, 400);
        tick += 900;
    }
    return b.save(dir.file(name));
}

// Parses each non-empty line of text as a number. std::stod throws on a line that does not start
// with one, which fails the test.
std::vector<double> numbers(const std::string& text)
{
    std::vector<double> values;
    for (const std::string& line : lines(text))
        if (!line.empty())
            values.push_back(std::stod(line));
    return values;
}

} // namespace

// One output format to pass to -f, and the name of the file that conversion writes into the
// temporary directory.
struct TagCase {
    const char* format;
    const char* file;
};

class SonbrookConvertTags : public testing::TestWithParam<TagCase> {};

TEST_P(SonbrookConvertTags, NameTheSongItsFontTheEncoderAndWhatTheUserAdds)
{
    TempDir dir;
    const std::string midi = wordySong(dir, "song.mid");
    const Outcome out =
        convert(std::string("-f ") + GetParam().format + " -o " + dir.path() + " --soundfont " + kSmallFont
                + " --tag ARTIST=The\\ Band --tag Genre=Pop --tag Composer=Zo\xc3\xa9 " + midi);
    ASSERT_EQ(out.status, 0) << out.all();
    EXPECT_EQ(out.err.find("warning"), std::string::npos) << out.all();
    const std::string path = dir.file(GetParam().file);
    auto tags = sonbrook::test::probeTags(path);
    EXPECT_EQ(tags["title"], "Tagged Song");
    EXPECT_EQ(tags["copyright"], "(c) 2026 The Band");
    EXPECT_EQ(tags["comment"], "Rendered with the SoundFont TimGM6mb.sf2");
    // Only the prefix is checked, so the encoder tag may carry more after the version.
    EXPECT_EQ(tags["encoder"].rfind("Sonbrook " SONBROOK_VERSION, 0), 0u) << tags["encoder"];
    EXPECT_EQ(tags["artist"], "The Band");
    EXPECT_EQ(tags["genre"], "Pop");
    // For WAV the lyrics, ReplayGain and composer come from the ID3 chunk through TagLib,
    // replacing whatever ffprobe gave for those keys.
    if (std::string(GetParam().format) == "wav") {
        // ffprobe shows the LIST INFO chunk; the ID3 chunk beside it holds the rest.
        TagLib::RIFF::WAV::File wav(path.c_str());
        ASSERT_TRUE(wav.hasID3v2Tag());
        const TagLib::PropertyMap id3 = wav.ID3v2Tag()->properties();
        tags["lyrics"] = id3["LYRICS"].toString().to8Bit(true);
        tags["replaygain_track_gain"] = id3["REPLAYGAIN_TRACK_GAIN"].toString().to8Bit(true);
        tags["replaygain_track_peak"] = id3["REPLAYGAIN_TRACK_PEAK"].toString().to8Bit(true);
        tags["composer"] = id3["COMPOSER"].toString().to8Bit(true);
    }
    EXPECT_EQ(tags["composer"], "Zo\xc3\xa9"); // UTF-8 kept as it was given
    std::string words;
    // Any key that starts with "lyrics" is taken, so the lyrics are found whatever suffix the key
    // carries. If several match, the last in the map's key order wins.
    for (const auto& [key, value] : tags)
        if (key.rfind("lyrics", 0) == 0)
            words = value;
    EXPECT_EQ(words, "Hello world\nSecond line\n\nLast");
    // Only a plausible range is checked here; the exact values are compared with ffmpeg's meter in
    // the ReplayGain test.
    const double gain = std::stod(tags["replaygain_track_gain"]);
    EXPECT_LT(gain, 40);
    EXPECT_GT(gain, -20);
    EXPECT_NE(tags["replaygain_track_gain"].find(" dB"), std::string::npos);
    const double peak = std::stod(tags["replaygain_track_peak"]);
    EXPECT_GT(peak, 0.01);
    EXPECT_LE(peak, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, SonbrookConvertTags,
                         testing::Values(TagCase{"wav", "song.wav"}, TagCase{"mp3", "song.mp3"},
                                         TagCase{"ogg", "song.ogg"}, TagCase{"flac", "song.flac"}),
                         [](const testing::TestParamInfo<TagCase>& info) { return info.param.format; });

// The ReplayGain tags of an output, 16- or 24-bit, say what ffmpeg's EBU R128 meter reads in
// the file: the gain to -18 LUFS and the highest sample.
struct ReplayGainCase {
    const char* args;
    const char* file;
};

class SonbrookConvertReplayGain : public testing::TestWithParam<ReplayGainCase> {};

TEST_P(SonbrookConvertReplayGain, TagsWhatFfmpegMeasures)
{
    // The test skips rather than fails when the song package is absent.
    const std::string song = "/usr/share/planetblupi/music/music003.mid";
    if (!std::filesystem::exists(song))
        GTEST_SKIP() << "planetblupi-music-midi is not installed";
    TempDir dir;
    const std::string excerpt = dir.file("tune.mid");
    // Cuts the first 20 seconds of the song into tune.mid. The script's output is ignored; a
    // failed cut shows up as a failed conversion.
    outputOf("/usr/bin/python3 " TESTS_DIR "/cli/song_tools.py excerpt " + song + " 20 " + excerpt);
    const Outcome out =
        convert(std::string(GetParam().args) + " -o " + dir.path() + " --soundfont " + kSmallFont + " " + excerpt);
    ASSERT_EQ(out.status, 0) << out.all();
    const std::string path = dir.file(GetParam().file);
    std::string gainTag, peakTag;
    if (path.ends_with(".wav")) {
        TagLib::RIFF::WAV::File wav(path.c_str());
        ASSERT_TRUE(wav.hasID3v2Tag());
        const TagLib::PropertyMap id3 = wav.ID3v2Tag()->properties();
        gainTag = id3["REPLAYGAIN_TRACK_GAIN"].toString().to8Bit(true);
        peakTag = id3["REPLAYGAIN_TRACK_PEAK"].toString().to8Bit(true);
    } else {
        auto tags = sonbrook::test::probeTags(path);
        gainTag = tags["replaygain_track_gain"];
        peakTag = tags["replaygain_track_peak"];
    }
    ASSERT_FALSE(gainTag.empty());
    ASSERT_FALSE(peakTag.empty());
    // The ebur128 filter with sample peaks prints its summary on standard error, hence 2>&1. grep
    // keeps only the integrated loudness (I:) and peak lines.
    const std::string meter = outputOf("ffmpeg -hide_banner -nostats -i '" + path
                                       + "' -af ebur128=peak=sample -f null - 2>&1 | grep -E '^ +(I|Peak):'");
    double lufs = NAN, peakDb = NAN;
    for (const std::string& line : lines(meter)) {
        // Each sscanf assigns only when its pattern matches, so a line leaves the other value as
        // it was. A value never found stays NAN and fails its check below.
        std::sscanf(line.c_str(), " I: %lf", &lufs);
        std::sscanf(line.c_str(), " Peak: %lf", &peakDb);
    }
    // The gain brings the file to -18 LUFS. A file metered at -23.4 LUFS should carry a gain of
    // 5.4 dB.
    EXPECT_NEAR(std::stod(gainTag), -18 - lufs, 0.1) << meter; // ffmpeg prints tenths
    // The tag holds a linear peak while ffmpeg prints dBFS. A peak of -6 dB gives 10^(-6/20) ≈
    // 0.501.
    EXPECT_NEAR(std::stod(peakTag), std::pow(10, peakDb / 20), 0.01) << meter;
}

INSTANTIATE_TEST_SUITE_P(Depths, SonbrookConvertReplayGain,
                         testing::Values(ReplayGainCase{"-f flac", "tune.flac"},
                                         ReplayGainCase{"-f flac --bits 24", "tune.flac"},
                                         ReplayGainCase{"-f wav --bits 24", "tune.wav"}),
                         [](const testing::TestParamInfo<ReplayGainCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// The @T text of a karaoke file names the song and takes precedence over its track name. A file
// without one is titled by its name minus the last extension, while its output file is named only
// up to the first dot.
TEST(SonbrookConvertTags, TitleFromTheKaraokeFieldsElseTheFileName)
{
    TempDir dir;
    MidiBuilder karaoke(1, 480);
    karaoke.track().meta(0x03, "Soft Karaoke");
    karaoke.track().text("@KMIDI KARAOKE FILE").text("@TThe Real Title").note(0, 60, 100, 480);
    karaoke.save(dir.file("k.kar"));
    MidiBuilder plain(1, 480);
    plain.track().note(0, 60, 100, 480);
    plain.save(dir.file("my.plain.song.mid"));
    const Outcome out = convert("-f ogg -o " + dir.path() + " --soundfont " + kSmallFont + " " + dir.file("k.kar") + " "
                                + dir.file("my.plain.song.mid"));
    ASSERT_EQ(out.status, 0) << out.all();
    EXPECT_EQ(sonbrook::test::probeTags(dir.file("k.ogg"))["title"], "The Real Title");
    EXPECT_EQ(sonbrook::test::probeTags(dir.file("my.ogg"))["title"], "my.plain.song");
}

// The times of the lines, in the .lrc file as ffmpeg's LRC reader reads it and in the MP3
// file's SYLT frame, are those of the line's first lyric event through mido's tempo map.
TEST(SonbrookConvertLyrics, LrcAndSyltLinesStartWithTheirFirstEvent)
{
    TempDir dir;
    const std::string midi = wordySong(dir, "song.mid");
    const Outcome out =
        convert("-f mp3 --lrc -o " + dir.path() + " --soundfont " + std::string(kSmallFont) + " " + midi);
    ASSERT_EQ(out.status, 0) << out.all();
    const std::vector<double> events =
        numbers(outputOf("/usr/bin/python3 " TESTS_DIR "/cli/song_tools.py lyric-times " + midi));
    ASSERT_EQ(events.size(), 6u);
    // Events 0, 3 and 5 ("Hel", "/Second ", "\Last") are the first events of the three lines.
    const std::vector<double> lineStarts = {events[0], events[3], events[5]};
    // Keeps a gap of over a second between the last two lines, so the empty paragraph line cannot
    // be confused with either of them.
    ASSERT_LT(lineStarts[1], lineStarts[2] - 1.0);

    const std::string lrc = dir.file("song.lrc");
    // ffprobe reads the .lrc file as a subtitle stream and prints one presentation time a line,
    // one for each lyric line. The 10 ms tolerance below covers LRC's hundredths of a second.
    const std::vector<double> lrcTimes =
        numbers(outputOf("ffprobe -v error -show_entries packet=pts_time -of csv=p=0 '" + lrc + "'"));
    ASSERT_EQ(lrcTimes.size(), lineStarts.size()) << readText(lrc);
    for (size_t i = 0; i < lineStarts.size(); ++i)
        EXPECT_NEAR(lrcTimes[i], lineStarts[i], 0.010) << "line " << i;
    EXPECT_NE(readText(lrc).find("]Second line\n"), std::string::npos) << readText(lrc);
    EXPECT_NE(readText(lrc).find("[ti:Tagged Song]"), std::string::npos) << readText(lrc);

    TagLib::MPEG::File mp3(dir.file("song.mp3").c_str());
    // The MP3 must carry exactly one SYLT frame, with one entry a line, timed in absolute
    // milliseconds.
    const auto frames = mp3.ID3v2Tag()->frameList("SYLT");
    ASSERT_EQ(frames.size(), 1u);
    const auto* sylt = dynamic_cast<TagLib::ID3v2::SynchronizedLyricsFrame*>(frames.front());
    ASSERT_NE(sylt, nullptr);
    EXPECT_EQ(sylt->timestampFormat(), TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds);
    const auto synched = sylt->synchedText();
    ASSERT_EQ(synched.size(), lineStarts.size());
    size_t i = 0;
    for (const auto& line : synched)
        EXPECT_NEAR(line.time / 1000.0, lineStarts[i++], 0.010) << line.text.to8Bit(true);
}

TEST(SonbrookConvertLyrics, AnLrcFileThereIsKeptUnlessToldToReplaceIt)
{
    TempDir dir;
    const std::string midi = wordySong(dir, "song.mid");
    // A .lrc file the user already has, holding "mine".
    writeFile(dir.file("song.lrc"), {'m', 'i', 'n', 'e'});
    const std::string args = "--lrc -o " + dir.path() + " --soundfont " + std::string(kSmallFont) + " " + midi;
    const Outcome kept = convert(args);
    ASSERT_EQ(kept.status, 0) << kept.all();
    EXPECT_TRUE(std::filesystem::exists(dir.file("song.wav")));
    EXPECT_EQ(readText(dir.file("song.lrc")), "mine");
    // The audio is still written and the existing .lrc is left untouched, with a notice naming it.
    EXPECT_NE(kept.all().find("song.lrc exists"), std::string::npos) << kept.all();
    // The next output takes the next number, and its .lrc file that name.
    ASSERT_EQ(convert(args).status, 0);
    EXPECT_NE(readText(dir.file("song_1.lrc")).find("]Hello world"), std::string::npos);
    // With -y both song.wav and song.lrc are overwritten.
    const Outcome replaced = convert("-y " + args);
    ASSERT_EQ(replaced.status, 0) << replaced.all();
    EXPECT_NE(readText(dir.file("song.lrc")).find("]Hello world"), std::string::npos);
}

// Excerpts of real songs (the first 40 s of three planetblupi tunes, made by mido) brought to
// a loudness target, as ffmpeg's EBU R128 meter reads the files.
struct LoudnessCase {
    // The song file name under the planetblupi music directory, extra converter options, the
    // output file name, and the target in LUFS.
    const char* song;
    const char* args;
    const char* file;
    double target;
};

class SonbrookConvertLoudness : public testing::TestWithParam<LoudnessCase> {};

TEST_P(SonbrookConvertLoudness, ReachesTheTargetWithTruePeaksUnderOneDecibel)
{
    const LoudnessCase& c = GetParam();
    const std::string song = std::string("/usr/share/planetblupi/music/") + c.song;
    if (!std::filesystem::exists(song))
        GTEST_SKIP() << "planetblupi-music-midi is not installed";
    TempDir dir;
    const std::string excerpt = dir.file("tune.mid");
    outputOf("/usr/bin/python3 " TESTS_DIR "/cli/song_tools.py excerpt " + song + " 40 " + excerpt);
    // std::to_string gives six decimals, so -16 is passed as "-16.000000".
    const Outcome out = convert(std::string(c.args) + " --loudness " + std::to_string(c.target) + " -o " + dir.path()
                                + " --soundfont " + kSmallFont + " " + excerpt);
    ASSERT_EQ(out.status, 0) << out.all();
    // This meter asks for true peaks rather than sample peaks, because the target must leave more
    // than 1 dB of true-peak headroom.
    const std::string meter = outputOf("ffmpeg -hide_banner -nostats -i '" + dir.file(c.file)
                                       + "' -af ebur128=peak=true -f null - 2>&1 | grep -E '^ +(I|Peak):'");
    double lufs = NAN, truePeak = NAN;
    for (const std::string& line : lines(meter)) {
        std::sscanf(line.c_str(), " I: %lf", &lufs);
        std::sscanf(line.c_str(), " Peak: %lf", &truePeak);
    }
    // The measured integrated loudness must be within 0.5 LU of the target.
    EXPECT_NEAR(lufs, c.target, 0.5) << meter;
    EXPECT_LT(truePeak, -1.0) << meter;
}

// Mixes targets of -14, -16 and -23 LUFS with WAV, MP3, mono Ogg and 24-bit FLAC outputs.
INSTANTIATE_TEST_SUITE_P(Songs, SonbrookConvertLoudness,
                         testing::Values(LoudnessCase{"music000.mid", "", "tune.wav", -16},
                                         LoudnessCase{"music003.mid", "", "tune.wav", -16},
                                         LoudnessCase{"music006.mid", "", "tune.wav", -23},
                                         LoudnessCase{"music000.mid", "-f mp3 --mp3-bitrate 192", "tune.mp3", -14},
                                         LoudnessCase{"music003.mid", "-f ogg --mono", "tune.ogg", -16},
                                         LoudnessCase{"music006.mid", "-f flac --bits 24", "tune.flac", -16}),
                         [](const testing::TestParamInfo<LoudnessCase>& info) {
                             return "case" + std::to_string(info.index);
                         });
