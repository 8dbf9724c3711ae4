// WAV files as conversion sources: every PCM kind that sox and ffmpeg write, to every
// output format and channel count, compared with sox's own decode (and for more than two
// channels with sox's own mix down); codecs that are not read; and sources whose reading
// fails or leaves audio out.
#include "conversion_fixture.h"

#include "audio_decoders.h"
#include "midi_builder.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>

using namespace sonbrook;
using namespace sonbrook::test;

namespace {

std::vector<uint8_t> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs a peer program; fails the test with its error output when it fails.
void run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
}

double rms(const std::vector<int16_t>& samples)
{
    double sum = 0;
    for (int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// A source file: how a peer makes it, and what the reference decode (sox, to 16 bits
// without dither) is compared with.
struct Source {
    const char* name;
    QString tool;
    QStringList arguments; // "IN" stands for the file made
    int channels, rate;
    bool dithered;     // reduced to 16 bits, so within 1 LSB of sox's rounding
    bool bw64 = false; // an RF64 file relabelled BW64 after sox's decode
    // More than two channels: what each input channel gives the left and the right
    // output as ITU-R BS.775 has it (centre and surround at -3 dB, no LFE), before the
    // scaling that keeps the mix from clipping.
    std::vector<double> left = {}, right = {};
};

void PrintTo(const Source& s, std::ostream* os)
{
    *os << s.name;
}

QStringList soxSine(int rate, int channels, const QStringList& encoding, const char* seconds = "0.2")
{
    QStringList a = {"-n", "-r", QString::number(rate), "-c", QString::number(channels)};
    a += encoding;
    a += {"IN", "synth", seconds, "sine", "300-3000", "sine", "500", "gain", "-n", "-2"};
    return a;
}

QStringList ffmpegSine(int rate, int channels, const QStringList& codec)
{
    QStringList a = {"-v",
                     "error",
                     "-y",
                     "-f",
                     "lavfi",
                     "-i",
                     "sine=f=440:d=0.2:sample_rate=" + QString::number(rate),
                     "-ac",
                     QString::number(channels)};
    a += codec;
    a += "IN";
    return a;
}

// Distinct tones on each of `channels` channels, as sox writes them.
QStringList soxTones(int rate, int channels, const QStringList& encoding)
{
    QStringList a = {"-n", "-r", QString::number(rate), "-c", QString::number(channels)};
    a += encoding;
    a += {"IN", "synth", "0.2"};
    for (int c = 0; c < channels; ++c)
        a += {"sine", QString::number(200 + 100 * c)};
    a += {"gain", "-n", "-1"};
    return a;
}

// Distinct tones in ffmpeg's channel layout `layout`.
QStringList ffmpegTones(int rate, int channels, const QString& layout)
{
    QStringList tones;
    for (int c = 0; c < channels; ++c)
        tones += QString("0.9*sin(%1*2*PI*t)").arg(200 + 100 * c);
    return {"-v",
            "error",
            "-y",
            "-f",
            "lavfi",
            "-i",
            "aevalsrc=" + tones.join('|') + ":c=" + layout + ":s=" + QString::number(rate) + ":d=0.2",
            "-c:a",
            "pcm_s16le",
            "IN"};
}

constexpr double h = M_SQRT1_2; // -3 dB

const Source sources[] = {
    {"u8_mono", "sox", soxSine(11025, 1, {"-b", "8"}), 1, 11025, false},
    {"s16_stereo", "sox", soxSine(22050, 2, {"-b", "16"}), 2, 22050, false},
    {"s24_stereo_extensible", "sox", soxSine(48000, 2, {"-b", "24"}), 2, 48000, true},
    {"s32_mono", "sox", soxSine(44100, 1, {"-b", "32"}), 1, 44100, true},
    {"f32_stereo", "sox", soxSine(44100, 2, {"-e", "floating-point", "-b", "32"}), 2, 44100, true},
    {"f64_mono", "sox", soxSine(22050, 1, {"-e", "floating-point", "-b", "64"}), 1, 22050, true},
    {"alaw_mono", "sox", soxSine(8000, 1, {"-e", "a-law"}), 1, 8000, false},
    {"ulaw_stereo", "sox", soxSine(8000, 2, {"-e", "u-law"}), 2, 8000, false},
    {"s24_ffmpeg", "ffmpeg", ffmpegSine(32000, 2, {"-c:a", "pcm_s24le"}), 2, 32000, true},
    {"f32_ffmpeg_mono", "ffmpeg", ffmpegSine(44100, 1, {"-c:a", "pcm_f32le"}), 1, 44100, true},
    {"rf64", "ffmpeg", ffmpegSine(44100, 2, {"-c:a", "pcm_s16le", "-rf64", "always"}), 2, 44100, false},
    {"bw64", "ffmpeg", ffmpegSine(48000, 1, {"-c:a", "pcm_s24le", "-rf64", "always"}), 1, 48000, true, true},
    {"rate_1_hz", "sox", soxSine(1, 1, {"-b", "16"}, "3"), 1, 1, false},
    {"rate_7_hz_24_bit", "sox", soxSine(7, 2, {"-b", "24"}, "3"), 2, 7, true},
    {"rate_384000_hz", "sox", soxSine(384000, 2, {"-b", "16"}, "0.05"), 2, 384000, false},
    // sox gives 3 and 5 channels no channel mask: the first two are the front pair.
    {"three_channels_no_mask", "sox", soxTones(44100, 3, {"-b", "16"}), 3, 44100, true, false, {1, 0, h}, {0, 1, h}},
    {"five_channels_no_mask_24_bit",
     "sox",
     soxTones(32000, 5, {"-b", "24"}),
     5,
     32000,
     true,
     false,
     {1, 0, h, h, h},
     {0, 1, h, h, h}},
    {"quad", "sox", soxTones(44100, 4, {"-b", "16"}), 4, 44100, true, false, {1, 0, h, 0}, {0, 1, 0, h}},
    {"s51_24_bit",
     "sox",
     soxTones(48000, 6, {"-b", "24"}),
     6,
     48000,
     true,
     false,
     {1, 0, h, 0, h, 0},
     {0, 1, h, 0, 0, h}},
    {"s51_side_ffmpeg",
     "ffmpeg",
     ffmpegTones(44100, 6, "5.1(side)"),
     6,
     44100,
     true,
     false,
     {1, 0, h, 0, h, 0},
     {0, 1, h, 0, 0, h}},
    // Resampled for MP3 as well as mixed down.
    {"s71_24_bit_96000_hz",
     "sox",
     soxTones(96000, 8, {"-b", "24"}),
     8,
     96000,
     true,
     false,
     {1, 0, h, 0, h, 0, h, 0},
     {0, 1, h, 0, 0, h, 0, h}},
    // sox writes floating point without WAVE_FORMAT_EXTENSIBLE, so with no channel mask.
    {"six_channels_float_no_mask",
     "sox",
     soxTones(44100, 6, {"-e", "floating-point", "-b", "32"}),
     6,
     44100,
     true,
     false,
     {1, 0, h, h, h, h},
     {0, 1, h, h, h, h}},
};

// sox's remix of `row` (coefficients of the input channels) with `scale` applied.
QString remixSpec(const std::vector<double>& row, double scale)
{
    QStringList parts;
    for (size_t i = 0; i < row.size(); ++i)
        if (row[i] != 0)
            parts += QString("%1v%2").arg(i + 1).arg(row[i] * scale, 0, 'f', 12);
    return parts.join(',');
}

class WavSources : public testing::TestWithParam<Source> {
protected:
    // Makes the source with its peer and sox's 16-bit decode of it.
    void SetUp() override
    {
        const Source& s = GetParam();
        source_ = dir_.file(std::string(s.name) + ".wav");
        QStringList arguments = s.arguments;
        arguments.replaceInStrings("IN", QString::fromStdString(source_));
        run(s.tool, arguments);
        const std::string raw = dir_.file("reference.raw");
        run("sox", {QString::fromStdString(source_), "-D", "-e", "signed", "-b", "16", "-t", "raw",
                    QString::fromStdString(raw)});
        // sox reads RF64 but not BW64, the same layout under another name.
        if (s.bw64) {
            auto bytes = bytesOf(source_);
            std::memcpy(bytes.data(), "BW64", 4);
            writeBytes(source_, bytes);
        }
        reference_ = samplesOf(raw);
        if (s.channels > 2) {
            // Scaled so that no output adds up to more than full scale; stereo by one
            // factor for both sides.
            const auto sum = [](const std::vector<double>& row) {
                return std::accumulate(row.begin(), row.end(), 0.0);
            };
            const double stereoScale = 1 / std::max({sum(s.left), sum(s.right), 1.0});
            std::vector<double> mono(s.left.size());
            for (size_t i = 0; i < mono.size(); ++i)
                mono[i] = (s.left[i] + s.right[i]) / 2;
            const double monoScale = 1 / std::max(sum(mono), 1.0);
            stereoMix_ = soxMix({remixSpec(s.left, stereoScale), remixSpec(s.right, stereoScale)});
            monoMix_ = soxMix({remixSpec(mono, monoScale)});
        }
    }

    // sox's decode of the source to 16 bits, mixed by `remix` specifications.
    std::vector<int16_t> soxMix(const QStringList& outputs)
    {
        const std::string raw = dir_.file("mix.raw");
        run("sox", QStringList{QString::fromStdString(source_), "-D", "-e", "signed", "-b", "16", "-t", "raw",
                               QString::fromStdString(raw), "remix", "-m"}
                       + outputs);
        return samplesOf(raw);
    }

    std::vector<int16_t> samplesOf(const std::string& raw)
    {
        const auto bytes = bytesOf(raw);
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    // The reference as the output's channels hold it: mono made stereo on both sides,
    // stereo made mono as the two channels' mean, rounded toward zero, more channels as
    // sox mixes them.
    std::vector<int16_t> referenceFor(int channels) const
    {
        const int from = GetParam().channels;
        if (from > 2)
            return channels == 2 ? stereoMix_ : monoMix_;
        if (from == channels)
            return reference_;
        std::vector<int16_t> out;
        for (size_t i = 0; i < reference_.size(); i += size_t(from)) {
            if (channels == 2)
                out.insert(out.end(), {reference_[i], reference_[i]});
            else
                out.push_back(int16_t((reference_[i] + reference_[i + 1]) / 2));
        }
        return out;
    }

    ConversionResult convert(OutputFormat format, bool stereo, const std::string& name)
    {
        ConversionOptions options;
        options.format = format;
        options.stereo = stereo;
        Waiter observer;
        return convertFile(options, source_, {dir_.file(name)}, Placing::NeverReplace, observer);
    }

    TempDir dir_;
    std::string source_;
    std::vector<int16_t> reference_;
    std::vector<int16_t> stereoMix_, monoMix_;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(SoxAndFfmpeg, WavSources, testing::ValuesIn(sources),
                         [](const testing::TestParamInfo<Source>& info) { return std::string(info.param.name); });

// A WAV output keeps the rate and holds sox's decode, to the LSB that dither may move
// (and the one that the mean of two dithered channels may add).
TEST_P(WavSources, WavOutputsHoldSoxsDecode)
{
    const Source& s = GetParam();
    for (bool stereo : {true, false}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        const auto result = convert(OutputFormat::Wav, stereo, stereo ? "s.wav" : "m.wav");
        ASSERT_EQ(result.status, ConversionStatus::Converted) << result.error;
        const Decoded out = decodeOutput(result.output);
        ASSERT_EQ(out.Channels, stereo ? 2 : 1);
        EXPECT_EQ(out.Rate, s.rate);
        const std::vector<int16_t> expected = referenceFor(out.Channels);
        ASSERT_EQ(out.Samples.size(), expected.size()) << "the length in frames";
        int worst = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(out.Samples[i] - expected[i]));
        const int tolerance = !s.dithered ? 0 : out.Channels == s.channels ? 1 : 2;
        EXPECT_LE(worst, tolerance) << "the largest difference from sox's decode";
    }
}

// MP3 and Ogg Vorbis outputs take the audio at a rate their encoders take: the decode
// lasts as long as the source and carries its level.
TEST_P(WavSources, Mp3AndOggOutputsLastAsLongAndCarryTheLevel)
{
    const Source& s = GetParam();
    const double seconds = double(reference_.size() / size_t(s.channels)) / s.rate;
    for (OutputFormat format : {OutputFormat::Mp3, OutputFormat::Ogg}) {
        for (bool stereo : {true, false}) {
            const std::string name = std::string(stereo ? "s" : "m") + extensionOf(format);
            SCOPED_TRACE(name);
            const auto result = convert(format, stereo, name);
            ASSERT_EQ(result.status, ConversionStatus::Converted) << result.error;
            const Decoded out = decodeOutput(result.output);
            ASSERT_GT(out.Rate, 0);
            EXPECT_EQ(out.Channels, stereo ? 2 : 1);
            EXPECT_NEAR(double(out.Frames()) / double(out.Rate), seconds, 0.01 * seconds + 2.0 / out.Rate);
            // The frequencies of a 1 Hz or 7 Hz file are far below what lossy coders keep.
            if (s.rate >= 8000) {
                EXPECT_NEAR(rms(out.Samples), rms(referenceFor(out.Channels)), 0.2 * rms(reference_));
            }
        }
    }
}

namespace {

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16
           | uint32_t(bytes[at + 3]) << 24;
}

void putLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Where chunk `id` begins in a WAV file.
size_t chunkAt(const std::vector<uint8_t>& bytes, const char* id)
{
    return size_t(std::search(bytes.begin() + 12, bytes.end(), id, id + 4) - bytes.begin());
}

// A chunk `id` of `size` bytes put in before "data".
auto chunkBeforeData(const char* id, uint32_t size)
{
    return [=](std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> chunk(8 + size, uint8_t('x'));
        std::memcpy(chunk.data(), id, 4);
        putLe32(chunk, 4, size);
        bytes.insert(bytes.begin() + int64_t(chunkAt(bytes, "data")), chunk.begin(), chunk.end());
        putLe32(bytes, 4, uint32_t(bytes.size() - 8));
    };
}

// The "fact" chunk renamed, so that readers pass it over, and the data (the file's
// last chunk) cut by `cut` bytes, so that it ends inside its last block.
auto withoutFact(uint32_t cut)
{
    return [=](std::vector<uint8_t>& bytes) {
        std::memcpy(&bytes[chunkAt(bytes, "fact")], "xact", 4);
        const size_t data = chunkAt(bytes, "data");
        putLe32(bytes, data + 4, le32(bytes, data + 4) - cut);
        bytes.resize(bytes.size() - cut);
        putLe32(bytes, 4, uint32_t(bytes.size() - 8));
    };
}

// A file that sox writes, then reshaped; it converts to the peer's decode of it.
struct Reshaped {
    const char* name;
    int channels;
    QStringList sox; // "IN" stands for the file made
    std::function<void(std::vector<uint8_t>&)> reshape;
    QString peer;  // whose decode is the reference: sox, or ffmpeg where sox rounds otherwise
    int tolerance; // 1 where the source is deeper than 16 bits
};

void PrintTo(const Reshaped& r, std::ostream* os)
{
    *os << r.name;
}

QStringList soxFile(int channels, const QStringList& encoding)
{
    return soxSine(22050, channels, encoding, "0.3");
}

const Reshaped reshaped[] = {
    // "data" beyond the first 8192 bytes of the file.
    {"pcm_after_a_20_kb_list", 2, soxFile(2, {"-b", "16"}), chunkBeforeData("LIST", 20000), "sox", 0},
    {"pcm24_after_a_1_mb_junk", 1, soxFile(1, {"-b", "24"}), chunkBeforeData("junk", 1 << 20), "sox", 1},
    {"ima_mono_without_fact", 1, soxFile(1, {"-e", "ima-adpcm"}), withoutFact(0), "sox", 0},
    {"ima_mono_without_fact_cut", 1, soxFile(1, {"-e", "ima-adpcm"}), withoutFact(100), "sox", 0},
    {"ima_stereo_without_fact_cut", 2, soxFile(2, {"-e", "ima-adpcm"}), withoutFact(203), "sox", 0},
    // sox's Microsoft ADPCM prediction rounds otherwise; ffmpeg's is the standard rule.
    {"ms_mono_without_fact_cut", 1, soxFile(1, {"-e", "ms-adpcm"}), withoutFact(101), "ffmpeg", 0},
    {"ms_stereo_without_fact_cut", 2, soxFile(2, {"-e", "ms-adpcm"}), withoutFact(150), "ffmpeg", 0},
};

class ReshapedSources : public testing::TestWithParam<Reshaped> {};

} // namespace

INSTANTIATE_TEST_SUITE_P(Sox, ReshapedSources, testing::ValuesIn(reshaped),
                         [](const testing::TestParamInfo<Reshaped>& info) { return std::string(info.param.name); });

TEST_P(ReshapedSources, ConvertToThePeersDecode)
{
    const Reshaped& r = GetParam();
    TempDir dir;
    const std::string source = dir.file("source.wav");
    QStringList arguments = r.sox;
    arguments.replaceInStrings("IN", QString::fromStdString(source));
    run("sox", arguments);
    std::vector<uint8_t> bytes = bytesOf(source);
    r.reshape(bytes);
    writeBytes(source, bytes);
    const QString in = QString::fromStdString(source), raw = QString::fromStdString(dir.file("peer.raw"));
    if (r.peer == "sox")
        run("sox", {in, "-D", "-e", "signed", "-b", "16", "-t", "raw", raw});
    else
        run("ffmpeg", {"-v", "error", "-i", in, "-f", "s16le", raw});
    const std::vector<uint8_t> peerBytes = bytesOf(raw.toStdString());
    std::vector<int16_t> peer(peerBytes.size() / 2);
    std::memcpy(peer.data(), peerBytes.data(), peer.size() * 2);

    ConversionOptions options;
    options.format = OutputFormat::Wav;
    options.stereo = r.channels == 2;
    Waiter observer;
    const auto result = convertFile(options, source, {dir.file("out.wav")}, Placing::NeverReplace, observer);
    ASSERT_EQ(result.status, ConversionStatus::Converted) << result.error;
    const Decoded out = decodeOutput(result.output);
    ASSERT_EQ(out.Samples.size(), peer.size()) << "the length in frames";
    int worst = 0;
    for (size_t i = 0; i < peer.size(); ++i)
        worst = std::max(worst, std::abs(out.Samples[i] - peer[i]));
    EXPECT_LE(worst, r.tolerance);
    EXPECT_GT(rms(out.Samples), 3000.0) << "real audio, not silence";
}

TEST(WavSourceErrors, ACodecThatIsNotReadIsNamed)
{
    TempDir dir;
    const std::string gsm = dir.file("gsm.wav");
    run("sox", {"-n", "-r", "8000", "-c", "1", "-e", "gsm-full-rate", QString::fromStdString(gsm), "synth", "0.2",
                "sine", "440"});
    Waiter observer;
    const auto result = convertFile({}, gsm, {dir.file("out.wav")}, Placing::NeverReplace, observer);
    EXPECT_EQ(result.status, ConversionStatus::CannotOpen);
    EXPECT_EQ(result.error,
              "not a readable WAV file: The WAV file holds GSM 6.10 audio, which this program does not read");
}

// A block that cannot be decoded is an error of the source, not of the output.
TEST(WavSourceErrors, AMalformedAdpcmBlockIsAReadingError)
{
    TempDir dir;
    std::vector<uint8_t> file = bytesOf(PIPELINE_TEST_DATA "/ima_sox_mono.wav");
    const auto data = std::search(file.begin(), file.end(), std::begin("data"), std::end("data") - 1) - file.begin();
    file[size_t(data) + 8 + 256 + 2] = 89; // the step index of the second block, beyond the table
    writeBytes(dir.file("bad.wav"), file);
    Waiter observer;
    for (OutputFormat format : {OutputFormat::Wav, OutputFormat::Mp3}) {
        ConversionOptions options;
        options.format = format;
        const auto result =
            convertFile(options, dir.file("bad.wav"), {dir.file("out")}, Placing::NeverReplace, observer);
        EXPECT_EQ(result.status, ConversionStatus::CannotOpen);
        EXPECT_EQ(result.error, "The file holds a malformed IMA ADPCM block");
    }
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"bad.wav"}) << "no output is left";
}

// Audio lost to damage inside MPEG data is said with the file that holds the rest.
TEST(WavSourceErrors, WhatTheReaderLeavesOutComesWithTheResult)
{
    TempDir dir;
    std::vector<uint8_t> file = bytesOf(PIPELINE_TEST_DATA "/mp3_ffmpeg_mono_3s.wav");
    const auto data = std::search(file.begin(), file.end(), std::begin("data"), std::end("data") - 1) - file.begin();
    std::fill_n(file.begin() + data + 8 + 4000, 4000, uint8_t(0));
    writeBytes(dir.file("damaged.wav"), file);
    Waiter observer;
    const auto result =
        convertFile({}, dir.file("damaged.wav"), {dir.file("out.wav")}, Placing::NeverReplace, observer);
    ASSERT_EQ(result.status, ConversionStatus::Converted) << result.error;
    EXPECT_EQ(result.warnings, std::vector<std::string>{"The MPEG Layer-3 data gives 2.01 s of the 3.00 s of audio the "
                                                        "file announces; the rest is damaged or missing"});
    EXPECT_EQ(decodeOutput(result.output).Frames(), 45504 - 1105);
}

// A WAV file is known by its header, whatever its name: RF64 and BW64 as well as RIFF.
TEST(WavSourceNames, AWaveFileNotNamedWavIsReadAsWave)
{
    TempDir dir;
    for (const char* form : {"RIFF", "RF64", "BW64"}) {
        SCOPED_TRACE(form);
        const std::string source = dir.file(std::string("take_") + form + ".audio");
        run("ffmpeg",
            {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-c:a", "pcm_s16le", "-f",
             "wav", "-rf64", std::strcmp(form, "RIFF") ? "always" : "never", QString::fromStdString(source)});
        if (std::strcmp(form, "BW64") == 0) {
            auto bytes = bytesOf(source);
            std::memcpy(bytes.data(), "BW64", 4);
            writeBytes(source, bytes);
        }
        ASSERT_TRUE(isWaveFile(source));
        Waiter observer;
        const auto result =
            convertFile({}, source, {dir.file(std::string("out_") + form + ".wav")}, Placing::NeverReplace, observer);
        ASSERT_EQ(result.status, ConversionStatus::Converted) << result.error;
        EXPECT_EQ(decodeOutput(result.output).Samples.size(), size_t(2 * 22050)) << "0.5 s in stereo at 44100 Hz";
    }
}
