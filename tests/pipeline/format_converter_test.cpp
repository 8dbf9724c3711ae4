// TFormatConverter: 16 bits from deeper samples with TPDF dither, exact from 8 and
// 16 bits, resampling that delivers the length it announces, and mixing down.
#include "test_support.h"

#include "pipeline/format_converter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

std::vector<int16_t> ReadAll(TFormatConverter& Converter)
{
    Converter.BeginReading();
    Bytes all, block(5000);
    while (int32_t n = Converter.ReadAudio(block.data(), 5000))
        all.insert(all.end(), block.begin(), block.begin() + n);
    EXPECT_EQ(int64_t(all.size()), Converter.TotalBytes()) << "delivers what it announced";
    EXPECT_EQ(Converter.BytesDelivered(), Converter.TotalBytes());
    Converter.EndReading();
    return SamplesOf(all);
}

// 24-bit samples of one value each.
Bytes Constant24(int32_t Value, int Count)
{
    Bytes b;
    for (int i = 0; i < Count; ++i)
        b.insert(b.end(), {uint8_t(Value), uint8_t(Value >> 8), uint8_t(Value >> 16)});
    return b;
}

} // namespace

// A quarter of a 16-bit step, held: rounding would give 0 throughout; TPDF dither
// gives -1, 0 or 1 whose mean is the quarter, so the step is not lost.
TEST(FormatConverter, DeepSamplesAreDitheredWithTriangularNoise)
{
    const int count = 200000;
    MemoryInput input(Constant24(64, count), 1, 44100, 24);
    TFormatConverter converter;
    converter.AssignInput(&input);
    std::vector<int16_t> out = ReadAll(converter);
    ASSERT_EQ(out.size(), size_t(count));
    EXPECT_NEAR(std::accumulate(out.begin(), out.end(), 0.0) / count, 0.25, 0.01);
    for (int16_t s : out)
        ASSERT_TRUE(s >= -1 && s <= 1) << s;
    // Triangular noise of +-1 LSB on 0.25: 1 comes with probability 0.28125, -1 with 0.03125.
    EXPECT_NEAR(double(std::count(out.begin(), out.end(), int16_t(1))) / count, 0.28125, 0.01);
    EXPECT_NEAR(double(std::count(out.begin(), out.end(), int16_t(-1))) / count, 0.03125, 0.005);
}

TEST(FormatConverter, EightAndSixteenBitsAreCarriedExactly)
{
    MemoryInput eight(Bytes{0, 1, 127, 128, 129, 255}, 2, 8000, 8);
    TFormatConverter converter;
    converter.AssignInput(&eight);
    EXPECT_EQ(ReadAll(converter), (std::vector<int16_t>{-32768, -32512, -256, 0, 256, 32512}));
    std::vector<int16_t> samples = Sine(3000, 2, 22050);
    MemoryInput sixteen(SampleBytes(samples), 2, 22050, 16);
    converter.AssignInput(&sixteen);
    EXPECT_EQ(ReadAll(converter), samples);
}

// The frames read at the new rate, rounded: for rates near and far, up and down,
// including ratios beyond what one resampling stage takes.
TEST(FormatConverter, ResamplingDeliversTheLengthItAnnouncesAndKeepsTheTone)
{
    struct Case {
        int From, To, Frames;
    } cases[] = {
        {44100, 48000, 10000}, {96000, 44100, 9600}, {22050, 44100, 5000}, {8, 8000, 400}, {384000, 48000, 38400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.From) + " to " + std::to_string(c.To));
        std::vector<int16_t> tone = Sine(c.Frames, 1, c.From, c.From / 50.0);
        MemoryInput input(SampleBytes(tone), 1, c.From, 16);
        TFormatConverter converter;
        converter.TargetRate = c.To;
        converter.AssignInput(&input);
        EXPECT_EQ(converter.SamplesPerSecond(), c.To);
        std::vector<int16_t> out = ReadAll(converter);
        EXPECT_EQ(out.size(), size_t(std::llround(double(c.Frames) * c.To / c.From)));
        // The level of the tone, away from the edges the filter rounds.
        std::vector<int16_t> middle(out.begin() + int64_t(out.size() / 4), out.end() - int64_t(out.size() / 4));
        EXPECT_NEAR(Rms(middle), Rms(tone), 0.05 * Rms(tone));
    }
}

// Each input channel alone, at half scale, shows its coefficients on each side: the
// speaker positions of the mask (ITU-R BS.775 for 5.1: centre and surround at -3 dB,
// no LFE), or the front pair and the rest spread where the mask places nothing. Each
// side is scaled by one factor so that all channels at full scale add up to full scale.
TEST(FormatConverter, MoreThanTwoChannelsAreMixedDownByTheirPositions)
{
    const double s = M_SQRT1_2;
    struct Case {
        const char* Name;
        int Channels;
        uint32_t Mask;
        std::vector<double> Left, Right; // before scaling
    } cases[] = {
        {"5.1", 6, 0x3F, {1, 0, s, 0, s, 0}, {0, 1, s, 0, 0, s}},
        {"5.1 side", 6, 0x60F, {1, 0, s, 0, s, 0}, {0, 1, s, 0, 0, s}},
        {"7.1", 8, 0x63F, {1, 0, s, 0, s, 0, s, 0}, {0, 1, s, 0, 0, s, 0, s}},
        {"three, no mask", 3, 0, {1, 0, s}, {0, 1, s}},
        {"front pair and back centre", 3, 0x103, {1, 0, 0.5}, {0, 1, 0.5}},
        // Left-heavy: both sides scaled by the left's sum, so the balance stays.
        {"front pair and back left", 3, 0x13, {1, 0, s}, {0, 1, 0}},
        // Channels beyond the mask's bits, and on bits of no position, are spread.
        {"mask shorter than the channels", 4, 0x3, {1, 0, s, s}, {0, 1, s, s}},
        {"unknown bits", 4, 0x80000003, {1, 0, s, s}, {0, 1, s, s}},
    };
    const int frames = 2000, half = 16384;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const double sumLeft = std::accumulate(c.Left.begin(), c.Left.end(), 0.0);
        const double sumRight = std::accumulate(c.Right.begin(), c.Right.end(), 0.0);
        const double scale = 1 / std::max({sumLeft, sumRight, 1.0});
        for (int probe = 0; probe < c.Channels; ++probe) {
            SCOPED_TRACE("channel " + std::to_string(probe + 1));
            std::vector<int16_t> samples(size_t(frames * c.Channels), 0);
            for (int f = 0; f < frames; ++f)
                samples[size_t(f * c.Channels + probe)] = half;
            for (int out : {2, 1}) {
                MemoryInput input(SampleBytes(samples), c.Channels, 44100, 16);
                input.Mask = c.Mask;
                TFormatConverter converter;
                converter.DownmixChannels = out;
                converter.AssignInput(&input);
                EXPECT_EQ(converter.ChannelCount(), out);
                const std::vector<int16_t> mixed = ReadAll(converter);
                ASSERT_EQ(mixed.size(), size_t(frames * out)) << "every frame, no more";
                for (int side = 0; side < out; ++side) {
                    double sum = 0;
                    for (int f = 0; f < frames; ++f)
                        sum += mixed[size_t(f * out + side)];
                    const double coefficient = out == 2 ? (side == 0 ? c.Left : c.Right)[size_t(probe)] * scale
                                                        : (c.Left[size_t(probe)] + c.Right[size_t(probe)]) / 2
                                                              / std::max((sumLeft + sumRight) / 2, 1.0);
                    // Dither moves each sample by less than 1 LSB; its mean stays.
                    EXPECT_NEAR(sum / frames, coefficient * half, 0.1) << (out == 2 ? "stereo" : "mono") << side;
                }
            }
        }
    }
}
