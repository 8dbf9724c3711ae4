// The tagger on files other programs made (sox, flac, opusenc) and on the Ogg writer's own
// comments, read back by ffprobe, the reference decoders and the pipeline's WAV reader.
#include "convert/core/output_tags.h"

#include "audio_decoders.h"
#include "midi_builder.h"
#include "pipeline/vorbis_out.h"
#include "pipeline/wave_in.h"
#include "pipeline/wave_out.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>

using namespace sonbrook;
using namespace sonbrook::test;

namespace {

// Runs a program; its standard output, or the test fails with its error output.
std::string run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

// Two seconds of a tone, as sox writes it.
std::string toneWav(const TempDir& dir, const std::string& name = "tone.wav")
{
    const std::string wav = dir.file(name);
    run("sox", {"-n", "-r", "48000", "-c", "2", "-b", "16", QString::fromStdString(wav), "synth", "2", "sine", "440",
                "vol", "0.5"});
    return wav;
}

OutputTags someTags()
{
    OutputTags tags;
    tags.title = "Título";
    tags.copyright = "(c) 2026";
    tags.comment = "Rendered with the SoundFont TimGM6mb.sf2";
    tags.encoder = "Sonbrook " SONBROOK_VERSION;
    tags.lyrics = "One\nTwo";
    tags.timedLyrics = {{0, "One"}, {1500, "Two"}};
    tags.replayGainDb = -4.25;
    tags.replayGainPeak = 0.5;
    tags.extra = {{"Artist", "Someone"}};
    return tags;
}

} // namespace

// FLAC and Opus: Vorbis comments, the Opus gain as R128_TRACK_GAIN; the files stay valid for
// their reference decoders.
TEST(OutputTags, FlacAndOpusFilesOfTheReferenceEncoders)
{
    TempDir dir;
    const std::string wav = toneWav(dir);
    const std::string flac = dir.file("tone.flac"), opus = dir.file("tone.opus");
    run("flac", {"-s", "-5", "-o", QString::fromStdString(flac), QString::fromStdString(wav)});
    run("opusenc", {"--quiet", QString::fromStdString(wav), QString::fromStdString(opus)});
    EXPECT_TRUE(writeTags(flac, TagContainer::Flac, someTags()).empty());
    EXPECT_TRUE(writeTags(opus, TagContainer::OggOpus, someTags()).empty());
    run("flac", {"-s", "-t", QString::fromStdString(flac)});
    run("opusinfo", {QString::fromStdString(opus)});
    for (const std::string& path : {flac, opus}) {
        auto tags = probeTags(path);
        EXPECT_EQ(tags["title"], "Título");
        EXPECT_EQ(tags["artist"], "Someone");
        EXPECT_EQ(tags["encoder"], "Sonbrook " SONBROOK_VERSION);
        EXPECT_EQ(tags["lyrics"], "One\nTwo");
    }
    auto flacTags = probeTags(flac);
    EXPECT_EQ(flacTags["replaygain_track_gain"], "-4.25 dB");
    EXPECT_EQ(flacTags["replaygain_track_peak"], "0.500000");
    // -4.25 dB to -18 LUFS is -9.25 dB to -23 LUFS: -2368 in 1/256 dB.
    auto opusTags = probeTags(opus);
    EXPECT_EQ(opusTags["r128_track_gain"], "-2368");
    EXPECT_EQ(opusTags.count("replaygain_track_gain"), 0u);
}

// The Ogg writer's comments stay as it wrote them (two lines of one name both carry the value
// of the first), beside the tags added after.
TEST(OutputTags, TheOggWritersOwnCommentsStay)
{
    TempDir dir;
    const std::string wav = toneWav(dir), ogg = dir.file("tone.ogg");
    TWaveIn reader;
    reader.SetFileName(QString::fromStdString(wav));
    TVorbisOut writer;
    writer.AssignInput(&reader);
    writer.SetFileName(QString::fromStdString(ogg));
    writer.SetComments({"PERFORMER=first", "PERFORMER=second", "GENRE=Test"});
    writer.Start();
    while (writer.State() != osIdle)
        QThread::msleep(10);
    EXPECT_TRUE(writeTags(ogg, TagContainer::OggVorbis, someTags()).empty());
    auto tags = probeTags(ogg);
    EXPECT_EQ(tags["performer"], "first;first");
    EXPECT_EQ(tags["genre"], "Test");
    EXPECT_EQ(tags["title"], "Título");
    EXPECT_EQ(decodeOgg(ogg).Frames(), 96000);
}

// A WAV file's tags follow its audio: the pipeline's reader and sox read all of the audio and
// nothing else, and the writer refuses to append where the tags would end up inside the audio.
TEST(OutputTags, ATaggedWavReadsBackWhole)
{
    TempDir dir;
    const std::string wav = toneWav(dir);
    ASSERT_TRUE(writeTags(wav, TagContainer::Wave, someTags()).empty());
    EXPECT_EQ(run("soxi", {"-s", QString::fromStdString(wav)}), "96000\n");
    TWaveIn reader;
    reader.SetFileName(QString::fromStdString(wav));
    reader.BeginReading();
    std::vector<uint8_t> block(65536);
    int64_t bytes = 0;
    while (const int32_t n = reader.ReadAudio(block.data(), int32_t(block.size())))
        bytes += n;
    reader.EndReading();
    EXPECT_EQ(bytes, 96000 * 4);
    EXPECT_TRUE(reader.Warnings().empty());

    TWaveIn more;
    more.SetFileName(QString::fromStdString(toneWav(dir, "more.wav")));
    TWaveOut appending;
    appending.AssignInput(&more);
    appending.SetFileName(QString::fromStdString(wav));
    appending.AssignFileMode(foAppend);
    std::string refused;
    appending.SetOnThreadException([&](QObject*, const std::exception& e) { refused = e.what(); });
    appending.Start();
    while (appending.State() != osIdle)
        QThread::msleep(10);
    EXPECT_EQ(refused, "Cannot append data to this .wav file.");
    EXPECT_EQ(run("soxi", {"-s", QString::fromStdString(wav)}), "96000\n");
}

TEST(OutputTags, AFileTagLibCannotReadIsReported)
{
    TempDir dir;
    const std::string path = dir.file("not.ogg");
    std::ofstream(path) << "not an Ogg file";
    const std::vector<std::string> problems = writeTags(path, TagContainer::OggVorbis, someTags());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems.front().find("tags could not be written"), std::string::npos);
}
