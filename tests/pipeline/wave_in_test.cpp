// TWaveIn over real files: announced and delivered sizes, sample ranges, looping,
// misuse, and headers that cannot be read.
#include "test_support.h"

#include "pipeline/pipeline_exception.h"
#include "pipeline/wave_in.h"

#include <system_error>

namespace {

// Each test writes its files into Dir, a temporary directory removed with the fixture.
class WaveInTest : public testing::Test {
protected:
    QString Path(const char* Name) const { return Dir.filePath(Name); }

    // A stereo 16-bit file whose frame i holds the samples (i, -i) modulo 2^15.
    QString FramesFile(int Frames, std::vector<Chunk> Extra = {})
    {
        // Any Extra chunks go between fmt and data. The path is always frames.wav, so a later call
        // replaces the file.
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

    // Reads in requests of Ask bytes until ReadAudio returns 0, keeping only the n bytes each call
    // delivered.
    static Bytes ReadAll(TWaveIn& In, int32_t Ask = 5000)
    {
        Bytes block(static_cast<size_t>(Ask));
        Bytes out;
        while (int32_t n = In.ReadAudio(block.data(), Ask))
            out.insert(out.end(), block.begin(), block.begin() + n);
        return out;
    }

    // The expected samples of frames From up to, but not including, To, in the layout FramesFile
    // writes.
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

// 1000 stereo 16-bit frames make 4000 bytes after the 44-byte header; the open-file count is
// compared to show queries leave no file open.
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
    // The 27-byte LIST body is padded to 28, so data starts at 44 + 8 + 28 = 80.
    EXPECT_EQ(in.DataOffset(), 44 + 8 + 28);
    EXPECT_EQ(SamplesOf(ReadAll(in)), Frames(0, 300));
}

// 5000 frames are 20000 bytes. The first call is cut at 16384 however much is asked, the second
// gets the other 3616, and then 0 marks the end.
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

// An end of -1 reads to the end of the data, and an end past it is cut to frame 1000. An end
// before the start gives nothing: 990..5 announces 0 bytes.
TEST_F(WaveInTest, StartAndEndSampleChooseTheFrames)
{
    struct Case {
        int32_t Start, End;
        int From, To;
    } cases[] = {{100, 200, 100, 200}, {10, -1, 10, 1000}, {0, -1, 0, 1000}, {0, 5000, 0, 1000}, {990, 5, 990, 990}};
    QString file = FramesFile(1000, {});
    // The helper's image starts with a 12-byte RIFF header, so skipping 12 bytes appends only the
    // LIST chunk after the audio.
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
        // Four bytes per frame, so 100..200 announces 400 bytes.
        EXPECT_EQ(in.TotalBytes(), (c.To - c.From) * 4) << c.Start << ".." << c.End;
        EXPECT_EQ(SamplesOf(ReadAll(in)), Frames(c.From, c.To)) << c.Start << ".." << c.End;
    }
}

// From frame 10 of 50 each pass is 40 frames, 160 bytes. Each of the five reads returns exactly
// one pass, which shows a read stops at the end of the data before restarting.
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

// A missing file raises std::system_error, not EACSException, and leaves no cycle open.
TEST_F(WaveInTest, MisuseRaisesItsMessage)
{
    TWaveIn in;
    Bytes buffer(10);
    ExpectMessage([&] { in.ReadAudio(buffer.data(), 10); }, "The Stream is not opened");
    ExpectMessage([&] { in.BeginReading(); }, "The file name is not assigned");
    in.SetFileName(FramesFile(10));
    in.BeginReading();
    ExpectMessage([&] { in.BeginReading(); }, "The component is Busy");
    in.EndReading();
    in.SetFileName(Path("missing.wav"));
    EXPECT_THROW(in.BeginReading(), std::system_error);
    EXPECT_FALSE(in.Reading());
}

// An unread codec still opens and yields 0 bytes. The reason names a known codec, or gives the tag
// in hex when the tag is unknown.
TEST_F(WaveInTest, UnsupportedFileOpensAndDeliversNothingAndItsCodecIsNamed)
{
    struct Case {
        uint16_t Tag;
        const char* Reason;
    } cases[] = {
        {0x31, "The WAV file holds GSM 6.10 audio, which this program does not read"},
        {0x4242, "The WAV file holds format tag 0x4242 audio, which this program does not read"},
    };
    for (const Case& c : cases) {
        TWaveIn in;
        WriteBytes(Path("gsm.wav"), RiffImage({{"fmt ", FmtBody(c.Tag, 1, 8000, 0)}, {"data", Bytes(650, 1)}}));
        in.SetFileName(Path("gsm.wav"));
        EXPECT_EQ(in.UnreadableReason(), c.Reason);
        in.BeginReading();
        EXPECT_EQ(in.WaveKind(), wtUnsupported);
        Bytes buffer(100);
        EXPECT_EQ(in.ReadAudio(buffer.data(), 100), 0);
        in.EndReading();
    }
    TWaveIn none;
    WriteBytes(Path("none.wav"), Bytes(100, 'x'));
    none.SetFileName(Path("none.wav"));
    EXPECT_EQ(none.UnreadableReason(), "The file holds no WAV audio that this program finds");
    // Assigning a readable file clears the reason kept from the unreadable one.
    none.SetFileName(FramesFile(10));
    EXPECT_EQ(none.UnreadableReason(), "");
}

namespace {

// A PCM file with a hand-made header: its block align, and a "data" size that
// need not be what the file holds.
Bytes PcmImage(uint16_t Channels, uint32_t Rate, uint16_t Bits, uint16_t Align, uint32_t Declared, uint32_t Held)
{
    // Block align is overwritten at bytes 12..13 of the fmt body, so it may disagree with channels
    // and bits.
    Bytes fmt = FmtBody(1, Channels, Rate, Bits);
    fmt[12] = uint8_t(Align), fmt[13] = uint8_t(Align >> 8);
    Bytes b = RiffImage({{"fmt ", fmt}});
    // The data header is written by hand, with no pad and no RIFF size update, so Declared can be
    // anything.
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(Declared >> (8 * i)));
    // The bytes i * 13 (mod 256) vary, so any shift of the offset or length read would show in the
    // comparison.
    for (uint32_t i = 0; i < Held; ++i)
        b.push_back(uint8_t(i * 13));
    return b;
}

} // namespace

// Every header is either read for what the file holds, with sizes that cannot
// overflow, or refused when reading begins with a text that says what is wrong;
// the queries answer either way (a duration of 0 for a refused file), and no
// file is left open.
TEST_F(WaveInTest, HeaderCasesAreReadForWhatTheFileHoldsOrRefusedCleanly)
{
    // With a declared size of 0, 0xFFFFFFFF or past the end, the reader takes what the file holds;
    // a cut frame is dropped, so 4003 bytes give 4000. SampleBits reports the container width: 12
    // bits read as 16 and 20 as 24. 65535 channels at 65538 Hz give 4 frames, a duration of 0.
    struct Case {
        const char* Name;
        uint16_t Channels;
        uint32_t Rate;
        uint16_t Bits, Align;
        uint32_t Declared, Held;
        int32_t Start;
        const char* Error; // nullptr: the file is read
        int SampleBits = 0;
        int32_t Total = 0, SampleCount = 0;
        int Duration = 0;
    } cases[] = {
        {"canonical", 2, 44100, 16, 4, 4000, 4000, 0, nullptr, 16, 4000, 1000, 0},
        {"streamed to a pipe", 2, 44100, 16, 4, 0xFFFFFFFF, 176400, 0, nullptr, 16, 176400, 44100, 1},
        {"size 0, then audio", 2, 44100, 16, 4, 0, 176400, 0, nullptr, 16, 176400, 44100, 1},
        {"size past the end", 2, 44100, 16, 4, 40000000, 176400, 0, nullptr, 16, 176400, 44100, 1},
        {"size of 2 GiB", 2, 44100, 16, 4, 0x80000000, 4000, 0, nullptr, 16, 4000, 1000, 0},
        {"cut inside a frame", 2, 44100, 16, 4, 0xFFFFFFFF, 4003, 0, nullptr, 16, 4000, 1000, 0},
        {"12 bits in 16-bit containers", 2, 8000, 12, 4, 32000, 32000, 0, nullptr, 16, 32000, 8000, 1},
        {"20 bits in 24-bit containers", 1, 8000, 20, 3, 24000, 24000, 0, nullptr, 24, 24000, 8000, 1},
        {"65535 channels", 65535, 65538, 8, 65535, 4 * 65535, 4 * 65535, 0, nullptr, 8, 4 * 65535, 4, 0},
        {"12 bits with a 12-bit block align", 2, 8000, 12, 3, 3000, 3000, 0,
         "The WAV file's block align of 3 bytes does not fit 2 channels of 12 bits"},
        {"4 bits", 2, 44100, 4, 1, 800, 800, 0,
         "The WAV file's block align of 1 bytes does not fit 2 channels of 4 bits"},
        {"no channels", 0, 44100, 16, 0, 800, 800, 0, "The WAV file has no channels"},
        {"rate 0", 2, 0, 16, 4, 800, 800, 0, "The WAV file's sample rate of 0 Hz is not valid"},
        {"rate 0xFFFFFFFF", 2, 0xFFFFFFFF, 16, 4, 800, 800, 0,
         "The WAV file's sample rate of 4294967295 Hz is not valid"},
        {"0 bits", 2, 44100, 0, 0, 800, 800, 0, "The WAV file's samples of 0 bits are not supported"},
        {"40 bits", 1, 44100, 40, 5, 800, 800, 0, "The WAV file's samples of 40 bits are not supported"},
        {"negative StartSample", 2, 44100, 16, 4, 4000, 4000, -1,
         "The start sample -1 is before the beginning of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes image = PcmImage(c.Channels, c.Rate, c.Bits, c.Align, c.Declared, c.Held);
        WriteBytes(Path("h.wav"), image);
        TWaveIn in;
        in.SetFileName(Path("h.wav"));
        in.SetStartSample(c.Start);
        int openBefore = OpenFileCount();
        // The duration is asked before reading begins, so refused headers must answer it too, with
        // 0.
        EXPECT_EQ(in.DurationSeconds(), c.Duration);
        if (c.Error) {
            try {
                in.BeginReading();
                ADD_FAILURE() << "no error";
            } catch (const EACSException& e) {
                EXPECT_STREQ(e.what(), c.Error);
            }
            EXPECT_FALSE(in.Reading());
            EXPECT_EQ(OpenFileCount(), openBefore);
            continue;
        }
        EXPECT_EQ(in.SampleBits(), c.SampleBits);
        EXPECT_EQ(in.SampleCount(), c.SampleCount);
        in.BeginReading();
        EXPECT_EQ(in.TotalBytes(), c.Total);
        // PcmImage always puts the audio at 44, so the delivered bytes must be exactly the next
        // Total bytes of the image.
        EXPECT_EQ(ReadAll(in), Bytes(image.begin() + 44, image.begin() + 44 + c.Total));
        in.EndReading();
        EXPECT_EQ(OpenFileCount(), openBefore);
    }
}

// A file holding more than TotalBytes can announce (a sparse file of 2.25 GiB):
// it announces -1 and is read to its end, with 64-bit positions.
TEST_F(WaveInTest, FileLargerThanTotalBytesCanAnnounceIsReadToItsEnd)
{
    // 0x90000000 is 2415919104 bytes, more than a positive int32_t holds, so TotalBytes cannot
    // announce it.
    const uint32_t dataBytes = 0x90000000;
    QFile file(Path("big.wav"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    Bytes header = PcmImage(2, 44100, 16, 4, dataBytes, 0);
    file.write(reinterpret_cast<const char*>(header.data()), qint64(header.size()));
    // Resizing leaves the file sparse up to 8 bytes before the declared end, and the last two
    // frames written below fill exactly those 8 bytes.
    ASSERT_TRUE(file.resize(qint64(header.size()) + dataBytes - 8));
    ASSERT_TRUE(file.seek(file.size()));
    const Bytes last = SampleBytes({1, -1, 2, -2});
    file.write(reinterpret_cast<const char*>(last.data()), qint64(last.size()));
    file.close();

    TWaveIn in;
    in.SetFileName(Path("big.wav"));
    // 2415919104 / 4 = 603979776 frames still fits int32_t.
    EXPECT_EQ(in.SampleCount(), int32_t(dataBytes / 4));
    // 2415919104 / 176400 is about 13695.69 s, which rounds to 13696.
    EXPECT_EQ(in.DurationSeconds(), 13696); // 2415919104 bytes at 176400 per second
    in.BeginReading();
    EXPECT_EQ(in.TotalBytes(), -1);
    Bytes block(16384);
    EXPECT_EQ(in.ReadAudio(block.data(), 16384), 16384);
    in.EndReading();

    // Starting two frames before the end leaves 8 bytes to announce, which must be the frames
    // written at the file's far end.
    in.SetStartSample(int32_t(dataBytes / 4) - 2);
    in.BeginReading();
    EXPECT_EQ(in.TotalBytes(), 8);
    EXPECT_EQ(ReadAll(in), last);
    in.EndReading();
}

TEST_F(WaveInTest, DurationRoundsHalvesToEven)
{
    struct Case {
        int Frames;
        int Seconds;
    } cases[] = {{11025, 2}, {15435, 4}, {2205, 0}, {13230, 3}}; // 2.5, 3.5, 0.5 and 3 s at 4410 Hz
    for (const Case& c : cases) {
        // Mono 16-bit frames are 2 bytes each.
        WriteBytes(Path("d.wav"), PcmWav(1, 4410, 16, Bytes(size_t(c.Frames) * 2, 0)));
        TWaveIn in;
        in.SetFileName(Path("d.wav"));
        EXPECT_EQ(in.DurationSeconds(), c.Seconds) << c.Frames;
    }
}
