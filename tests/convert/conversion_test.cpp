// The conversion core without windows: its options rules, its placing of the result, and
// conversions that run side by side in one process.
#include "conversion_fixture.h"
#include "convert/core/output_naming.h"

#include "midi_builder.h"
#include "wav_file.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

using namespace sonbrook;
using namespace sonbrook::test;

namespace {

// Fixture for the core tests: the small font as every stream's default, plus a temporary folder
// that each test writes its songs and outputs into.
class ConversionTest : public SmallFontTest {
protected:
    // Builds one track at 480 ticks a beat: two notes of 480 ticks, the second starting at tick
    // 480. At the standard MIDI default of 120 beats a minute that is 1 s of notes, the length the
    // first test expects.
    std::string song(const std::string& name, int velocity = 100)
    {
        MidiBuilder b(1, 480);
        b.track().note(0, 60, velocity, 480).at(480).note(0, 64, velocity, 480);
        return b.save(dir_.file(name));
    }

    TempDir dir_;
};

// Largest absolute sample, or 0 for an empty buffer. Each sample is widened to int first, so
// -32768 gives 32768 without overflowing int16_t.
int peakOf(const std::vector<int16_t>& pcm)
{
    int p = 0;
    for (auto s : pcm)
        p = std::max(p, std::abs(int(s)));
    return p;
}

} // namespace

TEST_F(ConversionTest, StereoWavAtFullVolumeIsTheSynthesiserOutput)
{
    const auto midi = song("a.mid");
    ConversionOptions options;
    options.rate = 22050;
    Waiter observer;
    const auto result = convertFile(options, midi, {dir_.file("a.wav")}, Placing::NeverReplace, observer);
    ASSERT_EQ(result.status, ConversionStatus::Converted) << result.error;
    // Decodes the same file at the same rate with the same default font, as the reference to
    // compare against.
    HSTREAM reference = BASS_MIDI_StreamCreateFile(FALSE, midi.c_str(), 0, 0, BASS_STREAM_DECODE, 22050);
    std::vector<int16_t> pcm, block(4096);
    // BASS_ChannelGetData takes and returns byte counts and returns -1 at the end, so the block is
    // asked for in bytes and got / 2 turns bytes into 16-bit samples.
    for (DWORD got; (got = BASS_ChannelGetData(reference, block.data(), DWORD(block.size() * 2))) != DWORD(-1);)
        pcm.insert(pcm.end(), block.begin(), block.begin() + got / 2);
    BASS_StreamFree(reference);
    const WavFile wav = readWav(result.output);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.rate, 22050u);
    // Equal sample for sample: at the default options the conversion adds no gain or processing of
    // its own.
    EXPECT_EQ(wav.samples, pcm);
    EXPECT_EQ(result.peak, peakOf(pcm));
    EXPECT_EQ(result.seconds, 1);
}

// A few bytes can ask for hours of audio: a rendering over 4 GiB as the output holds it, or a
// song over 24 hours, is refused before anything is written, with the figure.
TEST_F(ConversionTest, SongsTooLongToRenderAreRefusedBeforeWriting)
{
    // One refused song: its length, its sample size, and the exact error text expected.
    struct Case {
        double hours;
        int bits;
        std::string error;
    };
    // The byte figures are (hours × 3600 + 10) s × 48000 frames × 2 channels × bytes a sample. For
    // 7 h at 16 bits: (25200 + 10) × 48000 × 4 = 4840320000.
    const Case cases[] = {
        {7, 16,
         "the rendering would take up to 4840320000 bytes (7 h 0 min at 48000 Hz), more than the 4294967296 a "
         "conversion writes"},
        // Three bytes a sample: 5 hours are too many.
        {5, 24,
         "the rendering would take up to 5186880000 bytes (5 h 0 min at 48000 Hz), more than the 4294967296 a "
         "conversion writes"},
        {25, 16, "the song lasts more than 24 hours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hours);
        MidiBuilder b(1, 480);
        // A tempo of 1000000 µs a beat is one beat a second, so hours × 3600 × 480 ticks is that
        // many hours. The text event at that tick makes the song last until there. For 25 h that
        // is 43200000 ticks, which still fits in uint32_t.
        b.track().tempo(1000000).note(0, 60, 100, 480).at(uint32_t(c.hours * 3600 * 480)).text("end");
        const auto midi = b.save(dir_.file("long.mid"));
        ConversionOptions options;
        options.rate = 48000;
        options.bits = c.bits;
        Waiter observer;
        const auto result = convertFile(options, midi, {dir_.file("long.wav")}, Placing::NeverReplace, observer);
        EXPECT_EQ(result.status, ConversionStatus::CannotOpen);
        EXPECT_EQ(result.error, c.error);
        // Only the input remains, so the refusal happened before any output file was created.
        EXPECT_EQ(filesIn(dir_.path()), std::set<std::string>{"long.mid"});
    }
}

// A track that announces more bytes than the file holds plays what there is, and says so.
TEST_F(ConversionTest, ACutMidiFileConvertsWithAWarning)
{
    MidiBuilder b(1, 480);
    b.track().note(0, 60, 100, 480);
    auto bytes = b.bytes();
    // The 14-byte header chunk is followed by "MTrk" and a 4-byte big-endian length, so byte 21 is
    // that length's low byte. Adding 100 makes the track claim 100 bytes it does not have.
    bytes[14 + 7] += 100; // the track's size, low byte
    const auto midi = dir_.file("cut.mid");
    writeFile(midi, bytes);
    ConversionOptions options;
    Waiter observer;
    const auto result = convertFile(options, midi, {dir_.file("cut.wav")}, Placing::NeverReplace, observer);
    ASSERT_EQ(result.status, ConversionStatus::Converted) << result.error;
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{"The MIDI file is cut short: a track ends before the size it announces, or the "
                                       "file holds more tracks than are read; what is missing is not played"});
    // A sound file converted with the same options gives no warning, which ties the warning to the
    // cut track.
    const auto whole =
        convertFile(options, song("whole.mid"), {dir_.file("whole.wav")}, Placing::NeverReplace, observer);
    EXPECT_TRUE(whole.warnings.empty());
}

// Each conversion has its own volume stage: two at once, each at its own volume.
TEST_F(ConversionTest, TwoConversionsAtOnceKeepTheirOwnGain)
{
    const auto midi = song("a.mid");
    // Each thread writes only its own element; both threads capture the song path, folder and
    // results by reference.
    ConversionResult results[2];
    std::unique_ptr<QThread> threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i].reset(QThread::create([&, i] {
            ConversionOptions options;
            options.normalize = true;
            options.volume = i == 0 ? 50 : 100;
            Waiter observer;
            // Both threads ask for the same a.wav with NeverReplace, so one of them must take
            // a_1.wav.
            results[i] = convertFile(options, midi, {dir_.file("a.wav")}, Placing::NeverReplace, observer);
        }));
        threads[i]->start();
    }
    for (auto& t : threads)
        t->wait();
    ASSERT_EQ(results[0].status, ConversionStatus::Converted) << results[0].error;
    ASSERT_EQ(results[1].status, ConversionStatus::Converted) << results[1].error;
    // With normalize on, the peak lands at the volume's share of full scale: 50 gives about 32767
    // / 2, and 100 gives 32767.
    EXPECT_NEAR(peakOf(readWav(results[0].output).samples), 32767 / 2, 2);
    EXPECT_NEAR(peakOf(readWav(results[1].output).samples), 32767, 2);
    EXPECT_NE(results[0].output, results[1].output);
    EXPECT_EQ(filesIn(dir_.path()), (std::set<std::string>{"a.mid", "a.wav", "a_1.wav"}));
}

TEST_F(ConversionTest, ReplacingOrNotAnExistingFile)
{
    const auto midi = song("a.mid");
    writeFile(dir_.file("out.wav"), {'o', 'l', 'd'});
    // out.wav is taken by a file and out_1.wav by a folder, so NeverReplace moves on to out_2.wav.
    std::filesystem::create_directory(dir_.file("out_1.wav")); // a folder of the next name is passed over
    Waiter observer;
    const auto kept = convertFile({}, midi, {dir_.file("out.wav")}, Placing::NeverReplace, observer);
    EXPECT_EQ(kept.output, dir_.file("out_2.wav"));
    EXPECT_EQ(std::filesystem::file_size(dir_.file("out.wav")), 3u);
    const auto replaced = convertFile({}, midi, {dir_.file("out.wav")}, Placing::Replace, observer);
    EXPECT_EQ(replaced.output, dir_.file("out.wav"));
    EXPECT_TRUE(readWav(dir_.file("out.wav")).valid);
    EXPECT_EQ(filesIn(dir_.path()), (std::set<std::string>{"a.mid", "out.wav", "out_1.wav", "out_2.wav"}));
}

TEST_F(ConversionTest, AStopAfterTheWritingStillLeavesNothing)
{
    // stopRequested turns true only after writerDone, so the stop arrives once the whole file is
    // written. The result must still be Stopped, with the output removed.
    struct StopAtTheEnd : Waiter {
        bool done = false;
        void writerDone() override { done = true; }
        bool stopRequested() override { return done; }
    } observer;
    const auto result = convertFile({}, song("a.mid"), {dir_.file("a.wav")}, Placing::NeverReplace, observer);
    EXPECT_EQ(result.status, ConversionStatus::Stopped);
    EXPECT_EQ(filesIn(dir_.path()), std::set<std::string>{"a.mid"});
}

TEST(ConversionOptionsRules, RateFromTheCheckedButtons)
{
    // An empty list, or a caption that is not a bare number, gives 44100.
    EXPECT_EQ(rateFromCheckedCaptions({}), 44100);
    EXPECT_EQ(rateFromCheckedCaptions({"11025"}), 11025);
    EXPECT_EQ(rateFromCheckedCaptions({"11025", "32000"}), 32000); // the last checked wins
    EXPECT_EQ(rateFromCheckedCaptions({""}), 44100);
    EXPECT_EQ(rateFromCheckedCaptions({"22050 Hz"}), 44100);
}

TEST(ConversionOptionsRules, ListIndexesOutsideTheListFallBackToTheFirst)
{
    // The MP3 list holds indexes 0 to 17 and the Vorbis list 0 to 15; any index outside them gives
    // the first entry.
    EXPECT_EQ(mp3BitRateAt(-1), br8);
    EXPECT_EQ(mp3BitRateAt(0), br8);
    EXPECT_EQ(mp3BitRateAt(11), br128);
    EXPECT_EQ(mp3BitRateAt(17), br320);
    EXPECT_EQ(mp3BitRateAt(18), br8);
    EXPECT_EQ(vorbisBitRateAt(-1), bbrAutoSelect);
    EXPECT_EQ(vorbisBitRateAt(15), bbr499);
    EXPECT_EQ(vorbisBitRateAt(16), bbrAutoSelect);
}

TEST(ConversionOptionsRules, OggVorbisIsRenderedAt44100)
{
    ConversionOptions options;
    options.rate = 11025;
    // Any format other than Ogg renders at the rate that was chosen.
    EXPECT_EQ(renderRate(options), 11025);
    options.format = OutputFormat::Ogg;
    EXPECT_EQ(renderRate(options), 44100);
}
