// The loudness stage: unchanged audio without a gain, and with one a limiter that keeps the
// true peaks, between the samples too, under its ceiling, as ffmpeg's EBU R128 meter reads them.
#include "pipeline/loudness_converter.h"
#include "pipeline/loudness_forecast.h"
#include "pipeline/loudness_meter.h"
#include "pipeline/pipeline_exception.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <ebur128.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace {

Bytes ReadAll(TACSInput& Input)
{
    Bytes out;
    Input.BeginReading();
    uint8_t block[3000]; // an odd size: frames split between reads
    while (const int32_t n = Input.ReadAudio(block, sizeof block))
        out.insert(out.end(), block, block + n);
    Input.EndReading();
    return out;
}

// A 997 Hz sine of `Amplitude` on both channels.
std::vector<int16_t> Tone(int Frames, double Amplitude)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < Frames; ++i) {
        const auto v = int16_t(std::lround(Amplitude * 32767 * std::sin(2 * std::numbers::pi * 997 * i / 44100)));
        samples.insert(samples.end(), {v, v});
    }
    return samples;
}

// A sine at a quarter of the rate, its samples at 45 degrees from its crests: they reach
// `Amplitude` / sqrt(2) only, the signal between them `Amplitude`.
std::vector<int16_t> QuarterRateSine(int Frames, double Amplitude)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < Frames; ++i) {
        const double v = Amplitude * std::sin(std::numbers::pi / 2 * i + std::numbers::pi / 4);
        samples.push_back(int16_t(std::lround(v * 32767)));
        samples.push_back(int16_t(std::lround(v * 32767)));
    }
    return samples;
}

// ffmpeg's reading of a WAV file: its integrated loudness and its true peak in dBTP.
std::pair<double, double> FfmpegLoudness(const QString& Path)
{
    const std::string command = "ffmpeg -hide_banner -nostats -i '" + Path.toStdString()
                                + "' -af ebur128=peak=true -f null - 2>&1 | grep -E '^ +(I|Peak):'";
    FILE* pipe = popen(command.c_str(), "r");
    char line[256];
    double lufs = NAN, peak = NAN;
    while (fgets(line, sizeof line, pipe)) {
        std::sscanf(line, " I: %lf", &lufs);
        std::sscanf(line, " Peak: %lf", &peak);
    }
    pclose(pipe);
    return {lufs, peak};
}

} // namespace

TEST(LoudnessConverter, WithoutAGainHandsTheSamplesOnUnchangedAndMeasuresThem)
{
    const std::vector<int16_t> sine = Tone(44100 * 3, 0.5);
    MemoryInput input(SampleBytes(sine));
    TLoudnessConverter loudness;
    loudness.AssignInput(&input);
    EXPECT_EQ(ReadAll(loudness), SampleBytes(sine));
    ASSERT_NE(loudness.Measured(), nullptr);
    // A 997 Hz sine at full scale in one channel reads -3.01 LUFS; at half of it in both, -6.02.
    ASSERT_TRUE(loudness.Measured()->Integrated());
    EXPECT_NEAR(*loudness.Measured()->Integrated(), -6.02, 0.1);
    EXPECT_NEAR(loudness.Measured()->SamplePeak(), 0.5, 0.001);
}

TEST(LoudnessConverter, AGainKeepsTheLengthAndTheTruePeaksUnderTheCeiling)
{
    // Samples at -9 dBFS whose signal reaches -6 dBFS between them; +9 dB brings the samples
    // to full scale and the signal 3 dB over it: only a true-peak limiter sees that.
    constexpr int kFrames = 44100 * 2;
    for (const int channels : {2, 1}) {
        std::vector<int16_t> samples = QuarterRateSine(kFrames, 0.5);
        if (channels == 1)
            for (size_t i = 0; i < samples.size() / 2; ++i)
                samples[i] = samples[2 * i];
        samples.resize(size_t(kFrames * channels));
        MemoryInput input(SampleBytes(samples), channels);
        TLoudnessConverter loudness;
        loudness.SetGainDb(9);
        loudness.AssignInput(&input);
        const Bytes out = ReadAll(loudness);
        EXPECT_EQ(out.size(), SampleBytes(samples).size()) << channels;
        QTemporaryDir dir;
        const QString wav = dir.filePath("limited.wav");
        WriteBytes(wav, PcmWav(uint16_t(channels), 44100, 16, out));
        const auto [lufs, truePeak] = FfmpegLoudness(wav);
        EXPECT_LT(truePeak, -1.0) << channels;
        EXPECT_GT(truePeak, -3.0) << channels << ": the limiter takes no more than it must";
    }
}

// The forecast of the limiter, from one pass over the audio, against what the loudness stage
// then takes: a steady tone under bursts whose peaks the gain sends over the ceiling.
TEST(LoudnessForecast, ForeseesWhatTheLimiterTakesFromTheLoudness)
{
    constexpr int kRate = 44100, kFrames = kRate * 10;
    std::vector<int16_t> samples;
    for (int i = 0; i < kFrames; ++i) {
        const bool burst = i % (kRate / 2) < kRate / 50; // 20 ms twice a second
        const double v = 0.1 * std::sin(2 * std::numbers::pi * 220 * i / kRate)
                         + (burst ? 0.6 * std::sin(2 * std::numbers::pi * 3000 * i / kRate) : 0);
        samples.insert(samples.end(), 2, int16_t(std::lround(v * 32767)));
    }
    LoudnessForecast forecast(2, kRate, 16, false);
    forecast.Add(samples.data(), kFrames);
    LoudnessMeter before(2, kRate);
    before.Add(samples.data(), kFrames);
    const double lufs = *before.Integrated();
    for (const double gain : {3.0, 6.0, 12.0}) {
        MemoryInput input(SampleBytes(samples));
        TLoudnessConverter loudness;
        loudness.SetGainDb(gain);
        loudness.SetCeilingDb(-2);
        loudness.AssignInput(&input);
        ReadAll(loudness);
        const double lost = lufs + gain - *loudness.Measured()->Integrated();
        EXPECT_NEAR(forecast.LossDb(gain, -2), lost, 0.1 + 0.1 * lost) << gain;
    }
    EXPECT_EQ(forecast.LossDb(0.5, -2), 0.0) << "peaks of 0.7 * 1.06 stay under the ceiling";
    EXPECT_GT(forecast.LossDb(12.0, -2), forecast.LossDb(6.0, -2));
}

// Stretches of tones and noise at levels that the gates keep or drop: loud, silent, quiet,
// under the relative gate, under the absolute one; the right channel differs from the left.
// Interleaved `channels`, full scale 1.0.
std::vector<double> GatedSong(int Rate, int Channels)
{
    struct Stretch {
        double seconds, db, hz; // hz 0: noise
    };
    const Stretch stretches[] = {{4, -12, 1000}, {3, -200, 0}, {4, -30, 60},     {4, -55, 5000},
                                 {2, -85, 440},  {3, -20, 0},  {1.35, -6, 12000}};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::vector<double> out;
    for (const Stretch& stretch : stretches) {
        const double amplitude = std::pow(10.0, stretch.db / 20);
        for (int i = 0; i < int(stretch.seconds * Rate); ++i)
            for (int c = 0; c < Channels; ++c) {
                const double hz = stretch.hz * (c == 0 ? 1 : 1.5);
                const double v = hz > 0 ? std::sin(2 * std::numbers::pi * hz * i / Rate) : noise(random);
                out.push_back(amplitude * (c == 0 ? v : 0.5 * v));
            }
    }
    return out;
}

std::vector<uint8_t> Packed(const std::vector<double>& Samples, int Bits)
{
    const double scale = Bits == 16 ? 32767 : 8388607;
    std::vector<uint8_t> bytes;
    for (const double v : Samples) {
        const auto value = int32_t(std::lround(v * scale));
        for (int b = 0; b < Bits / 8; ++b)
            bytes.push_back(uint8_t(value >> (8 * b)));
    }
    return bytes;
}

// libebur128's reading of interleaved samples of `Bits` (stereo read as its mono mix with
// `AsMono`): the reference the meter and the forecast are held to.
std::optional<double> Libebur128Lufs(const std::vector<uint8_t>& Bytes, int Channels, int Rate, int Bits, bool AsMono)
{
    std::vector<double> samples;
    for (size_t at = 0; at + size_t(Bits / 8) <= Bytes.size(); at += size_t(Bits / 8)) {
        int32_t value = 0;
        for (int b = Bits / 8 - 1; b >= 0; --b)
            value = value << 8 | Bytes[at + size_t(b)];
        value = value << (32 - Bits) >> (32 - Bits);
        samples.push_back(value / (Bits == 16 ? 32768.0 : 8388608.0));
    }
    const int measured = AsMono ? 1 : Channels;
    if (AsMono)
        for (size_t i = 0; i < samples.size() / 2; ++i)
            samples[i] = (samples[2 * i] + samples[2 * i + 1]) / 2;
    samples.resize(samples.size() / size_t(Channels) * size_t(measured));
    ebur128_state* state = ebur128_init(unsigned(measured), unsigned(Rate), EBUR128_MODE_I);
    ebur128_add_frames_double(state, samples.data(), samples.size() / size_t(measured));
    double lufs = 0;
    const bool read = ebur128_loudness_global(state, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs);
    ebur128_destroy(&state);
    return read ? std::optional(lufs) : std::nullopt;
}

// The meter (the ReplayGain tags, the check of a target) and the forecast (the gain of a
// target) must read what libebur128 reads from the same audio, fed in uneven pieces.
TEST(LoudnessMeter, ReadsTheLoudnessAndPeakAsLibebur128Does)
{
    struct Case {
        int channels, rate, bits;
        bool asMono;
    };
    for (const Case c : {Case{2, 44100, 16, false}, Case{2, 44100, 16, true}, Case{1, 48000, 16, false},
                         Case{2, 48000, 24, false}, Case{2, 22050, 16, false}, Case{1, 96000, 24, false}}) {
        const std::vector<double> song = GatedSong(c.rate, c.channels);
        const std::vector<uint8_t> bytes = Packed(song, c.bits);
        const size_t frameBytes = size_t(c.channels * c.bits / 8), frames = bytes.size() / frameBytes;
        LoudnessForecast forecast(c.channels, c.rate, c.bits, c.asMono);
        LoudnessMeter meter(c.channels, c.rate, c.bits, c.asMono);
        for (size_t at = 0, piece = 1000; at < frames; at += piece, piece = piece * 7 % 9001 + 1) {
            const size_t n = std::min(piece, frames - at);
            forecast.Add(bytes.data() + at * frameBytes, n);
            meter.Add(bytes.data() + at * frameBytes, n);
        }
        const std::optional<double> expected = Libebur128Lufs(bytes, c.channels, c.rate, c.bits, c.asMono);
        const std::string name = std::to_string(c.channels) + " channels, " + std::to_string(c.rate) + " Hz, "
                                 + std::to_string(c.bits) + " bits" + (c.asMono ? ", as mono" : "");
        ASSERT_TRUE(expected && meter.Integrated() && forecast.IntegratedLufs()) << name;
        EXPECT_NEAR(*meter.Integrated(), *expected, 0.005) << name;
        EXPECT_NEAR(*forecast.IntegratedLufs(), *expected, 0.005) << name;
        EXPECT_NEAR(meter.SamplePeak(), std::pow(10.0, -6.0 / 20), 0.0002) << name << ": the loudest stretch";
    }
}

TEST(LoudnessMeter, HasNoLoudnessForAudioTooShortOrTooQuiet)
{
    const std::vector<int16_t> quiet = Tone(44100 * 2, 0.0002); // -74 dBFS
    const std::vector<int16_t> brief = Tone(44100 * 3 / 10, 0.5);
    for (const auto* samples : {&quiet, &brief}) {
        LoudnessForecast forecast(2, 44100, 16, false);
        forecast.Add(samples->data(), samples->size() / 2);
        LoudnessMeter meter(2, 44100);
        meter.Add(samples->data(), samples->size() / 2);
        EXPECT_FALSE(forecast.IntegratedLufs());
        EXPECT_FALSE(meter.Integrated());
        EXPECT_FALSE(Libebur128Lufs(SampleBytes(*samples), 2, 44100, 16, false)) << "libebur128 agrees";
    }
}

// A ceiling over full scale lets samples past it: they are clipped to the highest sample of the
// depth, never wrapped round to the lowest.
TEST(LoudnessConverter, SamplesOverFullScaleAreClippedAndKeepTheirSign)
{
    for (const int bits : {16, 24}) {
        const std::vector<double> level(size_t(2 * 44100), 0.5); // half a second of a steady level
        MemoryInput input(Packed(level, bits), 2, 44100, bits);
        TLoudnessConverter loudness;
        loudness.SetGainDb(12);
        loudness.SetCeilingDb(1);
        loudness.AssignInput(&input);
        const Bytes out = ReadAll(loudness);
        const int bytes = bits / 8;
        int32_t lowest = INT32_MAX, highest = INT32_MIN;
        for (size_t at = size_t(2 * 44100 / 4) * size_t(bytes); at + size_t(bytes) <= out.size(); at += size_t(bytes)) {
            int32_t value = 0;
            for (int b = bytes - 1; b >= 0; --b)
                value = value << 8 | out[at + size_t(b)];
            value = value << (32 - bits) >> (32 - bits);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        EXPECT_GT(lowest, 0) << bits;
        EXPECT_EQ(highest, (1 << (bits - 1)) - 1) << bits;
    }
}

// With a gain, the stage works ahead of its reader on a thread of its own. What it read before
// an error of its input is handed out first, in order, then the error is raised to the reader.
TEST(LoudnessConverter, AGainHandsOutWhatCameBeforeAReadErrorThenRaisesIt)
{
    const std::vector<int16_t> tone = Tone(44100, 0.25);
    MemoryInput input(SampleBytes(tone));
    input.MaxPerRead = 4096; // four reads to a block of 4096 frames
    input.FailAtRead = 10;   // in the third block
    TLoudnessConverter loudness;
    loudness.SetGainDb(6);
    loudness.AssignInput(&input);
    loudness.BeginReading();
    Bytes out;
    uint8_t block[1000];
    EXPECT_THROW(
        {
            while (const int32_t n = loudness.ReadAudio(block, sizeof block))
                out.insert(out.end(), block, block + n);
        },
        EACSException);
    loudness.EndReading();
    // Two blocks, less what the true-peak detector and the limiter hold back.
    EXPECT_EQ(out.size(), size_t(2 * 4096 - 70) * 4);
    // The same as a reading that does not fail, as far as it went.
    MemoryInput whole(SampleBytes(tone));
    TLoudnessConverter again;
    again.SetGainDb(6);
    again.AssignInput(&whole);
    const Bytes expected = ReadAll(again);
    ASSERT_GE(expected.size(), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin()));
}

// A writer stopped while the stage's thread is inside a read of the input: the run ends, the
// input's read cycle is closed, and the next run with another gain reads the whole input.
TEST(LoudnessConverter, AStopDuringAReadAheadEndsTheRunAndTheNextRunReadsEverything)
{
    const std::vector<int16_t> tone = Tone(44100 * 2, 0.25);
    MemoryInput input(SampleBytes(tone));
    input.MaxPerRead = 4096;
    TLoudnessConverter loudness;
    loudness.SetGainDb(6);
    loudness.AssignInput(&input);
    CollectingOutput output;
    output.AssignInput(&loudness);
    Gate gate;
    input.OnRead = [&] {
        if (input.Reads == 12)
            gate.Wait();
    };
    output.Start();
    gate.AwaitArrival();
    output.RequestStop();
    gate.Open();
    WaitForIdle(output);
    input.OnRead = nullptr;
    EXPECT_EQ(input.Begins, input.Ends);
    EXPECT_LT(output.Collected.size(), SampleBytes(tone).size());

    loudness.SetGainDb(3);
    output.Collected.clear();
    RunToEnd(output);
    EXPECT_EQ(output.Collected.size(), SampleBytes(tone).size());
    EXPECT_EQ(input.Begins, input.Ends);
}

// A stage dropped in the middle of a read cycle, its thread waiting for room ahead of a reader
// that stopped reading: it goes without hanging.
TEST(LoudnessConverter, ADroppedStageStopsItsThreadMidCycle)
{
    const std::vector<int16_t> tone = Tone(44100 * 5, 0.25);
    MemoryInput input(SampleBytes(tone));
    {
        TLoudnessConverter loudness;
        loudness.SetGainDb(6);
        loudness.AssignInput(&input);
        loudness.BeginReading();
        uint8_t block[100];
        EXPECT_GT(loudness.ReadAudio(block, sizeof block), 0);
    }
    EXPECT_LT(input.BytesDelivered(), int32_t(SampleBytes(tone).size())) << "it reads a few blocks ahead only";
}
