/*
 * Tests openRenderStream, which opens a MIDI file as a decode stream at an output volume,
 * optionally normalised, and reports through a RenderObserver and a VolumeLevels. Each test builds
 * a small song with MidiBuilder and saves it in the fixture's directory. The render helper then
 * opens, decodes and frees the stream, and the result is set against reference, the plain BASSMIDI
 * decode of the same file. Recorder keeps what the observer calls told it. levels is a fixture
 * member, so its peaks are those stored by the last stream opened.
 */
#include "engine_fixture.h"
#include "render.h"
#include "volume_stage.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace sonbrook;
using namespace sonbrook::test;

namespace {

// Two notes, then a note-off at tick 1440 that ends the song there, 1.5 s in, as the first test
// expects.
MidiBuilder song()
{
    MidiBuilder b(1, 480);
    b.track().note(0, 60, 90, 480).at(480).note(0, 64, 110, 480).at(1440).noteOff(0, 1);
    return b;
}

// total stays -1 until started is called, so a stream that never starts shows as -1. stopRequested
// answers with stop, which a test sets before opening to ask for an early end.
struct Recorder : RenderObserver {
    int total = -1;
    bool measured = false;
    int dispatches = 0;
    bool stop = false;
    void dispatch() override { ++dispatches; }
    bool stopRequested() override { return stop; }
    void started(int seconds) override { total = seconds; }
    void measuringPeak() override { measured = true; }
};

class RenderTest : public EngineTest {
protected:
    std::vector<int16_t> render(const std::string& midi, DWORD rate, int volume, bool normalize, Recorder& observer)
    {
        // Errors are EXPECTs, not ASSERTs, so a failed open still decodes and the comparison
        // reports the difference.
        const HSTREAM stream = openRenderStream(midi, rate, {}, volume, normalize, levels, observer);
        EXPECT_NE(stream, 0u);
        auto pcm = decodeAll(stream);
        BASS_StreamFree(stream);
        return pcm;
    }
    std::vector<int16_t> reference(const std::string& midi, DWORD rate)
    {
        HSTREAM s = BASS_MIDI_StreamCreateFile(FALSE, midi.c_str(), 0, 0, BASS_STREAM_DECODE, rate);
        auto pcm = decodeAll(s);
        BASS_StreamFree(s);
        return pcm;
    }

    VolumeLevels levels;
};

} // namespace

TEST_F(RenderTest, AtFullVolumeTheStreamIsTheSynthesiserOutput)
{
    // At volume 100 without normalisation the stream must match the synthesiser sample for sample.
    // The peak measure still runs and fills both levels.
    const auto midi = song().save(dir_.file("a.mid"));
    Recorder observer;
    const auto pcm = render(midi, 22050, 100, false, observer);
    EXPECT_EQ(pcm, reference(midi, 22050));
    EXPECT_EQ(observer.total, 1); // 1.5 s
    EXPECT_TRUE(observer.measured);
    EXPECT_EQ(levels.peaklevel.load(), 32767);
    EXPECT_EQ(levels.outputpeak.load(), peakOf(pcm));
}

TEST_F(RenderTest, NormalisationBringsThePeakToTheOutputVolume)
{
    const auto midi = song().save(dir_.file("a.mid"));
    Recorder observer;
    const auto pcm = render(midi, 44100, 80, true, observer);
    // Normalisation stores the synthesiser's own peak in peaklevel and scales the output so that
    // its peak lands within 2 of 80% of full scale.
    EXPECT_EQ(levels.peaklevel.load(), peakOf(reference(midi, 44100)));
    EXPECT_NEAR(peakOf(pcm), 32767 * 0.8, 2);
}

// A quiet note, then a chord that overloads the synthesiser: the limiter holds the chord
// near full scale, and normalising to the quiet note's level would clip it.
TEST_F(RenderTest, NormalisationNeverClipsASongThatOverloads)
{
    // A quiet note at velocity 60, then at tick 960 every one of 16 channels at volume 127 plays a
    // six-note chord at velocity 127.
    MidiBuilder b(1, 480);
    b.track().note(0, 60, 60, 480);
    for (int chan = 0; chan < 16; ++chan) {
        auto& t = b.track().at(960).control(chan, 7, 127);
        for (int key : {48, 52, 55, 60, 64, 67})
            t.at(960).note(chan, key, 127, 480);
    }
    const auto midi = b.save(dir_.file("loud.mid"));
    Recorder observer;
    const auto pcm = render(midi, 44100, 100, true, observer);
    const auto limited = reference(midi, 44100);
    // No sample may reach full scale, even though normalising to the first note alone would push
    // the chord past it.
    const long atFullScale = std::count_if(pcm.begin(), pcm.end(), [](int16_t s) { return std::abs(s) >= 32767; });
    EXPECT_EQ(atFullScale, 0);
    EXPECT_GE(peakOf(pcm), peakOf(limited)); // as loud as the limiter lets it be
}

TEST_F(RenderTest, FileTheSynthesiserRejects)
{
    const auto bad = dir_.file("bad.mid");
    // Four bytes that are no MIDI file: opening fails with BASS_ERROR_FILEFORM and started is
    // never called.
    writeFile(bad, {'n', 'o', 'p', 'e'});
    Recorder observer;
    EXPECT_EQ(openRenderStream(bad, 44100, {}, 100, false, levels, observer), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    EXPECT_EQ(observer.total, -1);
}

// Quiet notes every quarter second for `seconds`, with one loud chord at `loudAt` unless it is negative.
std::string longSong(const std::string& path, double seconds, double loudAt)
{
    // Notes at velocity 40 lasting 200 ticks every quarter second. The loud chord is three keys at
    // velocity 127.
    MidiBuilder b(1, 480);
    MidiTrack& t = b.track();
    for (double s = 0; s < seconds; s += 0.25)
        t.at(ticksAt(s)).note(0, 60 + int(s * 4) % 12, 40, 200);
    for (int key : {48, 55, 64})
        if (loudAt >= 0)
            t.at(ticksAt(loudAt)).note(0, key, 127, 480);
    return b.save(path);
}

TEST_F(RenderTest, ALongSongsPeakIsMeasuredInPartsOnSeveralSynthesisers)
{
    // The loud chord in the first part, in a middle one and in the last one's tail.
    for (double loudAt : {20.0, 100.0, 179.0}) {
        SCOPED_TRACE(loudAt);
        const auto midi = longSong(dir_.file("long.mid"), 180, loudAt);
        int32_t peaks[2] = {};
        // One thread and two threads must find the same peak. The second is allowed to measure in
        // parts on separate synthesisers.
        for (int threads : {1, 2}) {
            Recorder observer;
            const HSTREAM stream = openRenderStream(midi, 44100, {}, 100, true, levels, observer, threads);
            ASSERT_NE(stream, 0u);
            BASS_StreamFree(stream);
            peaks[threads - 1] = levels.peaklevel;
        }
        // The measured peak is over twice that of the same song without the chord, so the chord
        // was found wherever it fell. The two thread counts agree within 0.1 dB.
        EXPECT_GT(peaks[0], 2 * peakOf(reference(longSong(dir_.file("quiet.mid"), 180, -1), 44100)));
        EXPECT_NEAR(20 * std::log10(double(peaks[1]) / peaks[0]), 0, 0.1);
    }
}

TEST_F(RenderTest, AStopEndsTheLongPeakMeasureEarly)
{
    MidiBuilder b(1, 480);
    // One note held 480 * 2 * 600 ticks, which the test's own comment counts as ten minutes, so
    // the song cannot be split.
    b.track().note(0, 60, 90, 480 * 2 * 600); // ten minutes, one synthesiser
    const auto held = b.save(dir_.file("held.mid"));
    const auto notes = longSong(dir_.file("notes.mid"), 600, -1); // ten minutes in parts
    for (const auto& midi : {held, notes}) {
        Recorder observer;
        // The stop is asked for before opening, so the measure must give up at its first check. At
        // most three dispatches are allowed.
        observer.stop = true;
        const HSTREAM stream = openRenderStream(midi, 44100, {}, 100, true, levels, observer, 2);
        ASSERT_NE(stream, 0u);
        BASS_StreamFree(stream);
        EXPECT_LE(observer.dispatches, 3) << midi; // the measure stopped at its first question
    }
}
