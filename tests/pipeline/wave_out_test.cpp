// TWaveOut: headers byte by byte, size completion, append rules, setters.
#include "test_support.h"

#include "pipeline/wave_in.h"
#include "pipeline/wave_out.h"

#include <QProcess>

#include <cstring>

namespace {

class WaveOutTest : public testing::Test {
protected:
    QString Path(const char* Name) const { return Dir.filePath(Name); }

    // Runs a writer from Input into Target and returns the events.
    std::vector<std::string> Write(TACSInput& Input, const QString& Target, TFileOutputMode Mode = foRewrite)
    {
        // Returns only the error messages logged, so an empty result means the run had no error.
        TWaveOut out;
        EventLog log(out);
        out.SetFileName(Target);
        out.AssignFileMode(Mode);
        out.AssignInput(&Input);
        RunToEnd(out);
        return log.Errors;
    }

    QTemporaryDir Dir;
};

// The canonical header with both sizes set: the RIFF size at 4 is DataSize + 36, the data size at
// 40, both copied in host byte order.
Bytes Header44(uint16_t Channels, uint32_t Rate, uint16_t Bits, uint32_t DataSize)
{
    Bytes h = PcmWav(Channels, Rate, Bits, {});
    uint32_t riff = DataSize + 36;
    std::memcpy(&h[4], &riff, 4);
    std::memcpy(&h[40], &DataSize, 4);
    return h;
}

} // namespace

TEST_F(WaveOutTest, MonoHeaderByteByByte)
{
    // 88200 bytes of mono 16-bit audio at 44100 Hz, one second.
    MemoryInput input(Bytes(88200, 3), 1, 44100, 16);
    ASSERT_TRUE(Write(input, Path("m.wav")).empty());
    Bytes file = ReadBytes(Path("m.wav"));
    ASSERT_EQ(file.size(), 88244u);
    // 0x0158AC is 88236 = 88200 + 36. 0xAC44 is 44100 and the byte rate 0x015888 is 88200. Block
    // align is 2, and the data size is 88200 again.
    const uint8_t expected[44] = {'R',  'I', 'F', 'F', 0xAC, 0x58, 0x01, 0x00, 'W', 'A',  'V',  'E',  'f',  'm',  't',
                                  ' ',  16,  0,   0,   0,    1,    0,    1,    0,   0x44, 0xAC, 0,    0,    0x88, 0x58,
                                  0x01, 0,   2,   0,   16,   0,    'd',  'a',  't', 'a',  0x88, 0x58, 0x01, 0x00};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 44), Bytes(expected, expected + 44));
    EXPECT_EQ(Bytes(file.begin() + 44, file.end()), Bytes(88200, 3));
}

// An input that cannot announce its size may pass 4 GiB: the file keeps room for
// a "ds64" chunk in a "JUNK" chunk, and stays plain RIFF below the limit. With
// RF64 not allowed, the header is the canonical one.
TEST_F(WaveOutTest, UnknownSizeIsCompletedAtTheEnd)
{
    for (bool rf64 : {true, false}) {
        SCOPED_TRACE(rf64 ? "RF64 allowed" : "plain RIFF");
        MemoryInput input(Bytes(10002, 5), 2, 22050, 16);
        // -1 announces no size, so the writer learns it only at the end.
        input.Announce = -1;
        TWaveOut out;
        EventLog log(out);
        out.SetFileName(Path("u.wav"));
        out.AllowRF64 = rf64;
        out.AssignInput(&input);
        RunToEnd(out);
        ASSERT_TRUE(log.Errors.empty());
        Bytes file = ReadBytes(Path("u.wav"));
        // With RF64 allowed, a 36-byte JUNK chunk (8 + 28) sits after "WAVE", moving the data from
        // 44 to 80.
        const size_t header = rf64 ? 80 : 44;
        ASSERT_EQ(file.size(), 10002u + header);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
        EXPECT_EQ(LE32At(file, header - 4), 10002u);
        EXPECT_EQ(LE32At(file, 4), file.size() - 8);
        if (rf64) {
            EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "JUNK");
            // The JUNK body is 28 bytes, the size of the ds64 body that can take its place.
            EXPECT_EQ(LE32At(file, 16), 28u);
        }
        TWaveIn in;
        in.SetFileName(Path("u.wav"));
        EXPECT_EQ(in.SampleCount(), 10002 / 4);
    }
}

namespace {

uint64_t LE64At(const Bytes& Data, size_t Offset)
{
    // Two little-endian 32-bit reads joined, low word first.
    return uint64_t(LE32At(Data, Offset)) | uint64_t(LE32At(Data, Offset + 4)) << 32;
}

// What a peer program prints for File, trimmed.
std::string PeerSays(const QString& Program, const QStringList& Arguments)
{
    // On a timeout of 20 s or a nonzero exit the result starts with "failed: " and the program's
    // error output, so the comparison fails and shows why.
    QProcess process;
    process.start(Program, Arguments);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return "failed: " + process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().trimmed().toStdString();
}

} // namespace

// Past the RIFF limit (lowered here to 1000 bytes, as 4 GiB is for real files),
// a file of unknown size becomes RF64: "RF64", a "ds64" chunk in place of the
// "JUNK" one, and 32-bit sizes of 0xFFFFFFFF. sox, ffprobe and the reader read it whole.
TEST_F(WaveOutTest, PastTheRiffLimitAFileOfUnknownSizeBecomesRf64)
{
    // 1500 stereo 16-bit frames are 6000 bytes, past the lowered limit of 1000.
    std::vector<int16_t> samples = Sine(1500, 2, 8000);
    MemoryInput input(SampleBytes(samples), 2, 8000, 16);
    input.Announce = -1;
    TWaveOut out;
    EventLog log(out);
    out.SetFileName(Path("big.wav"));
    out.RiffLimit = 1000;
    out.AssignInput(&input);
    RunToEnd(out);
    ASSERT_TRUE(log.Errors.empty()) << log.Errors[0];
    Bytes file = ReadBytes(Path("big.wav"));
    ASSERT_EQ(file.size(), 80u + 6000);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RF64");
    EXPECT_EQ(LE32At(file, 4), 0xFFFFFFFFu);
    EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "ds64");
    // The ds64 body starts at 20 and holds the 64-bit RIFF size, then the data size at 28 and the
    // sample count at 36.
    EXPECT_EQ(LE64At(file, 20), file.size() - 8);
    EXPECT_EQ(LE64At(file, 28), 6000u);
    EXPECT_EQ(LE64At(file, 36), 1500u);
    // The data size field sits at 80 - 4 = 76 and holds 0xFFFFFFFF, pointing readers to ds64.
    EXPECT_EQ(LE32At(file, 76), 0xFFFFFFFFu);

    TWaveIn in;
    in.SetFileName(Path("big.wav"));
    in.BeginReading();
    EXPECT_EQ(in.TotalBytes(), 6000);
    Bytes back(8000);
    int32_t got = 0;
    // Reads until 0, each request bounded by the room left in the 8000-byte buffer.
    while (int32_t n = in.ReadAudio(back.data() + got, 8000 - got))
        got += n;
    in.EndReading();
    EXPECT_EQ(SamplesOf(Bytes(back.begin(), back.begin() + got)), samples);
    EXPECT_EQ(PeerSays("sox", {"--i", "-s", Path("big.wav")}), "1500");
    EXPECT_EQ(
        PeerSays("ffprobe", {"-v", "error", "-show_entries", "stream=duration_ts", "-of", "csv=p=0", Path("big.wav")}),
        "1500");
}

// Where the header has no room for "ds64" (an announced size, appending, IMA
// ADPCM, or RF64 not allowed) the run fails before the file passes the limit,
// and the sizes written describe what it holds: nothing wraps.
TEST_F(WaveOutTest, WithoutRoomForRf64TheRunFailsBeforeTheLimit)
{
    struct Case {
        const char* What;
        bool Announce, AllowRF64;
        TWavType Kind;
    } cases[] = {
        {"announced size", true, true, wtPCM},
        {"RF64 not allowed", false, false, wtPCM},
        {"IMA ADPCM", false, true, wtDVIADPCM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // 80000 stereo frames are 320000 bytes, well past the limit of 30000. The message still
        // names 4 GiB, the real limit.
        MemoryInput input(SampleBytes(Sine(80000, 2, 8000)), 2, 8000, 16);
        if (!c.Announce)
            input.Announce = -1;
        TWaveOut out;
        EventLog log(out);
        out.SetFileName(Path("limit.wav"));
        out.AllowRF64 = c.AllowRF64;
        out.SetWavType(c.Kind);
        out.RiffLimit = 30000;
        out.AssignInput(&input);
        RunToEnd(out);
        EXPECT_EQ(log.Errors, std::vector<std::string>{"The .wav file would pass 4 GiB, the most a RIFF file holds."});
        Bytes file = ReadBytes(Path("limit.wav"));
        EXPECT_LE(file.size(), 30000u);
        // The RIFF size at 4 must match the bytes actually in the file.
        EXPECT_EQ(LE32At(file, 4), file.size() - 8);
    }
}

TEST_F(WaveOutTest, EmptyInputGivesAHeaderOnly)
{
    MemoryInput input({}, 2, 44100, 16);
    ASSERT_TRUE(Write(input, Path("e.wav")).empty());
    // With no audio, the file is the 44-byte header with both sizes for zero data.
    EXPECT_EQ(ReadBytes(Path("e.wav")), Header44(2, 44100, 16, 0));
}

// A stopped run leaves a header that describes what was written, not what the
// input had announced.
TEST_F(WaveOutTest, StoppedRunHeaderMatchesTheData)
{
    MemoryInput input(Bytes(100000, 9), 2, 44100, 16);
    // Reads deliver at most 1000 bytes each, so the stop leaves a whole number of them: 4000 bytes
    // here, and 4000 + 36 = 4036 in the RIFF size.
    input.MaxPerRead = 1000;
    TWaveOut out;
    out.SetFileName(Path("s.wav"));
    StopDuringRead(out, input, 4);
    Bytes file = ReadBytes(Path("s.wav"));
    ASSERT_EQ(file.size(), 44u + 4000);
    EXPECT_EQ(LE32At(file, 40), 4000u);
    EXPECT_EQ(LE32At(file, 4), 4036u);
}

TEST_F(WaveOutTest, RewriteReplacesAnExistingFile)
{
    WriteBytes(Path("r.wav"), Bytes(5000, 0xEE));
    MemoryInput input(Bytes(100, 1), 1, 8000, 8);
    ASSERT_TRUE(Write(input, Path("r.wav")).empty());
    // The old 5000 bytes are gone: the file is 44 + 100 = 144 bytes.
    EXPECT_EQ(ReadBytes(Path("r.wav")).size(), 144u);
}

TEST_F(WaveOutTest, AppendFollowsTheOldDataAndCoversBoth)
{
    struct Case {
        const char* Name;
        std::vector<Chunk> Before; // chunks between "fmt " and "data" of the existing file
    } cases[] = {{"plain", {}}, {"with LIST", {{"LIST", Bytes(30, 'L')}}}};
    for (const Case& c : cases) {
        std::vector<Chunk> chunks{{"fmt ", FmtBody(1, 2, 44100, 16)}};
        chunks.insert(chunks.end(), c.Before.begin(), c.Before.end());
        chunks.push_back({"data", Bytes(400, 1)});
        Bytes old = RiffImage(chunks);
        WriteBytes(Path("a.wav"), old);
        MemoryInput input(Bytes(600, 2), 2, 44100, 16);
        ASSERT_TRUE(Write(input, Path("a.wav"), foAppend).empty()) << c.Name;
        Bytes file = ReadBytes(Path("a.wav"));
        ASSERT_EQ(file.size(), old.size() + 600) << c.Name;
        // Data is the last chunk, so its size field sits 4 bytes before the old 400 bytes of
        // audio. It must now read 400 + 600 = 1000.
        EXPECT_EQ(LE32At(file, old.size() - 400 - 4), 1000u) << c.Name;
        EXPECT_EQ(LE32At(file, 4), uint32_t(file.size() - 8)) << c.Name;
        // And a reader gets both parts back.
        TWaveIn in;
        in.SetFileName(Path("a.wav"));
        in.BeginReading();
        Bytes got(2000);
        int32_t total = 0;
        while (int32_t n = in.ReadAudio(got.data() + total, 2000 - total))
            total += n;
        Bytes expected(400, 1);
        expected.insert(expected.end(), 600, 2);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + total), expected) << c.Name;
    }
}

TEST_F(WaveOutTest, AppendToAMissingOrEmptyFileWritesAFreshHeader)
{
    WriteBytes(Path("empty.wav"), {});
    for (const char* name : {"empty.wav", "missing.wav"}) {
        MemoryInput input(Bytes(100, 4), 1, 11025, 16);
        ASSERT_TRUE(Write(input, Path(name), foAppend).empty());
        // Each file gets the same bytes a fresh write would give: the canonical header for 100
        // bytes, then the audio.
        EXPECT_EQ(ReadBytes(Path(name)), [] {
            Bytes b = Header44(1, 11025, 16, 100);
            b.insert(b.end(), 100, 4);
            return b;
        }()) << name;
    }
}

TEST_F(WaveOutTest, RefusedAppendsLeaveTheFileUntouched)
{
    struct Case {
        const char* Name;
        Bytes Existing;
        const char* Message;
    } cases[] = {
        {"other rate", PcmWav(2, 44100, 16, Bytes(40, 1)), "Cannot append data in different audio format."},
        {"other bits", PcmWav(2, 22050, 8, Bytes(40, 1)), "Cannot append data in different audio format."},
        {"not a WAV file", Bytes(300, 'x'), "Cannot append data to this .wav file."},
        {"float", RiffImage({{"fmt ", FmtBody(3, 2, 22050, 32)}, {"data", Bytes(40, 1)}}),
         "Cannot append data to this .wav file."},
        // New audio would land after the trailing chunk, or overwrite it.
        {"chunk after data",
         RiffImage({{"fmt ", FmtBody(1, 2, 22050, 16)}, {"data", Bytes(40, 1)}, {"LIST", Bytes(20, 'L')}}),
         "Cannot append data to this .wav file."},
    };
    for (const Case& c : cases) {
        WriteBytes(Path("x.wav"), c.Existing);
        MemoryInput input(Bytes(100, 2), 2, 22050, 16);
        EXPECT_EQ(Write(input, Path("x.wav"), foAppend), std::vector<std::string>{c.Message}) << c.Name;
        EXPECT_EQ(ReadBytes(Path("x.wav")), c.Existing) << c.Name;
        // Every refusal still ends the input's read cycle as often as it began it.
        EXPECT_EQ(input.Ends, input.Begins) << c.Name << ": the read cycle is ended";
    }
}

TEST_F(WaveOutTest, SettersKeepTheirRules)
{
    TWaveOut out;
    // Only some kinds are accepted; MS ADPCM, ACM and unsupported are ignored, leaving the kind at
    // wtPCM.
    for (TWavType kind : {wtMSADPCM, wtACM, wtUnsupported})
        out.SetWavType(kind);
    EXPECT_EQ(out.WavType(), wtPCM);
    // 510, 0, 4100 and 8192 are all ignored, leaving 512, while 1024 below is taken.
    for (uint16_t size : {510, 0, 4100, 8192})
        out.SetBlockSize(size);
    EXPECT_EQ(out.BlockSize(), 512);
    out.SetBlockSize(1024);
    EXPECT_EQ(out.BlockSize(), 1024);

    Gate gate;
    MemoryInput input(Bytes(1000, 1), 1, 8000, 16);
    // The input's read waits at the gate, so the run is surely in progress when the setter is
    // tried.
    input.OnRead = [&] { gate.Wait(); };
    out.SetFileName(Path("g.wav"));
    out.AssignInput(&input);
    out.Start();
    gate.AwaitArrival();
    out.SetBlockSize(256);
    EXPECT_EQ(out.BlockSize(), 1024) << "no change during a run";
    gate.Open();
    WaitForIdle(out);
}

TEST_F(WaveOutTest, InvalidSourceHeaderEndsTheRunWithAnError)
{
    WriteBytes(Path("bad.wav"), RiffImage({{"fmt ", FmtBody(1, 0, 44100, 16)}, {"data", Bytes(800, 1)}}));
    TWaveIn in;
    in.SetFileName(Path("bad.wav"));
    // The reader's own message for a 0-channel header ends the write.
    EXPECT_EQ(Write(in, Path("o.wav")), std::vector<std::string>{"The WAV file has no channels"});
    EXPECT_FALSE(in.Reading());
}

// A header that no reader could use is not written: the run fails, without OnDone.
TEST_F(WaveOutTest, InputItCannotWriteEndsTheRunWithAnError)
{
    struct Case {
        int Channels, Rate, Bits;
        const char* Error;
    } cases[] = {
        {0, 44100, 16, "Cannot write audio with 0 channels to a .wav file."},
        {65536, 44100, 8, "Cannot write audio with 65536 channels to a .wav file."},
        {2, 44100, 12, "Cannot write samples of 12 bits to a .wav file."},
        {2, 44100, 0, "Cannot write samples of 0 bits to a .wav file."},
        {2, 0, 16, "Cannot write audio of 2 channels of 16 bits at 0 Hz to a .wav file."},
        {40000, 44100, 16, "Cannot write audio of 40000 channels of 16 bits at 44100 Hz to a .wav file."},
        {16, 0x7FFFFFFF, 32, "Cannot write audio of 16 channels of 32 bits at 2147483647 Hz to a .wav file."},
    };
    for (const Case& c : cases) {
        MemoryInput input(Bytes(64, 1), c.Channels, c.Rate, c.Bits);
        TWaveOut out;
        EventLog log(out);
        out.SetFileName(Path("o.wav"));
        out.AssignInput(&input);
        RunToEnd(out);
        EXPECT_EQ(log.Errors, std::vector<std::string>{c.Error});
        EXPECT_EQ(log.Done, 0);
        // A refused start still ends the input's read cycle as often as it began it.
        EXPECT_EQ(input.Ends, input.Begins);
        EXPECT_FALSE(QFile::exists(Path("o.wav"))) << "a refused start leaves no file";
    }
}
