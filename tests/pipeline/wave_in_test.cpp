// TWaveIn over real files: announced and delivered sizes, sample ranges, looping,
// misuse, and headers that cannot be read.
#include "test_support.h"

#include "pipeline/pipeline_exception.h"
#include "pipeline/wave_in.h"

#include <system_error>

namespace {

class WaveInTest : public testing::Test {
protected:
    QString Path(const char* Name) const { return Dir.filePath(Name); }

    // A stereo 16-bit file whose frame i holds the samples (i, -i) modulo 2^15.
    QString FramesFile(int Frames, std::vector<Chunk> Extra = {})
    {
        std::vector<int16_t> s;
        for (int i = 0; i < Frames; ++i)
            s.push_back(int16_t(i)), s.push_back(int16_t(-i));
        std::vector<Chunk> chunks{{"fmt ", FmtBody(1, 2, 44100, 16)}};
        chunks.insert(chunks.end(), Extra.begin(), Extra.end());
        chunks.push_back({"data", SampleBytes(s)});
        QString path = Path("frames.wav");
        WriteBytes(path, RiffImage(chunks));
        return path;
    }

    static Bytes ReadAll(TWaveIn& In, int32_t Ask = 5000)
    {
        Bytes block(static_cast<size_t>(Ask));
        Bytes out;
        while (int32_t n = In.ReadAudio(block.data(), Ask))
            out.insert(out.end(), block.begin(), block.begin() + n);
        return out;
    }

    static std::vector<int16_t> Frames(int From, int To)
    {
        std::vector<int16_t> s;
        for (int i = From; i < To; ++i)
            s.push_back(int16_t(i)), s.push_back(int16_t(-i));
        return s;
    }

    QTemporaryDir Dir;
};

} // namespace

TEST_F(WaveInTest, CanonicalFileAnnouncesItsDataAndQueriesWorkBeforeReading)
{
    TWaveIn in;
    in.SetFileName(FramesFile(1000));
    int openBefore = OpenFileCount();
    EXPECT_EQ(in.SampleBits(), 16);
    EXPECT_EQ(in.ChannelCount(), 2);
    EXPECT_EQ(in.SamplesPerSecond(), 44100);
    EXPECT_EQ(in.SampleCount(), 1000);
    EXPECT_EQ(OpenFileCount(), openBefore) << "each query closes the file again";
    in.BeginReading();
    EXPECT_EQ(in.WaveKind(), wtPCM);
    EXPECT_EQ(in.DataOffset(), 44);
    EXPECT_EQ(in.TotalBytes(), 4000);
    EXPECT_EQ(in.ChannelCount(), 2) << "queries during a cycle";
    EXPECT_EQ(SamplesOf(ReadAll(in)), Frames(0, 1000));
    EXPECT_EQ(in.BytesDelivered(), 4000);
    in.EndReading();
    EXPECT_EQ(OpenFileCount(), openBefore);
}

TEST_F(WaveInTest, ChunkBeforeDataIsSkipped)
{
    TWaveIn in;
    in.SetFileName(FramesFile(300, {{"LIST", Bytes(27, 'x')}}));
    in.BeginReading();
    EXPECT_EQ(in.DataOffset(), 44 + 8 + 28);
    EXPECT_EQ(SamplesOf(ReadAll(in)), Frames(0, 300));
}

TEST_F(WaveInTest, BlocksAreCutAtTheBufferAndAtTheData)
{
    TWaveIn in;
    in.SetFileName(FramesFile(5000)); // 20000 bytes
    in.BeginReading();
    Bytes buffer(100000);
    EXPECT_EQ(in.ReadAudio(buffer.data(), 100000), 16384);
    EXPECT_EQ(in.ReadAudio(buffer.data(), 100000), 3616);
    EXPECT_EQ(in.ReadAudio(buffer.data(), 100000), 0);
}

TEST_F(WaveInTest, StartAndEndSampleChooseTheFrames)
{
    struct Case {
        int32_t Start, End;
        int From, To;
    } cases[] = {{100, 200, 100, 200}, {10, -1, 10, 1000}, {0, -1, 0, 1000}, {0, 5000, 0, 1000}, {990, 5, 990, 990}};
    QString file = FramesFile(1000, {});
    WriteBytes(file, [&] {
        // Bytes after the audio data must never be delivered as sound.
        Bytes b = ReadBytes(file);
        Bytes tail = RiffImage({{"LIST", Bytes(40, 'x')}});
        b.insert(b.end(), tail.begin() + 12, tail.end());
        return b;
    }());
    for (const Case& c : cases) {
        TWaveIn in;
        in.SetFileName(file);
        in.SetStartSample(c.Start);
        in.SetEndSample(c.End);
        in.BeginReading();
        EXPECT_EQ(in.TotalBytes(), (c.To - c.From) * 4) << c.Start << ".." << c.End;
        EXPECT_EQ(SamplesOf(ReadAll(in)), Frames(c.From, c.To)) << c.Start << ".." << c.End;
    }
}

TEST_F(WaveInTest, LoopRestartsFromStartSample)
{
    TWaveIn in;
    in.SetFileName(FramesFile(50));
    in.SetLoop(true);
    in.SetStartSample(10);
    in.BeginReading();
    Bytes buffer(4000);
    std::vector<int16_t> got;
    for (int i = 0; i < 5; ++i) {
        int32_t n = in.ReadAudio(buffer.data(), 4000);
        ASSERT_GT(n, 0);
        auto s = SamplesOf(Bytes(buffer.begin(), buffer.begin() + n));
        got.insert(got.end(), s.begin(), s.end());
    }
    std::vector<int16_t> once = Frames(10, 50);
    ASSERT_EQ(got.size(), 5 * once.size());
    EXPECT_EQ(std::vector<int16_t>(got.end() - once.size(), got.end()), once);
    EXPECT_EQ(in.BytesDelivered(), 160) << "a restart counts again from 0";
}

TEST_F(WaveInTest, MisuseRaisesItsMessage)
{
    TWaveIn in;
    Bytes buffer(10);
    auto expectMessage = [](const std::function<void()>& Call, const char* Message) {
        try {
            Call();
            ADD_FAILURE() << "no error for " << Message;
        } catch (const EACSException& e) {
            EXPECT_STREQ(e.what(), Message);
        }
    };
    expectMessage([&] { in.ReadAudio(buffer.data(), 10); }, "The Stream is not opened");
    expectMessage([&] { in.BeginReading(); }, "The file name is not assigned");
    in.SetFileName(FramesFile(10));
    in.BeginReading();
    expectMessage([&] { in.BeginReading(); }, "The component is Busy");
    in.EndReading();
    in.SetFileName(Path("missing.wav"));
    EXPECT_THROW(in.BeginReading(), std::system_error);
    EXPECT_FALSE(in.Reading());
}

TEST_F(WaveInTest, UnsupportedFileOpensAndDeliversNothing)
{
    TWaveIn in;
    WriteBytes(Path("float.wav"), RiffImage({{"fmt ", FmtBody(3, 2, 44100, 32)}, {"data", Bytes(800, 1)}}));
    in.SetFileName(Path("float.wav"));
    in.BeginReading();
    EXPECT_EQ(in.WaveKind(), wtUnsupported);
    Bytes buffer(100);
    EXPECT_EQ(in.ReadAudio(buffer.data(), 100), 0);
    in.EndReading();
}

// 0 channels or fewer than 8 bits give frames of no size: reading is refused
// with a clear error, while the duration query just answers 0.
TEST_F(WaveInTest, HeaderWithoutFrameSizeIsRefusedCleanly)
{
    struct Case {
        uint16_t Channels, Bits;
        uint32_t Rate;
    } cases[] = {{0, 16, 44100}, {2, 4, 44100}};
    for (const Case& c : cases) {
        TWaveIn in;
        WriteBytes(Path("bad.wav"), RiffImage({{"fmt ", FmtBody(1, c.Channels, c.Rate, c.Bits)}, {"data", Bytes(800, 1)}}));
        in.SetFileName(Path("bad.wav"));
        int openBefore = OpenFileCount();
        EXPECT_EQ(in.DurationSeconds(), 0);
        EXPECT_EQ(OpenFileCount(), openBefore);
        try {
            in.BeginReading();
            ADD_FAILURE() << "no error";
        } catch (const EACSException& e) {
            EXPECT_STREQ(e.what(), "The audio format of the file is not valid");
        }
        EXPECT_FALSE(in.Reading());
        EXPECT_EQ(OpenFileCount(), openBefore);
    }
}

TEST_F(WaveInTest, DurationRoundsHalvesToEven)
{
    struct Case {
        int Frames;
        int Seconds;
    } cases[] = {{11025, 2}, {15435, 4}, {2205, 0}, {13230, 3}}; // 2.5, 3.5, 0.5 and 3 s at 4410 Hz
    for (const Case& c : cases) {
        WriteBytes(Path("d.wav"), PcmWav(1, 4410, 16, Bytes(size_t(c.Frames) * 2, 0)));
        TWaveIn in;
        in.SetFileName(Path("d.wav"));
        EXPECT_EQ(in.DurationSeconds(), c.Seconds) << c.Frames;
    }
}
