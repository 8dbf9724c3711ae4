// TFlacOut and TOpusOut: real files checked with the reference programs (flac, opusdec,
// opusinfo) and ffmpeg, one table for both writers.
#include "test_support.h"

#include "pipeline/flac_out.h"
#include "pipeline/opus_out.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

using sonbrook::test::decode32;
using sonbrook::test::quoted;
using sonbrook::test::run;

namespace {

std::string Native(const QString& Path)
{
    return QFile::encodeName(Path).toStdString();
}

// A sine of `Frames` frames at 3/4 of full scale in `Bits`-bit samples, each channel at its
// own pitch; at 24 bits the low byte carries signal too.
Bytes DeepSine(int Frames, int Channels, int Rate, int Bits)
{
    Bytes out;
    const double full = Bits == 24 ? 8388607.0 : 32767.0;
    for (int i = 0; i < Frames; ++i)
        for (int c = 0; c < Channels; ++c) {
            const auto v = int32_t(std::lround(0.75 * full * std::sin(2 * M_PI * (440.0 + 110 * c) * i / Rate)));
            for (int b = 0; b < Bits / 8; ++b)
                out.push_back(uint8_t(v >> (8 * b)));
        }
    return out;
}

// The samples of `Data` as ffmpeg's 32-bit samples hold them.
std::vector<int32_t> As32(const Bytes& Data, int Bits)
{
    std::vector<int32_t> samples;
    const size_t size = size_t(Bits / 8);
    for (size_t i = 0; i + size <= Data.size(); i += size) {
        uint32_t v = 0;
        for (size_t b = 0; b < size; ++b)
            v |= uint32_t(Data[i + b]) << (8 * (b + 4 - size));
        samples.push_back(int32_t(v));
    }
    return samples;
}

struct Writer {
    const char* Name;
    std::function<std::unique_ptr<TACSFileOut>()> Make;
    const char* Check; // the reference program's check of a whole file
};

const Writer Flac{"flac", [] { return std::make_unique<TFlacOut>(); }, "flac -t -s"};
const Writer Opus{"opus", [] { return std::make_unique<TOpusOut>(); }, "opusinfo"};

using FlacOpusOutTest = WriterTest;

} // namespace

// FLAC gives back every sample as it was, at 16 and 24 bits, from reads that end inside
// frames; the stream information holds the exact length.
TEST_F(FlacOpusOutTest, FlacIsLosslessAtBothDepths)
{
    struct Case {
        int Channels, Bits, Level;
    } cases[] = {{2, 16, 5}, {1, 16, 0}, {2, 24, 8}, {1, 24, 5}};
    for (const Case& c : cases) {
        const int frames = 44100 + 321;
        const Bytes pcm = DeepSine(frames, c.Channels, 44100, c.Bits);
        MemoryInput input(pcm, c.Channels, 44100, c.Bits);
        input.MaxPerRead = 1001; // no whole number of frames
        TFlacOut out;
        out.CompressionLevel = c.Level;
        ASSERT_TRUE(Encode(input, out, "o.flac").empty()) << c.Channels << "ch " << c.Bits;
        const std::string file = Native(Path("o.flac"));
        EXPECT_EQ(run("flac -t -s " + quoted(file)), 0);
        const auto fields = sonbrook::test::probe(file);
        EXPECT_EQ(fields.at("codec_name"), "flac");
        EXPECT_EQ(fields.at("channels"), std::to_string(c.Channels));
        EXPECT_EQ(fields.at("bits_per_raw_sample"), std::to_string(c.Bits));
        EXPECT_EQ(fields.at("duration_ts"), std::to_string(frames));
        EXPECT_EQ(decode32(file), As32(pcm, c.Bits)) << c.Channels << "ch " << c.Bits;
    }
}

// Opus decoders give back exactly the input's length: the pre-skip and the last granule
// position account for the encoder's delay and padding.
TEST_F(FlacOpusOutTest, OpusDecodesToExactlyTheInputsLength)
{
    for (int channels : {2, 1}) {
        const int frames = 48000 + 777;
        const std::vector<int16_t> pcm = Sine(frames, channels, 48000);
        MemoryInput input(SampleBytes(pcm), channels, 48000);
        input.MaxPerRead = 1001;
        TOpusOut out;
        out.BitRateKbps = 96;
        ASSERT_TRUE(Encode(input, out, "o.opus").empty()) << channels;
        const std::string file = Native(Path("o.opus"));
        EXPECT_EQ(run("opusinfo " + quoted(file)), 0);
        const Decoded d = DecodeOpus(Path("o.opus"));
        EXPECT_EQ(d.Rate, 48000);
        EXPECT_EQ(d.Channels, channels);
        EXPECT_EQ(d.Frames(), frames) << channels;
        EXPECT_NEAR(Rms(d.Samples) / Rms(pcm), 1.0, 0.1) << channels;
    }
}

// A stop ends the run at the next step with a complete file of what was read: the same
// rule as the other writers.
TEST_F(FlacOpusOutTest, StoppedRunLeavesACompleteShorterFile)
{
    for (const Writer& w : {Flac, Opus}) {
        Gate gate;
        MemoryInput input(SampleBytes(Sine(480000, 2, 48000)), 2, 48000);
        input.MaxPerRead = 4096 * 4;
        input.OnRead = [&] {
            if (input.Reads == 10)
                gate.Wait();
        };
        std::unique_ptr<TACSFileOut> out = w.Make();
        EventLog log(*out);
        out->SetFileName(Path("s"));
        out->AssignInput(&input);
        out->Start();
        gate.AwaitArrival();
        out->RequestStop();
        gate.Open();
        WaitForIdle(*out);
        EXPECT_EQ(log.Done, 1) << w.Name;
        EXPECT_TRUE(log.Errors.empty()) << w.Name;
        const std::string file = Native(Path("s"));
        EXPECT_EQ(run(std::string(w.Check) + " " + quoted(file)), 0) << w.Name;
        // Ten blocks of 4096 frames were read, all of them written.
        const std::vector<int32_t> decoded = decode32(file);
        EXPECT_EQ(decoded.size(), 10u * 4096 * 2) << w.Name;
    }
}

// A run without audio (an empty input, or one stopped before its first sample) still leaves
// a complete file that the reference decoders read.
TEST_F(FlacOpusOutTest, EmptyInputGivesACompleteFileWithoutAudio)
{
    for (const Writer& w : {Flac, Opus}) {
        MemoryInput input({}, 2, 48000);
        std::unique_ptr<TACSFileOut> out = w.Make();
        ASSERT_TRUE(Encode(input, *out, "e").empty()) << w.Name;
        const std::string file = Native(Path("e"));
        // opusinfo refuses a stream without packets: ffmpeg reads the Opus file.
        if (&w == &Flac) {
            EXPECT_EQ(run(std::string(w.Check) + " " + quoted(file)), 0);
        }
        EXPECT_EQ(sonbrook::test::probe(file).count("codec_name"), 1u) << w.Name;
        EXPECT_TRUE(decode32(file).empty()) << w.Name;
    }
}

// libopusenc 0.2.1 reads fields it never set when it drains: with a heap of 0xfc bytes, a
// stream drained before any audio never ends and the library aborts. The runs are made in a
// child process whose heap glibc fills so (MALLOC_PERTURB_=3, without the thread cache, which
// hands blocks back unfilled); runs without audio and with a little audio end all the same.
TEST_F(FlacOpusOutTest, OpusEndsCleanlyWhateverTheHeapHeld)
{
    if (!std::getenv("SONBROOK_PERTURBED_HEAP")) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe");
        EXPECT_EQ(run("SONBROOK_PERTURBED_HEAP=1 MALLOC_PERTURB_=3 GLIBC_TUNABLES=glibc.malloc.tcache_count=0 "
                      + quoted(self) + " --gtest_filter=FlacOpusOutTest.OpusEndsCleanlyWhateverTheHeapHeld"),
                  0);
        return;
    }
    for (const int frames : {0, 1, 2000}) {
        MemoryInput input(SampleBytes(Sine(frames, 2, 48000)), 2, 48000);
        TOpusOut out;
        ASSERT_TRUE(Encode(input, out, "p.opus").empty()) << frames;
        EXPECT_EQ(int(decode32(Native(Path("p.opus"))).size()), 2 * frames);
    }
    MemoryInput stopped(SampleBytes(Sine(48000, 2, 48000)), 2, 48000);
    TOpusOut out;
    EventLog log(out);
    out.SetFileName(Path("s.opus"));
    StopDuringRead(out, stopped, 1);
    EXPECT_TRUE(log.Errors.empty());
    EXPECT_EQ(sonbrook::test::probe(Native(Path("s.opus"))).count("codec_name"), 1u);
}

// What a writer cannot take ends the run with an error before any audio, and leaves no file.
TEST_F(FlacOpusOutTest, InputOrSettingsTheWriterCannotTakeAreRefused)
{
    struct Case {
        const Writer& W;
        int Bits;
        std::function<void(TACSFileOut&)> Set;
        const char* Says;
    } cases[] = {
        {Flac, 8, {}, "16- or 24-bit"},
        {Flac, 16, [](TACSFileOut& o) { static_cast<TFlacOut&>(o).CompressionLevel = 9; }, "0 to 8"},
        {Opus, 24, {}, "16-bit"},
        {Opus, 16, [](TACSFileOut& o) { static_cast<TOpusOut&>(o).BitRateKbps = 5; }, "6 to 510"},
    };
    for (const Case& c : cases) {
        MemoryInput input(Bytes(4800 * c.Bits / 8 * 2), 2, 48000, c.Bits);
        std::unique_ptr<TACSFileOut> out = c.W.Make();
        if (c.Set)
            c.Set(*out);
        const std::vector<std::string> errors = Encode(input, *out, "r");
        ASSERT_EQ(errors.size(), 1u) << c.W.Name << " " << c.Bits;
        EXPECT_NE(errors[0].find(c.Says), std::string::npos) << errors[0];
        EXPECT_FALSE(QFileInfo::exists(Path("r"))) << c.W.Name;
        EXPECT_FALSE(input.Reading());
    }
}
