// The loudness stage: unchanged audio without a gain, and with one a limiter that keeps the
// true peaks, between the samples too, under its ceiling, as ffmpeg's EBU R128 meter reads them.
#include "pipeline/limiter_forecast.h"
#include "pipeline/loudness_converter.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <numbers>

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
TEST(LimiterForecast, ForeseesWhatTheLimiterTakesFromTheLoudness)
{
    constexpr int kRate = 44100, kFrames = kRate * 10;
    std::vector<int16_t> samples;
    for (int i = 0; i < kFrames; ++i) {
        const bool burst = i % (kRate / 2) < kRate / 50; // 20 ms twice a second
        const double v = 0.1 * std::sin(2 * std::numbers::pi * 220 * i / kRate)
                         + (burst ? 0.6 * std::sin(2 * std::numbers::pi * 3000 * i / kRate) : 0);
        samples.insert(samples.end(), 2, int16_t(std::lround(v * 32767)));
    }
    LimiterForecast forecast(2, kRate, 16, false);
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
