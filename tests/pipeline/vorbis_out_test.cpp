// TVorbisOut: the bit-rate setters' rules, and real Ogg Vorbis files decoded
// with libvorbisfile.
#include "test_support.h"

#include "pipeline/pipeline_exception.h"
#include "pipeline/vorbis_out.h"

#include <QFile>

#include <vorbis/vorbisfile.h>

// Each case applies its setters in turn and checks all three rates after every step, showing what
// each setter does to the others: for example, a nominal of 128 lifts an automatic maximum to 128.
TEST(VorbisBitRates, SettersKeepMinimumNominalMaximumInOrder)
{
    struct Step {
        char Setter; // 'n'ominal, 'x' maximum, 'm'inimum
        TVorbisBitRate Value;
        TVorbisBitRate Nominal, Maximum, Minimum;
    };
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
    } cases[] = {
        {"maximum ignored while automatic", {{'x', bbr192, bbrAutoSelect, bbrAutoSelect, bbrAutoSelect}}},
        {"minimum above automatic ignored", {{'m', bbr64, bbrAutoSelect, bbrAutoSelect, bbrAutoSelect}}},
        {"nominal raises the maximum", {{'n', bbr128, bbr128, bbr128, bbrAutoSelect}}},
        {"chain of the options dialog",
         {{'n', bbr128, bbr128, bbr128, bbrAutoSelect},
          {'x', bbr192, bbr128, bbr192, bbrAutoSelect},
          {'m', bbr64, bbr128, bbr192, bbr64}}},
        {"maximum below nominal ignored",
         {{'n', bbr128, bbr128, bbr128, bbrAutoSelect}, {'x', bbr64, bbr128, bbr128, bbrAutoSelect}}},
        {"maximum back to automatic",
         {{'n', bbr128, bbr128, bbr128, bbrAutoSelect}, {'x', bbrAutoSelect, bbr128, bbrAutoSelect, bbrAutoSelect}}},
        {"minimum above nominal ignored",
         {{'n', bbr128, bbr128, bbr128, bbrAutoSelect}, {'m', bbr192, bbr128, bbr128, bbrAutoSelect}}},
        {"lower nominal lowers the minimum",
         {{'n', bbr160, bbr160, bbr160, bbrAutoSelect},
          {'m', bbr128, bbr160, bbr160, bbr128},
          {'n', bbr96, bbr96, bbr160, bbr96}}},
        {"automatic nominal resets maximum and minimum",
         {{'n', bbr128, bbr128, bbr128, bbrAutoSelect},
          {'x', bbr320, bbr128, bbr320, bbrAutoSelect},
          {'m', bbr64, bbr128, bbr320, bbr64},
          {'n', bbrAutoSelect, bbrAutoSelect, bbrAutoSelect, bbrAutoSelect}}},
    };
    // A fresh TVorbisBitRates per case, so every case starts with all three rates automatic.
    for (const Case& c : cases) {
        TVorbisBitRates rates;
        for (const Step& s : c.Steps) {
            // Any setter letter other than 'n' or 'x' calls SetMinimumBitrate.
            if (s.Setter == 'n')
                rates.SetDesiredNominalBitrate(s.Value);
            else if (s.Setter == 'x')
                rates.SetDesiredMaximumBitrate(s.Value);
            else
                rates.SetMinimumBitrate(s.Value);
            EXPECT_EQ(rates.DesiredNominalBitrate(), s.Nominal) << c.Name;
            EXPECT_EQ(rates.DesiredMaximumBitrate(), s.Maximum) << c.Name;
            EXPECT_EQ(rates.MinimumBitrate(), s.Minimum) << c.Name;
        }
    }
}

namespace {

class VorbisOutTest : public WriterTest {
protected:
    struct Stream {
        long Nominal = 0, Upper = 0, Lower = 0;
        int Links = 0;
        std::vector<std::string> Comments;
        bool Ok = false;
    };
    // Reads the first link's bit-rate fields and comments; Ok stays false if libvorbisfile cannot
    // open the file as Ogg Vorbis.
    Stream Inspect(const char* Name)
    {
        Stream s;
        OggVorbis_File vf;
        // The path goes through QFile::encodeName, the file system's encoding. On failure nothing
        // was opened, so ov_clear is not called.
        if (ov_fopen(QFile::encodeName(Path(Name)).constData(), &vf) != 0)
            return s;
        // Only link 0 is read, so in an appended file the second stream's header is not inspected.
        vorbis_info* vi = ov_info(&vf, 0);
        s.Nominal = vi->bitrate_nominal, s.Upper = vi->bitrate_upper, s.Lower = vi->bitrate_lower;
        s.Links = int(ov_streams(&vf));
        vorbis_comment* vc = ov_comment(&vf, 0);
        // Each comment is copied with its stored length, since the strings are not read as
        // zero-terminated.
        for (int i = 0; i < vc->comments; ++i)
            s.Comments.emplace_back(vc->user_comments[i], size_t(vc->comment_lengths[i]));
        s.Ok = true;
        // Called only after every comment has been copied into std::string, because it frees vc.
        ov_clear(&vf);
        return s;
    }
};

} // namespace

TEST_F(VorbisOutTest, DecodesToExactlyTheInputsLengthRateChannelsAndLevel)
{
    struct Case {
        const char* Name;
        int Channels, Rate;
        TVorbisBitRate Nominal;
    } cases[] = {
        {"stereo, quality", 2, 44100, bbrAutoSelect},
        {"mono, quality", 1, 44100, bbrAutoSelect},
        {"stereo, managed", 2, 44100, bbr128},
        {"mono 22050, managed", 1, 22050, bbr64},
    };
    for (const Case& c : cases) {
        // One and a half seconds plus 77 frames (66227 at 44100 Hz), so the length matches no
        // round block size and exact length checks catch any padding or trimming.
        const int frames = 3 * c.Rate / 2 + 77;
        std::vector<int16_t> pcm = Sine(frames, c.Channels, c.Rate);
        MemoryInput input(SampleBytes(pcm), c.Channels, c.Rate);
        TVorbisOut out;
        out.SetDesiredNominalBitrate(c.Nominal);
        ASSERT_TRUE(Encode(input, out, "o.ogg").empty()) << c.Name;
        Decoded d = DecodeOgg(Path("o.ogg"));
        EXPECT_EQ(d.Channels, c.Channels) << c.Name;
        EXPECT_EQ(d.Rate, c.Rate) << c.Name;
        EXPECT_EQ(d.Frames(), frames) << c.Name;
        // Lossy coding is only expected to keep the level: decoded RMS must be within 10% of the
        // input's.
        EXPECT_NEAR(Rms(d.Samples) / Rms(pcm), 1.0, 0.1) << c.Name;
    }
}

TEST_F(VorbisOutTest, ManagedModeTakesTheBitRatesOfTheSetters)
{
    struct Case {
        TVorbisBitRate Nominal, Maximum, Minimum;
        // The bit/s values the stream header should carry, in vorbis_info's upper, nominal and
        // lower fields.
        long Upper, NominalBps, Lower;
    } cases[] = {
        {bbr128, bbrAutoSelect, bbrAutoSelect, 128000, 128000, 128000},
        {bbr128, bbr192, bbr64, 192000, 128000, 64000},
        // The list's "56" gives 56 kbit/s, so a minimum of 48 stays below the nominal.
        {bbr56, bbrAutoSelect, bbrAutoSelect, 56000, 56000, 56000},
        {bbr56, bbrAutoSelect, bbr48, 56000, 56000, 48000},
    };
    for (const Case& c : cases) {
        // 4410 stereo frames, a tenth of a second; each case overwrites m.ogg.
        MemoryInput input(SampleBytes(Sine(4410, 2, 44100)), 2);
        TVorbisOut out;
        out.SetDesiredNominalBitrate(c.Nominal);
        out.SetDesiredMaximumBitrate(c.Maximum);
        out.SetMinimumBitrate(c.Minimum);
        ASSERT_TRUE(Encode(input, out, "m.ogg").empty());
        Stream s = Inspect("m.ogg");
        ASSERT_TRUE(s.Ok);
        // In the first case the automatic maximum and minimum show up in the header as the nominal
        // value, 128000 in all three fields.
        EXPECT_EQ(s.Upper, c.Upper);
        EXPECT_EQ(s.Nominal, c.NominalBps);
        EXPECT_EQ(s.Lower, c.Lower);
    }
}

// A line without "=" has an empty name, whose value is that of the first line
// that has "=" and an empty name.
TEST_F(VorbisOutTest, CommentsTakeTheValueOfTheirNamesFirstLineAndAreUsedOnce)
{
    struct Case {
        QStringList Lines;
        std::vector<std::string> Comments;
    } cases[] = {
        {{"TITLE=Prelude", "ARTIST=Bach", "TITLE=Fugue", "BARE"},
         {"TITLE=Prelude", "ARTIST=Bach", "TITLE=Prelude", "="}},
        {{"BARE", "TITLE=Fugue", "=Anonymous", "=Other"}, {"=Anonymous", "TITLE=Fugue", "=Anonymous", "=Anonymous"}},
    };
    for (const Case& c : cases) {
        MemoryInput input(SampleBytes(Sine(4410, 2, 44100)), 2);
        TVorbisOut out;
        // With the first case, "TITLE=Fugue" repeats TITLE and so takes "Prelude", and "BARE" gets
        // the empty name with no earlier "=" line for it, giving "=".
        out.SetComments(c.Lines);
        ASSERT_TRUE(Encode(input, out, "c.ogg").empty());
        EXPECT_EQ(Inspect("c.ogg").Comments, c.Comments) << c.Lines.join('|').toStdString();
        // After the run the output's comment list is empty: the run takes the lines and does not
        // keep them.
        EXPECT_TRUE(out.Comments().isEmpty());
    }
}

TEST_F(VorbisOutTest, EmptyInputGivesACompleteStreamWithoutAudio)
{
    // No bytes at all: the stream must still carry headers that declare two channels.
    MemoryInput input({}, 2);
    TVorbisOut out;
    ASSERT_TRUE(Encode(input, out, "e.ogg").empty());
    Decoded d = DecodeOgg(Path("e.ogg"));
    EXPECT_EQ(d.Channels, 2);
    EXPECT_EQ(d.Frames(), 0);
}

// A stopped run still ends its stream with a last page, holding all that was read.
TEST_F(VorbisOutTest, StoppedRunLeavesACompleteShorterStream)
{
    // 441000 stereo frames, ten seconds, far more than five reads deliver.
    MemoryInput input(SampleBytes(Sine(441000, 2, 44100)), 2);
    TVorbisOut out;
    EventLog log(out);
    out.SetFileName(Path("s.ogg"));
    // Stops while read 5 is held. The expected length counts 16384 frames for each of the five
    // reads, so read 5 is kept and nothing after it is.
    StopDuringRead(out, input, 5);
    EXPECT_EQ(log.Done, 1);
    EXPECT_EQ(DecodeOgg(Path("s.ogg")).Frames(), 5 * 16384);
    Bytes file = ReadBytes(Path("s.ogg"));
    // The last page's header type carries the end-of-stream flag.
    size_t lastPage = 0;
    // Keeps the offset of the last "OggS" capture pattern found in the file.
    for (size_t i = 0; i + 4 <= file.size(); ++i)
        if (std::equal(file.begin() + long(i), file.begin() + long(i) + 4, "OggS"))
            lastPage = i;
    // Byte 5 of an Ogg page header is the header type; its value-4 bit marks the end of the
    // stream.
    EXPECT_TRUE(file[lastPage + 5] & 4);
}

// The second stream takes a serial number of its own; a decoder reads both.
// (Streams of a second or more: libvorbisfile skips tiny first links.)
TEST_F(VorbisOutTest, AppendAddsASecondStreamAfterTheFirst)
{
    // Two runs append to one file, each with a new output. Their lengths, 100000 and 100001, add
    // up to 200001, so the total shows that both streams decoded in full.
    for (int run = 0; run < 2; ++run) {
        MemoryInput input(SampleBytes(Sine(100000 + run, 2, 44100)), 2);
        TVorbisOut out;
        out.AssignFileMode(foAppend);
        ASSERT_TRUE(Encode(input, out, "a.ogg").empty());
    }
    // ov_streams counts the logical streams, one for each run.
    EXPECT_EQ(Inspect("a.ogg").Links, 2);
    EXPECT_EQ(DecodeOgg(Path("a.ogg")).Frames(), 200001);
}

TEST_F(VorbisOutTest, SettingsTheEncoderRefusesEndTheRunWithAnError)
{
    struct Case {
        const char* Name;
        int Channels;
        float Compression;
        TVorbisBitRate Nominal;
    } cases[] = {{"quality below the range", 2, -0.5f, bbrAutoSelect}, {"499 kbit/s in mono", 1, 0.2f, bbr499}};
    for (const Case& c : cases) {
        MemoryInput input(SampleBytes(Sine(4410, c.Channels, 44100)), c.Channels);
        TVorbisOut out;
        // -0.5 lies below the quality range; the second case is refused at 499 kbit/s with one
        // channel.
        out.Compression = c.Compression;
        out.SetDesiredNominalBitrate(c.Nominal);
        EXPECT_EQ(Encode(input, out, "q.ogg"),
                  std::vector<std::string>{"The Vorbis encoder does not accept these settings"})
            << c.Name;
        // Even when the encoder refuses, the input is closed as often as it was opened.
        EXPECT_EQ(input.Ends, input.Begins) << c.Name;
    }
}

// libvorbisenc would write managed bounds that contradict each other.
TEST(VorbisEncoderRates, ContradictoryManagedRatesAreRefused)
{
    struct Case {
        int Minimum, Nominal, Maximum;
        const char* Message;
    } cases[] = {
        {64000, 56000, 64000,
         "The minimum Ogg Vorbis bit rate (64000 bit/s) is above the nominal bit rate (56000 bit/s)"},
        {48000, 128000, 96000,
         "The nominal Ogg Vorbis bit rate (128000 bit/s) is above the maximum bit rate (96000 bit/s)"},
        {128000, -1, 96000,
         "The minimum Ogg Vorbis bit rate (128000 bit/s) is above the maximum bit rate (96000 bit/s)"},
    };
    for (const Case& c : cases) {
        VorbisSettings settings;
        settings.QualityMode = false;
        // Managed bounds are set directly. In the third case the nominal is -1, and the message
        // compares the minimum with the maximum.
        settings.MinimumBps = c.Minimum, settings.NominalBps = c.Nominal, settings.MaximumBps = c.Maximum;
        try {
            // Construction alone must raise, before any audio is encoded.
            VorbisEncoder encoder(settings, {}, 0);
            ADD_FAILURE() << "accepted: " << c.Message;
        } catch (const EACSException& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}
