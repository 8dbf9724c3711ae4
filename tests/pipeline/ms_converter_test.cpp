// TMSConverter: mixing and expansion values, announced sizes, refills, errors,
// and a stereo WAV file made mono through the whole pipeline.
#include "test_support.h"

#include "pipeline/ms_converter.h"
#include "pipeline/pipeline_exception.h"
#include "pipeline/wave_in.h"
#include "pipeline/wave_out.h"

namespace {

// Pulls 16384-byte blocks until ReadAudio returns 0, joins them and turns the bytes into 16-bit
// samples.
std::vector<int16_t> ReadAllSamples(TACSInput& In)
{
    Bytes block(16384), all;
    while (int32_t n = In.ReadAudio(block.data(), 16384))
        all.insert(all.end(), block.begin(), block.begin() + n);
    return SamplesOf(all);
}

} // namespace

TEST(MSConverter, StereoIsMixedDownTowardZero)
{
    // The pairs mix as follows: (1000, 3000) gives 2000. (-3, 0) gives -1, because -3/2 truncates
    // toward zero. (-32768, -32768) gives -32768, which needs the sum held in a wider type.
    // (32767, 32767) gives 32767, and (-1, 0) gives 0.
    MemoryInput input(SampleBytes({1000, 3000, -3, 0, -32768, -32768, 32767, 32767, -1, 0}), 2);
    TMSConverter converter;
    converter.AssignInput(&input);
    EXPECT_EQ(converter.ChannelCount(), 1);
    converter.BeginReading();
    EXPECT_EQ(ReadAllSamples(converter), (std::vector<int16_t>{2000, -1, -32768, 32767, 0}));
    converter.EndReading();
    // Ending the converter's reading ends the input's read cycle exactly once.
    EXPECT_EQ(input.Ends, 1);
}

TEST(MSConverter, MonoIsExpandedByModeIncludingTheFirstSampleOfEachRefill)
{
    // 8192 mono samples fill one refill exactly; the sample at 8192 opens the next.
    std::vector<int16_t> mono(8200, 7);
    // Marks the first sample of the first refill.
    mono[0] = 1234;
    // Marks the first sample of the second refill, so a duplication lost at the refill boundary
    // would show.
    mono[8192] = -4321;
    struct Case {
        TMSConverterMode Mode;
        bool Left, Right;
    } cases[] = {{msmMonoToBoth, true, true}, {msmMonoToLeft, false, true}, {msmMonoToRight, true, false}};
    for (const Case& c : cases) {
        MemoryInput input(SampleBytes(mono), 1);
        TMSConverter converter;
        converter.SetMode(c.Mode);
        converter.AssignInput(&input);
        EXPECT_EQ(converter.ChannelCount(), 2);
        converter.BeginReading();
        std::vector<int16_t> stereo = ReadAllSamples(converter);
        ASSERT_EQ(stereo.size(), 2 * mono.size()) << c.Mode;
        // Checks the first two frames, both sides of the refill boundary and the last frame.
        for (size_t i : {size_t(0), size_t(1), size_t(8191), size_t(8192), size_t(8199)}) {
            EXPECT_EQ(stereo[2 * i], c.Left ? mono[i] : 0) << c.Mode << " frame " << i;
            EXPECT_EQ(stereo[2 * i + 1], c.Right ? mono[i] : 0) << c.Mode << " frame " << i;
        }
    }
}

TEST(MSConverter, AnnouncesHalfOrTwiceTheInputAndPassesUnknownOn)
{
    struct Case {
        int Channels;
        std::optional<int32_t> Announced;
        int32_t Expected;
    } cases[] = {{2, 88200, 44100}, {1, 44100, 88200}, {2, -1, -1}, {1, -1, -1}};
    for (const Case& c : cases) {
        MemoryInput input({}, c.Channels);
        input.Announce = c.Announced;
        TMSConverter converter;
        converter.AssignInput(&input);
        converter.BeginReading();
        EXPECT_EQ(converter.TotalBytes(), c.Expected) << c.Channels << " channels";
        converter.EndReading();
    }
}

// A stereo refill is 32768 bytes. With at most 16384 bytes per input read it takes two reads, and
// the caller gets the 16384 mono bytes they mix into.
TEST(MSConverter, OneRefillGathersTwoStereoReadsIntoOneBlock)
{
    MemoryInput input(Bytes(65536, 0), 2);
    input.MaxPerRead = 16384;
    TMSConverter converter;
    converter.AssignInput(&input);
    converter.BeginReading();
    Bytes buffer(65536);
    EXPECT_EQ(converter.ReadAudio(buffer.data(), 65536), 16384);
    EXPECT_EQ(input.Reads, 2);
}

TEST(MSConverter, InputEndingInARefillIsHandedOutThenEndsWithoutAskingAgain)
{
    MemoryInput input(Bytes(20000, 0), 2); // less than one 32768-byte refill
    input.MaxPerRead = 16384;
    TMSConverter converter;
    converter.AssignInput(&input);
    converter.BeginReading();
    Bytes buffer(65536);
    // The 20000 stereo bytes come out as 10000 mono bytes, all within the first call.
    EXPECT_EQ(converter.ReadAudio(buffer.data(), 65536), 10000);
    int readsAtEnd = input.Reads;
    EXPECT_EQ(readsAtEnd, 3) << "16384, 3616, then 0";
    EXPECT_EQ(converter.ReadAudio(buffer.data(), 65536), 0);
    // Once the input has returned 0, later calls answer 0 without reading the input again.
    EXPECT_EQ(input.Reads, readsAtEnd);
}

// 100000 stereo bytes mix to 50000 mono bytes. The converter's delivered count must equal its
// announced total, so the last progress report is 100.
TEST(MSConverter, DeliveredReachesTheTotalSoAnOutputReports100)
{
    MemoryInput input(Bytes(100000, 0), 2);
    TMSConverter converter;
    converter.AssignInput(&input);
    CollectingOutput output;
    EventLog log(output);
    output.AssignInput(&converter);
    RunToEnd(output);
    EXPECT_EQ(output.Collected.size(), 50000u);
    EXPECT_EQ(converter.BytesDelivered(), converter.TotalBytes());
    ASSERT_FALSE(log.Progress.empty());
    EXPECT_EQ(log.Progress.back(), 100);
}

TEST(MSConverter, MisuseRaisesItsMessage)
{
    TMSConverter converter;
    Bytes buffer(10);
    // Before any input is assigned, queries and BeginReading raise "Input not assigned". ReadAudio
    // without BeginReading raises a different message.
    ExpectMessage([&] { converter.ChannelCount(); }, "Input not assigned");
    ExpectMessage([&] { converter.SamplesPerSecond(); }, "Input not assigned");
    ExpectMessage([&] { converter.BeginReading(); }, "Input not assigned");
    ExpectMessage([&] { converter.ReadAudio(buffer.data(), 10); }, "The Stream is not opened");
    // Tries 8-bit stereo and 16-bit six-channel input; both are refused.
    for (auto [channels, bits] : {std::pair{2, 8}, std::pair{6, 16}}) {
        MemoryInput input(Bytes(100, 0), channels, 44100, bits);
        converter.AssignInput(&input);
        ExpectMessage([&] { converter.BeginReading(); }, "The channel converter takes 16-bit mono or stereo PCM only");
        // A refused BeginReading leaves the input not reading.
        EXPECT_FALSE(input.Reading());
    }
}

TEST(MSConverter, StereoWavFileBecomesAMonoWavFile)
{
    QTemporaryDir dir;
    std::vector<int16_t> stereo = Sine(30000, 2, 22050);
    WriteBytes(dir.filePath("in.wav"), PcmWav(2, 22050, 16, SampleBytes(stereo)));
    TWaveIn in;
    in.SetFileName(dir.filePath("in.wav"));
    TMSConverter converter;
    converter.AssignInput(&in);
    TWaveOut out;
    out.SetFileName(dir.filePath("out.wav"));
    out.AssignInput(&converter);
    RunToEnd(out);

    std::vector<int16_t> mono;
    for (size_t i = 0; i < stereo.size(); i += 2)
        mono.push_back(int16_t((int32_t(stereo[i]) + stereo[i + 1]) / 2));
    // Compares the whole file, header included, with a mono WAV built directly.
    EXPECT_EQ(ReadBytes(dir.filePath("out.wav")), PcmWav(1, 22050, 16, SampleBytes(mono)));
    EXPECT_FALSE(in.Reading());
}
