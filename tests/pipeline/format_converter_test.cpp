// TFormatConverter: 16 bits from deeper samples with TPDF dither, exact from 8 and
// 16 bits, and resampling that delivers the length it announces.
#include "test_support.h"

#include "pipeline/format_converter.h"
#include "pipeline/pipeline_exception.h"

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

TEST(FormatConverter, MoreThanTwoChannelsAreRefusedInTheUsersWords)
{
    MemoryInput input(Bytes(600, 0), 6, 48000, 16);
    TFormatConverter converter;
    converter.AssignInput(&input);
    try {
        converter.BeginReading();
        ADD_FAILURE() << "read";
    } catch (const EACSException& e) {
        EXPECT_STREQ(e.what(), "Audio of 6 channels is not converted: only mono and stereo are");
    }
    EXPECT_EQ(input.Ends, input.Begins);
}
