// TWaveOut writing IMA ADPCM: the header, blocks and their padding, the step
// index carried across blocks, size completion and appending; files checked by
// TWaveIn and by sox.
#include "test_support.h"

#include "pipeline/wave_in.h"
#include "pipeline/wave_out.h"

#include <QProcess>

#include <algorithm>
#include <cstring>

namespace {

// Gives each test its own temporary directory, a helper that writes IMA ADPCM through TWaveOut and
// collects its errors, and a helper that reads the result back through TWaveIn.
class ImaWriteTest : public testing::Test {
protected:
    QString Path(const char* Name) const { return Dir.filePath(Name); }

    // A fresh TWaveOut is built on each call, so no setting carries over from an earlier write.
    // The settings come before AssignInput and RunToEnd. An empty result means the writer raised
    // no error.
    std::vector<std::string> Write(TACSInput& Input, const QString& Target, TFileOutputMode Mode = foRewrite,
                                   uint16_t BlockSize = 512)
    {
        TWaveOut out;
        EventLog log(out);
        out.SetFileName(Target);
        out.AssignFileMode(Mode);
        out.SetWavType(wtDVIADPCM);
        out.SetBlockSize(BlockSize);
        out.AssignInput(&Input);
        RunToEnd(out);
        return log.Errors;
    }

    // ReadAudio returning 0 ends the loop. The check against TotalBytes shows that the reader
    // delivers exactly the frame count it announced, and never the padding of the last block.
    static std::vector<int16_t> ReadBack(const QString& File)
    {
        TWaveIn in;
        in.SetFileName(File);
        in.BeginReading();
        Bytes all, block(16384);
        while (int32_t n = in.ReadAudio(block.data(), 16384))
            all.insert(all.end(), block.begin(), block.begin() + n);
        EXPECT_EQ(int64_t(all.size()), in.TotalBytes());
        in.EndReading();
        return SamplesOf(all);
    }

    // Signal-to-error ratio of a decode against the original, in dB.
    static double Snr(const std::vector<int16_t>& Original, const std::vector<int16_t>& Decoded)
    {
        // The difference of two int16 values can reach ±65535, so it is clamped back into range
        // before it is stored.
        std::vector<int16_t> error(Original.size());
        for (size_t i = 0; i < Original.size(); ++i)
            error[i] = int16_t(std::clamp(Decoded.at(i) - Original[i], -32768, 32767));
        // The error RMS is floored at 1e-9 so that an exact decode gives a large finite value
        // instead of a division by zero. For example, an original RMS of 10000 against an error
        // RMS of 100 gives 40 dB.
        return 20 * std::log10(Rms(Original) / std::max(Rms(error), 1e-9));
    }

    // Every file a test names lives here and is removed with the fixture, so a name reused within
    // a test overwrites the earlier file.
    QTemporaryDir Dir;
};

// Reads a little-endian 16-bit value, low byte first, as the RIFF fields are stored.
uint16_t LE16At(const Bytes& Data, size_t Offset)
{
    return uint16_t(Data[Offset] | Data[Offset + 1] << 8);
}

} // namespace

// The header is 60 bytes: RIFF, a 20-byte fmt chunk (format tag 17, 4 bits, 2 extra bytes holding
// samples per block), a fact chunk with the frame count, and the data chunk.
TEST_F(ImaWriteTest, HeaderBlocksAndPadding)
{
    struct Case {
        int Frames;
        int Channels;
        uint32_t Blocks;
        uint16_t SamplesPerBlock;
    };
    // 1500 mono frames fill one block and part of a second; 1017 fill one
    // exactly, and a block of silence follows.
    for (Case c : {Case{1500, 1, 2, 1017}, Case{1017, 1, 2, 1017}, Case{1200, 2, 3, 505}}) {
        SCOPED_TRACE(testing::Message() << c.Frames << " frames, " << c.Channels << " channels");
        std::vector<int16_t> original = Sine(c.Frames, c.Channels, 22050, 300);
        MemoryInput input(SampleBytes(original), c.Channels, 22050, 16);
        ASSERT_TRUE(Write(input, Path("h.wav")).empty());
        Bytes f = ReadBytes(Path("h.wav"));
        ASSERT_EQ(f.size(), 60 + 512 * c.Blocks);
        EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
        EXPECT_EQ(LE32At(f, 4), f.size() - 8);
        EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(LE32At(f, 16), 20u);
        EXPECT_EQ(LE16At(f, 20), 17);
        EXPECT_EQ(LE16At(f, 22), c.Channels);
        EXPECT_EQ(LE32At(f, 24), 22050u);
        // The byte rate uses whole blocks per second by integer division: 22050 / 1017 = 21, and
        // 21 × 512 = 10752.
        EXPECT_EQ(LE32At(f, 28), 22050u / c.SamplesPerBlock * 512);
        EXPECT_EQ(LE16At(f, 32), 512);
        EXPECT_EQ(LE16At(f, 34), 4);
        EXPECT_EQ(LE16At(f, 36), 2);
        EXPECT_EQ(LE16At(f, 38), c.SamplesPerBlock);
        EXPECT_EQ(std::string(f.begin() + 40, f.begin() + 44), "fact");
        EXPECT_EQ(LE32At(f, 44), 4u);
        EXPECT_EQ(LE32At(f, 48), uint32_t(c.Frames));
        EXPECT_EQ(std::string(f.begin() + 52, f.begin() + 56), "data");
        EXPECT_EQ(LE32At(f, 56), 512 * c.Blocks);
        // Each channel has a 4-byte header in each block: a 16-bit sample, the step index, and a
        // reserved byte that must be zero.
        for (uint32_t b = 0; b < c.Blocks; ++b)
            for (int ch = 0; ch < c.Channels; ++ch)
                EXPECT_EQ(f[60 + 512 * b + 4 * size_t(ch) + 3], 0) << "reserved byte of block " << b;

        std::vector<int16_t> back = ReadBack(Path("h.wav"));
        ASSERT_EQ(back.size(), original.size()) << "the padding is not delivered";
        EXPECT_GT(Snr(original, back), 20.0);
    }
}

TEST_F(ImaWriteTest, TheLastBlockIsPaddedWithSilence)
{
    std::vector<int16_t> original = Sine(1017, 1, 22050, 300);
    MemoryInput input(SampleBytes(original), 1, 22050, 16);
    ASSERT_TRUE(Write(input, Path("s.wav")).empty());
    // Read the padding too, by announcing every frame of both blocks.
    Bytes f = ReadBytes(Path("s.wav"));
    // Offset 48 is the fact count. Raising it to both blocks' 2034 frames makes the reader deliver
    // the padding block as well.
    uint32_t all = 2 * 1017;
    std::memcpy(&f[48], &all, 4);
    WriteBytes(Path("s.wav"), f);
    std::vector<int16_t> back = ReadBack(Path("s.wav"));
    ASSERT_EQ(back.size(), 2034u);
    // The first 40 samples of the padding block are left out. From there on, the decode of silence
    // stays within ±8.
    auto silence = std::vector<int16_t>(back.begin() + 1017 + 40, back.end());
    EXPECT_LE(*std::max_element(silence.begin(), silence.end()), 8) << "the step shrinks to the smallest at once";
    EXPECT_GE(*std::min_element(silence.begin(), silence.end()), -8);
}

TEST_F(ImaWriteTest, TheStepIndexCarriesAcrossBlocks)
{
    // A loud square wave drives the step index up within the first block; the
    // next blocks' headers carry it on instead of starting again from 0.
    std::vector<int16_t> loud(3000);
    // The wave switches between ±20000 every 20 samples.
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = int16_t((i / 20) % 2 ? 20000 : -20000);
    MemoryInput input(SampleBytes(loud), 1, 22050, 16);
    // With 256-byte mono blocks, the blocks start at offsets 60, 316 and 572. Byte 2 of each block
    // header is the step index.
    ASSERT_TRUE(Write(input, Path("c.wav"), foRewrite, 256).empty());
    Bytes f = ReadBytes(Path("c.wav"));
    EXPECT_EQ(f[60 + 2], 0) << "a new file starts at step index 0";
    EXPECT_GT(f[60 + 256 + 2], 40);
    EXPECT_GT(f[60 + 512 + 2], 40);
}

TEST_F(ImaWriteTest, UnknownAndWrongAnnouncedSizesAreCorrected)
{
    // Both an unknown size (-1) and an oversized one (100000) must end with the RIFF size, the
    // data size and the fact count matching what was written. Here that is 2500 stereo frames,
    // read back as 5000 samples.
    for (int32_t announce : {-1, 100000}) {
        SCOPED_TRACE(announce);
        MemoryInput input(SampleBytes(Sine(2500, 2, 22050)), 2, 22050, 16);
        input.Announce = announce;
        ASSERT_TRUE(Write(input, Path("u.wav")).empty());
        Bytes f = ReadBytes(Path("u.wav"));
        EXPECT_EQ(LE32At(f, 4), f.size() - 8);
        EXPECT_EQ(LE32At(f, 56), f.size() - 60);
        EXPECT_EQ(LE32At(f, 48), 2500u);
        EXPECT_EQ(ReadBack(Path("u.wav")).size(), 5000u);
    }
}

TEST_F(ImaWriteTest, AppendingAddsBlocksAndCountsTheOldPadding)
{
    std::vector<int16_t> first = Sine(1500, 1, 22050, 300);
    std::vector<int16_t> second = Sine(1000, 1, 22050, 500);
    MemoryInput a(SampleBytes(first), 1, 22050, 16);
    ASSERT_TRUE(Write(a, Path("a.wav")).empty());
    MemoryInput b(SampleBytes(second), 1, 22050, 16);
    // The existing file decides the kind and the block size.
    TWaveOut out;
    EventLog log(out);
    out.SetFileName(Path("a.wav"));
    out.AssignFileMode(foAppend);
    // This 256 is overruled by the existing file's 512, as the checks below show.
    out.SetBlockSize(256);
    out.AssignInput(&b);
    RunToEnd(out);
    ASSERT_TRUE(log.Errors.empty());
    EXPECT_EQ(out.WavType(), wtDVIADPCM);
    EXPECT_EQ(out.BlockSize(), 512);

    Bytes f = ReadBytes(Path("a.wav"));
    // The second part's 1000 frames fit in one 1017-sample block, so the two old blocks gain one
    // new block.
    ASSERT_EQ(f.size(), 60u + 3 * 512);
    EXPECT_EQ(LE32At(f, 56), 3u * 512);
    EXPECT_EQ(LE32At(f, 4), f.size() - 8);
    // The first part's padding stays between the parts and is counted.
    EXPECT_EQ(LE32At(f, 48), 2u * 1017 + 1000);
    std::vector<int16_t> back = ReadBack(Path("a.wav"));
    ASSERT_EQ(back.size(), 3034u);
    EXPECT_GT(Snr(first, std::vector<int16_t>(back.begin(), back.begin() + 1500)), 20.0);
    // The second part begins after both old blocks, at sample 2034.
    EXPECT_GT(Snr(second, std::vector<int16_t>(back.begin() + 2034, back.end())), 20.0);
}

TEST_F(ImaWriteTest, RefusalsLeaveTheFileAsItWas)
{
    MemoryInput a(SampleBytes(Sine(600, 2, 22050)), 2, 22050, 16);
    ASSERT_TRUE(Write(a, Path("r.wav")).empty());
    Bytes before = ReadBytes(Path("r.wav"));
    struct Case {
        const char* What;
        int Channels, Rate, Bits;
        TFileOutputMode Mode;
        uint16_t BlockSize;
        const char* Error;
    };
    // Each refused append must give exactly one error and leave the file identical byte for byte.
    for (Case c :
         {Case{"8-bit input", 2, 22050, 8, foAppend, 512, "Cannot encode 8 bit sound into ADPCM."},
          Case{"other rate", 2, 44100, 16, foAppend, 512, "Cannot append data in different audio format."},
          Case{"other channels", 1, 22050, 16, foAppend, 512, "Cannot append data in different audio format."}}) {
        MemoryInput in(Bytes(4000, 1), c.Channels, c.Rate, c.Bits);
        EXPECT_EQ(Write(in, Path("r.wav"), c.Mode, c.BlockSize), std::vector<std::string>{c.Error}) << c.What;
        EXPECT_EQ(ReadBytes(Path("r.wav")), before) << c.What;
    }
    // An existing file whose blocks hold no whole layout.
    Bytes broken = before;
    // Offset 32 is the block align. A 4-byte block cannot hold the two 4-byte channel headers of
    // this stereo file.
    broken[32] = 4, broken[33] = 0;
    WriteBytes(Path("b.wav"), broken);
    MemoryInput more(Bytes(4000, 1), 2, 22050, 16);
    EXPECT_EQ(Write(more, Path("b.wav"), foAppend), std::vector<std::string>{"Cannot append data to this .wav file."});
    EXPECT_EQ(ReadBytes(Path("b.wav")), broken);
    // New files: layouts that IMA ADPCM blocks cannot hold.
    const char* layout = "IMA ADPCM is written in mono or stereo, with blocks of whole code groups.";
    MemoryInput three(Bytes(6000, 1), 3, 22050, 16);
    EXPECT_EQ(Write(three, Path("n.wav")), std::vector<std::string>{layout});
    MemoryInput stereo(Bytes(6000, 1), 2, 22050, 16);
    // A 516-byte stereo block leaves 508 bytes after the 8 header bytes, which is not a whole
    // number of code groups.
    EXPECT_EQ(Write(stereo, Path("n.wav"), foRewrite, 516), std::vector<std::string>{layout});
    MemoryInput eight(Bytes(6000, 1), 1, 22050, 8);
    EXPECT_EQ(Write(eight, Path("n.wav")), std::vector<std::string>{"Cannot encode 8 bit sound into ADPCM."});
    // This one check covers all three refused new files, since they share the name n.wav.
    EXPECT_FALSE(QFile::exists(Path("n.wav"))) << "a refused start leaves no file";
}

// Every block size the writer takes gives files the reader reads back whole, or
// a start refused for the layout; sizes beyond the reader are not taken.
TEST_F(ImaWriteTest, EveryBlockSizeTheWriterTakesTheReaderReads)
{
    for (uint16_t size : {8, 12, 16, 20, 36, 512, 2048, 4088, 4092, 4096, 4100, 8192, 65532}) {
        TWaveOut probe;
        probe.SetBlockSize(size);
        // The setter kept the size only if reading it back gives the same value. The test expects
        // that of every size up to 4096, and of none above.
        const bool taken = probe.BlockSize() == size;
        EXPECT_EQ(taken, size <= 4096) << size;
        if (!taken)
            continue;
        for (int channels : {1, 2}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, " + std::to_string(channels) + " channels");
            MemoryInput in(SampleBytes(Sine(3000, channels, 22050)), channels, 22050, 16);
            std::vector<std::string> errors = Write(in, Path("s.wav"), foRewrite, size);
            // A size the setter keeps may still be refused at the start for a given channel count.
            // It then must give the layout message, not another error.
            if (!errors.empty()) {
                EXPECT_EQ(errors[0], "IMA ADPCM is written in mono or stereo, with blocks of whole code groups.");
                continue;
            }
            EXPECT_EQ(ReadBack(Path("s.wav")).size(), size_t(3000 * channels));
        }
    }
}

// A full-scale square reaches -32768 in sox's decode and in the reader's, which
// agree sample for sample.
TEST_F(ImaWriteTest, FullScaleDecodesToMinus32768AsSoxDoes)
{
    std::vector<int16_t> square;
    for (int i = 0; i < 4000; ++i)
        square.push_back(i / 50 % 2 ? 32767 : -32768);
    MemoryInput input(SampleBytes(square), 1, 22050, 16);
    ASSERT_TRUE(Write(input, Path("q.wav")).empty());
    QProcess sox;
    // sox converts the WAV file to headerless signed 16-bit samples. A process that does not
    // finish within 20 s fails the test.
    sox.start("sox", {Path("q.wav"), "-e", "signed", "-b", "16", "-t", "raw", Path("q.raw")});
    ASSERT_TRUE(sox.waitForFinished(20000));
    ASSERT_EQ(sox.exitCode(), 0) << sox.readAllStandardError().toStdString();
    std::vector<int16_t> theirs = SamplesOf(ReadBytes(Path("q.raw")));
    std::vector<int16_t> ours = ReadBack(Path("q.wav"));
    ASSERT_EQ(ours.size(), square.size());
    // The sox output is cut to the reader's length, so only the frames the fact chunk announces
    // are compared.
    theirs.resize(ours.size());
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(std::count(ours.begin(), ours.end(), int16_t(-32768)),
              std::count(theirs.begin(), theirs.end(), int16_t(-32768)));
    // More than 100 samples at -32768 shows that the lowest value is really reached, not merely
    // agreed on.
    EXPECT_GT(std::count(ours.begin(), ours.end(), int16_t(-32768)), 100);
}

TEST_F(ImaWriteTest, SoxDecodesTheFileAsTheReaderDoes)
{
    std::vector<int16_t> original = Sine(4000, 2, 22050, 700);
    MemoryInput input(SampleBytes(original), 2, 22050, 16);
    // Stereo with 1024-byte blocks: each block holds 1017 frames, so 4000 frames take 4 blocks.
    ASSERT_TRUE(Write(input, Path("x.wav"), foRewrite, 1024).empty());
    QProcess sox;
    sox.start("sox", {Path("x.wav"), "-e", "signed", "-b", "16", "-t", "raw", Path("x.raw")});
    ASSERT_TRUE(sox.waitForFinished(20000));
    ASSERT_EQ(sox.exitCode(), 0) << sox.readAllStandardError().toStdString();
    std::vector<int16_t> theirs = SamplesOf(ReadBytes(Path("x.raw")));
    std::vector<int16_t> ours = ReadBack(Path("x.wav"));
    ASSERT_EQ(ours.size(), original.size());
    // The sox output must be at least as long as the reader's before both are compared over the
    // reader's length.
    ASSERT_GE(theirs.size(), ours.size());
    theirs.resize(ours.size());
    EXPECT_EQ(theirs, ours);
    EXPECT_GT(Snr(original, ours), 20.0);
}
