#include "engine_fixture.h"
#include "volume_stage.h"

#include <algorithm>

using namespace sonbrook;
using namespace sonbrook::test;

struct GainCase {
    int16_t sample;
    int volume;
    int32_t peak;
    int16_t expected;
    int16_t expectedNegative; // the same sample negated: saturation is not symmetric
};

class VolumeStage : public testing::TestWithParam<GainCase> {};

TEST_P(VolumeStage, ScalesTruncatesAndSaturates)
{
    const auto& c = GetParam();
    VolumeLevels levels;
    levels.outputvolume = c.volume;
    levels.peaklevel = c.peak;
    int16_t samples[2] = {c.sample, int16_t(-c.sample)};
    volumeStage(0, 0, samples, sizeof samples, &levels);
    EXPECT_EQ(samples[0], c.expected);
    EXPECT_EQ(samples[1], c.expectedNegative);
    EXPECT_EQ(levels.outputpeak, std::abs(int(c.expectedNegative)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, VolumeStage,
    testing::Values(
        GainCase{12345, 100, 32767, 12345, -12345}, // plain gain of 100 % is the identity
        GainCase{32767, 100, 32767, 32767, -32767}, GainCase{25206, 130, 32767, 32767, -32767}, // 32767.8, truncated
        GainCase{25207, 130, 32767, 32767, -32768}, // 32769.1 saturates instead of wrapping
        GainCase{30000, 130, 32767, 32767, -32768}, GainCase{10, 130, 32767, 13, -13}, // exact results stay exact
        GainCase{999, 50, 32767, 499, -499},                                           // truncated toward zero
        GainCase{1000, 0, 32767, 0, 0}, GainCase{8000, 100, 16000, 16383, -16383}, // normalised: 8000 x 32767 / 16000
        GainCase{16000, 100, 16000, 32767, -32767},                                // the peak reaches full scale
        GainCase{8000, 100, 0, 8000, -8000})); // a silent file's peak of 0 keeps the plain gain

TEST(VolumeStageBuffer, EverySampleOfTheBufferIsScaled)
{
    VolumeLevels levels;
    levels.outputvolume = 50;
    std::vector<int16_t> samples(1000, 400);
    volumeStage(0, 0, samples.data(), DWORD(samples.size() * 2), &levels);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 200; }));
}

TEST(VolumeStageBuffer, TwoStreamsKeepTheirOwnGainAndPeak)
{
    VolumeLevels quiet, loud;
    quiet.outputvolume = 50;
    loud.outputvolume = 130;
    std::vector<int16_t> a(64, 1000), b(64, 1000);
    volumeStage(0, 0, a.data(), DWORD(a.size() * 2), &quiet);
    volumeStage(0, 0, b.data(), DWORD(b.size() * 2), &loud);
    EXPECT_EQ(a[0], 500);
    EXPECT_EQ(b[0], 1300);
    EXPECT_EQ(quiet.outputpeak, 500);
    EXPECT_EQ(loud.outputpeak, 1300);
}

TEST_F(EngineTest, GetpeakIsTheLoudestSampleOfTheWholeFile)
{
    MidiBuilder b(1, 480);
    b.track().note(0, 60, 40, 480).at(960).note(0, 72, 127, 480).at(1920).noteOff(0, 1);
    HSTREAM probe = open(b), reference = open(b);
    const int32_t peak = getpeak(probe);
    int expected = 0;
    for (auto s : decodeAll(reference))
        expected = std::max(expected, std::abs(int(s)));
    EXPECT_EQ(peak, std::min(expected, 32767));
    EXPECT_GT(peak, kSoundingPeak);
    EXPECT_EQ(BASS_ChannelIsActive(probe), BASS_ACTIVE_STOPPED);
    // It starts over from the beginning whatever was read before.
    ASSERT_TRUE(BASS_ChannelSetPosition(probe, BASS_ChannelSeconds2Bytes(probe, 1.9), BASS_POS_BYTE));
    EXPECT_EQ(getpeak(probe), peak);
}

TEST_F(EngineTest, GetpeakEndsEarlyWhenAskedTo)
{
    MidiBuilder b(1, 480);
    b.track().note(0, 60, 40, 480 * 20).at(480 * 16).note(0, 72, 127, 480); // the loud note after 8 seconds
    HSTREAM probe = open(b);
    int questions = 0;
    const int32_t early = getpeak(probe, [&] { return ++questions < 3; });
    EXPECT_EQ(questions, 3); // every second of audio, until told to end
    EXPECT_LT(early, getpeak(probe));
}

TEST_F(EngineTest, GetpeakOfSilenceIsZeroAndOfAFreedStreamTooWithoutHanging)
{
    MidiBuilder b(1, 480);
    b.track().at(480).text("nothing plays");
    EXPECT_EQ(getpeak(open(b)), 0);
    EXPECT_EQ(getpeak(0), 0);
}

// Largest difference between neighbouring frames of one channel, across all the blocks.
static int largestStep(const std::vector<int16_t>& pcm)
{
    int step = 0;
    for (size_t i = 2; i < pcm.size(); ++i)
        step = std::max(step, std::abs(pcm[i] - pcm[i - 2]));
    return step;
}

TEST(VolumeStageRamp, AVolumeChangeWhilePlayingGlidesInsteadOfStepping)
{
    // A steady level through blocks of 100 frames; the volume changes between blocks, the
    // second time before the first glide is over.
    VolumeLevels levels;
    std::vector<int16_t> heard;
    auto block = [&](DWORD stream) {
        std::vector<int16_t> samples(200, 20000);
        volumeStage(0, stream, samples.data(), DWORD(samples.size() * 2), &levels);
        heard.insert(heard.end(), samples.begin(), samples.end());
    };
    block(1);
    EXPECT_EQ(heard.front(), 20000); // the first block of a stream has its gain at once
    levels.outputvolume = 0;
    block(1);
    levels.outputvolume = 130;
    for (int i = 0; i < 5; ++i)
        block(1);
    EXPECT_LE(largestStep(heard), 20000 * 13 / 10 / int(kVolumeRampFrames) + 2);
    EXPECT_EQ(heard.back(), 26000); // the glide ends on the exact gain
    EXPECT_EQ(levels.outputpeak, 26000);

    // Another stream taking over the levels starts at the gain, without a glide.
    heard.clear();
    levels.outputvolume = 50;
    block(2);
    EXPECT_EQ(heard.front(), 10000);
}
