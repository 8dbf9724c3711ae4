// TMP3Out: real MP3 files decoded with libmpg123.
#include "test_support.h"

#include "pipeline/mp3_out.h"
#include "pipeline/wave_in.h"

namespace {

// Used as the tolerance on decoded frame counts: an MPEG-1 Layer III frame holds 1152 samples per
// channel, so a decoded length may be off by up to one frame.
constexpr int Mp3Frame = 1152;

using Mp3OutTest = WriterTest;

} // namespace

// Length, rate, channels and level survive encoding and decoding; the encoder's
// tag at the start of the file lets the decoder drop the encoder's padding.
TEST_F(Mp3OutTest, DecodesToTheInputsLengthRateChannelsAndLevel)
{
    // Each row gives the input layout, the encoder settings and the channel count and rate the
    // decoder should report.
    struct Case {
        const char* Name;
        int InputChannels, Rate;
        TMP3Mode Mode;
        TMP3SampleRate OutRate;
        bool Vbr;
        int DecodedChannels;
        long DecodedRate;
    } cases[] = {
        {"stereo", 2, 44100, TMP3Mode::STEREO, srDefault, false, 2, 44100},
        {"mono input", 1, 44100, TMP3Mode::MONO, srDefault, false, 1, 44100},
        {"stereo input, mono mode", 2, 44100, TMP3Mode::MONO, srDefault, false, 1, 44100},
        {"joint stereo at 22050", 2, 22050, TMP3Mode::JOINT_STEREO, srDefault, false, 2, 22050},
        {"resampled to 22050", 2, 44100, TMP3Mode::STEREO, sr22kHz, false, 2, 22050},
        {"variable rate", 2, 44100, TMP3Mode::STEREO, srDefault, true, 2, 44100},
    };
    for (const Case& c : cases) {
        // This is one and a half seconds plus 123 frames, so the length is not a whole number of
        // MP3 frames: 44100 gives 66150 + 123 = 66273 frames (57.5 frames of 1152), and 22050
        // gives 33198.
        const int frames = 3 * c.Rate / 2 + 123;
        std::vector<int16_t> pcm = Sine(frames, c.InputChannels, c.Rate);
        MemoryInput input(SampleBytes(pcm), c.InputChannels, c.Rate);
        TMP3Out out;
        out.Mode = c.Mode;
        out.SampleRate = c.OutRate;
        out.EnableVBR = c.Vbr;
        ASSERT_TRUE(Encode(input, out, "o.mp3").empty()) << c.Name;
        Decoded d = DecodeMp3(Path("o.mp3"));
        EXPECT_EQ(d.Channels, c.DecodedChannels) << c.Name;
        EXPECT_EQ(d.Rate, c.DecodedRate) << c.Name;
        // Scales the input length by the rate ratio, computed in 64 bits. For the resampled row,
        // 66273 * 22050 / 44100 = 33136 after integer division.
        int64_t expectedFrames = int64_t(frames) * c.DecodedRate / c.Rate;
        EXPECT_NEAR(double(d.Frames()), double(expectedFrames), Mp3Frame) << c.Name;
        double inputRms = Rms(pcm);
        if (c.InputChannels == 2 && c.DecodedChannels == 1) // the two channels' sines mix
            inputRms /= std::sqrt(2.0);
        // The decoded level must stay within 15% of the input's RMS, after the mono adjustment
        // above.
        EXPECT_NEAR(Rms(d.Samples) / inputRms, 1.0, 0.15) << c.Name;
    }
}

// One second of stereo is written as a WAV file and read back through TWaveIn. After Encode the
// reader must no longer be reading, so its file is released.
TEST_F(Mp3OutTest, WavFileThroughTheReaderKeepsItsLength)
{
    std::vector<int16_t> pcm = Sine(44100, 2, 44100);
    WriteBytes(Path("in.wav"), PcmWav(2, 44100, 16, SampleBytes(pcm)));
    TWaveIn in;
    in.SetFileName(Path("in.wav"));
    TMP3Out out;
    ASSERT_TRUE(Encode(in, out, "o.mp3").empty());
    Decoded d = DecodeMp3(Path("o.mp3"));
    EXPECT_NEAR(double(d.Frames()), 44100.0, Mp3Frame);
    EXPECT_FALSE(in.Reading()) << "the source can be deleted";
}

// With no samples, the encoder still writes a non-empty file, and it decodes to at most one frame
// of padding.
TEST_F(Mp3OutTest, EmptyInputGivesAValidFileWithoutAudio)
{
    MemoryInput input({}, 2);
    TMP3Out out;
    ASSERT_TRUE(Encode(input, out, "e.mp3").empty());
    EXPECT_FALSE(ReadBytes(Path("e.mp3")).empty());
    EXPECT_LE(DecodeMp3(Path("e.mp3")).Frames(), Mp3Frame);
}

TEST_F(Mp3OutTest, StoppedRunEndsWithTheFlushedData)
{
    MemoryInput input(SampleBytes(Sine(441000, 2, 44100)), 2);
    TMP3Out out;
    EventLog log(out);
    out.SetFileName(Path("s.mp3"));
    StopDuringRead(out, input, 20);
    // A stopped run still fires OnDone, and only once.
    EXPECT_EQ(log.Done, 1);
    // Twenty blocks of 4096 frames were read, all of them encoded.
    EXPECT_NEAR(double(DecodeMp3(Path("s.mp3")).Frames()), 20 * 4096.0, Mp3Frame);
}

// The minimum is set above the maximum. Encoding swaps the two fields in the object itself, and
// the swap stays visible afterwards.
TEST_F(Mp3OutTest, VariableRateLimitsAreExchangedWhenReversed)
{
    MemoryInput input(SampleBytes(Sine(4410, 2, 44100)), 2);
    TMP3Out out;
    out.EnableVBR = true;
    out.VBRMaxBitrate = 96;
    out.VBRMinBitrate = 160;
    ASSERT_TRUE(Encode(input, out, "v.mp3").empty());
    EXPECT_EQ(out.VBRMinBitrate, 96);
    EXPECT_EQ(out.VBRMaxBitrate, 160);
}

// Checks the ID3v1 tag in the last 128 bytes: "TAG", the title at offset 3 and the artist at
// offset 33. Two runs on the same object show the tag is written each time, not only on the first
// run.
TEST_F(Mp3OutTest, Id3TextsAreWrittenOnEveryRun)
{
    MemoryInput input(SampleBytes(Sine(4410, 2, 44100)), 2);
    TMP3Out out;
    out.Id3TagTitle = "Gymnopedie";
    out.Id3TagArtist = "Satie";
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(Encode(input, out, "t.mp3").empty());
        Bytes file = ReadBytes(Path("t.mp3"));
        ASSERT_GT(file.size(), 128u);
        Bytes tag(file.end() - 128, file.end());
        EXPECT_EQ(std::string(tag.begin(), tag.begin() + 3), "TAG") << run;
        // Reads the field as a C string, so the check relies on the bytes after the text being
        // zero.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tag[3])), "Gymnopedie") << run;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tag[33])), "Satie") << run;
    }
}

TEST_F(Mp3OutTest, InputThatIsNot16BitIsRefused)
{
    // These are 8-bit mono samples, which the writer must refuse.
    MemoryInput input(Bytes(1000, 0x80), 1, 22050, 8);
    TMP3Out out;
    EXPECT_EQ(Encode(input, out, "b.mp3"),
              std::vector<std::string>{"The MP3 writer takes 16-bit mono or stereo PCM only"});
    // Every read cycle that was begun must also be ended, whether or not the input was opened.
    EXPECT_EQ(input.Ends, input.Begins);
}
