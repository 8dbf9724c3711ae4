// A long song split in time and rendered on two synthesisers sounds like the same song
// rendered on one: same loudness over time, same peak, same length, no click at the seams.
#include "conversion_fixture.h"
#include "convert/core/engine_input.h"

#include "engine/render.h"

#include "midi_builder.h"
#include "tuning_messages.h"
#include "wait_until.h"
#include "wav_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <thread>

using namespace sonbrook;
using namespace sonbrook::test;

namespace {

constexpr uint32_t kRate = 44100;
// 100 seconds: a piano line throughout, a string pad held from 82 s to 95 s, a sustain pedal
// down from 84 s to 93 s over notes released early, full reverb, and a loud last chord whose
// reverb rings on after its release at 99 s.
std::string heldAcrossABoundary(const std::string& path)
{
    MidiBuilder b(1, 480);
    MidiTrack& t = b.track();
    for (int chan = 0; chan < 3; ++chan)
        t.at(0).control(chan, 91, 127);
    t.at(0).program(1, 48).program(2, 0);
    for (double s = 0; s < 97; s += 0.5)
        t.at(ticksAt(s)).note(0, 60 + int(s * 2) % 12, 70, ticksAt(0.3));
    t.at(ticksAt(82)).note(1, 55, 100, ticksAt(13));
    t.at(ticksAt(84)).control(2, 64, 127).at(ticksAt(93)).control(2, 64, 0);
    for (double s = 84; s < 88; s += 1)
        t.at(ticksAt(s)).note(2, 67 + int(s) % 5, 90, ticksAt(0.2));
    for (int key : {48, 55, 64, 72})
        t.at(ticksAt(98)).note(0, key, 127, ticksAt(1));
    return b.save(path);
}

// Everything `input` gives; `afterFirstRead` runs once the first audio has come.
std::vector<int16_t> readAll(TACSInput& input, const std::function<void()>& afterFirstRead = {})
{
    std::vector<int16_t> samples;
    std::vector<int16_t> buffer(8192);
    input.BeginReading();
    for (int32_t got; (got = input.ReadAudio(buffer.data(), int32_t(buffer.size() * 2))) > 0;) {
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + got / 2);
        if (afterFirstRead && samples.size() == size_t(got / 2))
            afterFirstRead();
    }
    input.EndReading();
    return samples;
}

// The sizes of the files this process has open in `folder` whose names are already gone.
std::vector<off_t> openUnnamedFilesIn(const std::string& folder)
{
    std::vector<off_t> sizes;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        struct stat file {};
        if (!error && target.starts_with(folder + "/") && target.ends_with(" (deleted)")
            && ::stat(fd.path().c_str(), &file) == 0)
            sizes.push_back(file.st_size);
    }
    return sizes;
}

// RMS of each 50 ms of both channels.
std::vector<double> envelope(const std::vector<int16_t>& samples)
{
    const size_t window = 2 * kRate / 20;
    std::vector<double> rms;
    for (size_t i = 0; i + window <= samples.size(); i += window) {
        double sum = 0;
        for (size_t j = i; j < i + window; ++j)
            sum += double(samples[j]) * samples[j];
        rms.push_back(std::sqrt(sum / window));
    }
    return rms;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i)
        ma += a[i] / n, mb += b[i] / n;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

double peakOf(const std::vector<int16_t>& samples)
{
    int peak = 1;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// The largest step between neighbouring samples of one channel in [from, to) frames.
int largestStep(const std::vector<int16_t>& samples, int channel, size_t from, size_t to)
{
    int step = 0;
    for (size_t f = std::max<size_t>(from, 1); f < to && 2 * f + 1 < samples.size(); ++f)
        step = std::max(step, std::abs(samples[2 * f + channel] - samples[2 * (f - 1) + channel]));
    return step;
}

// What the split rendering must keep of the single one; empty when it does.
std::string differences(const std::vector<int16_t>& single, const std::vector<int16_t>& split,
                        const std::vector<RenderPart>& parts)
{
    std::string found;
    if (split.size() != single.size())
        found += "length " + std::to_string(split.size()) + " against " + std::to_string(single.size()) + "; ";
    const double r = correlation(envelope(single), envelope(split));
    if (!(r >= 0.999))
        found += "envelope correlation " + std::to_string(r) + "; ";
    const double db = 20 * std::log10(peakOf(split) / peakOf(single));
    if (std::fabs(db) > 0.5)
        found += "peak off by " + std::to_string(db) + " dB; ";
    const size_t around = kRate / 10, seam = 2;
    for (size_t k = 1; k < parts.size(); ++k) {
        const size_t b = parts[k].from;
        for (int channel = 0; channel < 2; ++channel) {
            const int atSeam = largestStep(split, channel, b - seam, b + seam + 1);
            const int nearby = std::max(largestStep(split, channel, b - around, b - seam),
                                        largestStep(split, channel, b + seam + 1, b + around));
            if (atSeam > 2 * nearby)
                found += "click at frame " + std::to_string(b) + ": step " + std::to_string(atSeam) + " against "
                         + std::to_string(nearby) + "; ";
        }
    }
    return found;
}

class SplitRenderTest : public SmallFontTest {
protected:
    void SetUp() override
    {
        SmallFontTest::SetUp();
        midi_ = heldAcrossABoundary(dir_.file("held.mid"));
    }

    // `renderedAgain`: how many parts the input rendered again because a seam did not match.
    std::vector<int16_t> render(const std::vector<RenderPart>& parts, const std::function<void()>& afterFirstRead = {},
                                int* renderedAgain = nullptr, int workers = 2)
    {
        VolumeLevels levels, partLevels[2];
        RenderObserver observer;
        const HSTREAM stream = openRenderStream(midi_, kRate, rendering_, 100, false, levels, observer);
        EXPECT_NE(stream, 0u);
        std::vector<int16_t> samples;
        {
            TEngineIn input(stream, parts, workers,
                            [&](int worker) { return openPartStream(midi_, kRate, rendering_, partLevels[worker]); });
            samples = readAll(input, afterFirstRead);
            if (renderedAgain)
                *renderedAgain = input.PartsRenderedAgain();
        }
        BASS_StreamFree(stream);
        return samples;
    }

    TempDir dir_;
    std::string midi_;
    BASS_MIDI_RENDER rendering_;
};

TEST_F(SplitRenderTest, PartsSoundLikeTheWholeSongAndNeedTheirPreRoll)
{
    // A boundary at 88 s, where the pad, the pedal and its notes sound, with the pre-roll from
    // 80 s, where the effects are in step with a rendering from the start.
    const std::vector<RenderPart> parts{{0, 0, 88 * kRate}, {80 * kRate, 88 * kRate, 0}};

    const std::vector<int16_t> single = render({RenderPart{}});
    ASSERT_GT(single.size(), size_t(2 * 99.5 * kRate)); // the last chord's reverb rings on after its release
    int renderedAgain = -1;
    EXPECT_EQ(differences(single, render(parts, {}, &renderedAgain), parts), "");
    EXPECT_EQ(renderedAgain, 0); // both synthesisers agree where the parts meet

    // A plan that misses what sounds at its seams: without pre-rolls, the pad and the held
    // notes would be missing after 88 s. The seam check finds it, and the part is rendered
    // again from where the one before starts.
    std::vector<RenderPart> noPreRoll = parts;
    for (RenderPart& part : noPreRoll)
        part.preRoll = part.from;
    EXPECT_EQ(differences(single, render(noPreRoll, {}, &renderedAgain), noPreRoll), "");
    EXPECT_EQ(renderedAgain, 1);
}

// Three parts that all start late: the middle one is rendered again, which changes its seam
// with the last, which then is rendered again too; the song still comes out whole.
TEST_F(SplitRenderTest, ASeamFoundWrongAgainAfterARenderingAgainIsCheckedAgain)
{
    const std::vector<RenderPart> parts{
        {0, 0, 84 * kRate}, {84 * kRate, 84 * kRate, 90 * kRate}, {90 * kRate, 90 * kRate, 0}};
    int renderedAgain = -1;
    EXPECT_EQ(differences(render({RenderPart{}}), render(parts, {}, &renderedAgain), parts), "");
    EXPECT_EQ(renderedAgain, 2);
}

// Which renderer takes which part depends on timing, so each part must sound the same on any
// of them, whatever it rendered before: else a conversion gives another file each time. The
// first 330 s of a real song (cut by mido) in the plan's parts: on one renderer they come one
// after the other; on two, each renderer takes some of them.
TEST_F(SplitRenderTest, APartSoundsTheSameWhicheverRendererTakesIt)
{
    const QString song = QStringLiteral("/usr/share/planetblupi/music/music003.mid");
    if (!QFile::exists(song))
        GTEST_SKIP() << "planetblupi-music-midi is not installed";
    midi_ = dir_.file("excerpt.mid");
    ASSERT_EQ(QProcess::execute("/usr/bin/python3", {TESTS_DIR "/cli/song_tools.py", "excerpt", song, "330",
                                                     QString::fromStdString(midi_)}),
              0);
    const std::vector<RenderPart> parts = planRenderParts(midi_, kRate, 2, 1000);
    ASSERT_GE(parts.size(), 3u);
    const std::vector<int16_t> alone = render(parts, {}, nullptr, 1);
    ASSERT_GT(alone.size(), size_t(2 * 330 * kRate));
    for (int run = 0; run < 3; ++run)
        ASSERT_TRUE(render(parts) == alone) << "run " << run;
}

TEST_F(SplitRenderTest, PartsRenderAheadOfTheirTurnIntoFilesWithNoName)
{
    // Four parts; the first three start with the song, so that they join without a seam to
    // check, and the last one's pre-roll is on the effects' cycle.
    auto boundary = [](double seconds) { return uint64_t(seconds * kRate) / 64 * 64; };
    const std::vector<RenderPart> parts{{0, 0, boundary(30)},
                                        {0, boundary(30), boundary(56)},
                                        {0, boundary(56), boundary(88)},
                                        {80 * kRate, boundary(88), 0}};
    const QByteArray savedTemp = qgetenv("TMPDIR");
    TempDir temp;
    qputenv("TMPDIR", temp.path().c_str());

    // While the first part waits to be read, the second renderer goes on past the second part:
    // each part it finishes waits in the temporary folder.
    size_t waiting = 0;
    const std::vector<int16_t> spilled = render(parts, [&] {
        waitUntil(
            [&] {
                waiting = 0;
                for (off_t size : openUnnamedFilesIn(temp.path()))
                    waiting += size > 0;
                return waiting >= 2;
            },
            std::chrono::seconds(30));
        EXPECT_EQ(filesIn(temp.path()), std::set<std::string>{});
    });
    EXPECT_GE(waiting, 2u);
    EXPECT_EQ(openUnnamedFilesIn(temp.path()), std::vector<off_t>{}); // closed once read

    // Without a temporary folder, the parts ahead keep their audio in memory instead.
    qputenv("TMPDIR", temp.file("missing").c_str());
    const std::vector<int16_t> inMemory = render(parts);
    savedTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", savedTemp);
    EXPECT_EQ(spilled.size(), inMemory.size());
    EXPECT_TRUE(spilled == inMemory);
    EXPECT_EQ(differences(render({RenderPart{}}), spilled, parts), "");
}

TEST_F(SplitRenderTest, AConversionOnTwoThreadsKeepsTheLengthAndTheSound)
{
    std::vector<int16_t> outputs[2];
    for (int threads : {1, 2}) {
        ConversionOptions options;
        options.renderThreads = threads;
        Waiter observer;
        const auto result = convertFile(options, midi_, {dir_.file("out.wav")}, Placing::NeverReplace, observer);
        ASSERT_EQ(result.status, ConversionStatus::Converted) << result.error;
        outputs[threads - 1] = readWav(result.output).samples;
    }
    EXPECT_NE(outputs[0], outputs[1]); // two synthesisers did render it
    EXPECT_EQ(differences(outputs[0], outputs[1], planRenderParts(midi_, kRate, 2, 1000)), "");
}

TEST_F(SplitRenderTest, EveryPartRendersWithTheConversionsSettings)
{
    ConversionOptions options;
    BASS_MIDI_RENDER& r = options.rendering;
    r.tempo = 900; // 111 s
    r.transpose = 3;
    r.mute = 0b001; // the piano line
    r.reverbLevel = 0.5;
    r.chorusLevel = 4;
    r.interpolation = BASS_MIDI_INTERP_7TH;
    r.voices = 64;
    const auto parts = planRenderParts(midi_, kRate, 2, r.tempo);
    ASSERT_GE(parts.size(), 2u);
    std::vector<int16_t> outputs[2];
    for (int threads : {1, 2}) {
        options.renderThreads = threads;
        Waiter observer;
        const auto result = convertFile(options, midi_, {dir_.file("out.wav")}, Placing::NeverReplace, observer);
        ASSERT_EQ(result.status, ConversionStatus::Converted) << result.error;
        EXPECT_EQ(result.seconds, 110); // the last event at 99 s, played at 0.9 times the tempo
        outputs[threads - 1] = readWav(result.output).samples;
    }
    EXPECT_NE(outputs[0], outputs[1]);
    EXPECT_EQ(differences(outputs[0], outputs[1], parts), "");
}

// A channel takes a tuning program, whose tuning changes before the second part's pre-roll
// (for keys that part plays at 6 and 7 s) and again within the part: its synthesiser plays
// every note in the tuning of its time, as the one that renders the whole song does. Without
// effects, whose modulation depends on where a synthesiser starts, the two renderings are the
// same samples.
TEST_F(SplitRenderTest, EveryPartPlaysInTheTuningOfItsTime)
{
    MidiBuilder b(1, 480);
    MidiTrack& t = b.track();
    selectTuning(t.program(0, 0), 0, 0, 1);
    for (double s = 0; s < 7.5; s += 0.5)
        t.at(ticksAt(s)).note(0, 60 + int(s * 2) % 12, 80, ticksAt(0.4));
    t.at(ticksAt(1)).sysEx(noteTuning(true, -1, 1, {{60, 6035}, {62, 6180}, {64, 6420}, {67, 6690}}));
    t.at(ticksAt(6.2)).sysEx(noteTuning(false, -1, 1, {{62, 6240}, {69, 6910}}));
    midi_ = b.save(dir_.file("tuned.mid"));
    rendering_.reverb = rendering_.chorus = FALSE;
    const auto block = [](double seconds) { return uint64_t(seconds * kRate) / 64 * 64; };
    const std::vector<RenderPart> parts{{0, 0, block(5)}, {block(2), block(5), 0}};
    int renderedAgain = -1;
    const std::vector<int16_t> single = render({RenderPart{}}), split = render(parts, {}, &renderedAgain);
    EXPECT_EQ(renderedAgain, 0); // the seam matched: the second part did not need the first's start
    EXPECT_TRUE(single == split);
}

} // namespace
