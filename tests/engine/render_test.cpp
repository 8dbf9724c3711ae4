#include "engine_fixture.h"
#include "render.h"
#include "volume_stage.h"
#include "wav_file.h"

#include <algorithm>

using namespace sonbrook;
using namespace sonbrook::test;

namespace {

MidiBuilder song()
{
    MidiBuilder b(1, 480);
    b.track().note(0, 60, 90, 480).at(480).note(0, 64, 110, 480).at(1440).noteOff(0, 1);
    return b;
}

struct Recorder : RenderObserver {
    std::vector<int> percents;
    int total = -1;
    bool measured = false;
    std::function<void()> onDispatch;
    void dispatch() override { if (onDispatch) onDispatch(); }
    void started(int seconds) override { total = seconds; }
    void measuringPeak() override { measured = true; }
    void progress(int percent) override { percents.push_back(percent); }
};

class RenderTest : public EngineTest {
protected:
    RenderOutcome render(const std::string& midi, DWORD rate, int volume, bool normalize, Recorder& observer)
    {
        return renderMidiToWav(midi, rate, wav_, volume, normalize, {playstream, encoder, peakstream}, observer);
    }
    std::vector<int16_t> reference(const std::string& midi, DWORD rate)
    {
        HSTREAM s = BASS_MIDI_StreamCreateFile(FALSE, midi.c_str(), 0, 0, BASS_STREAM_DECODE, rate);
        auto pcm = decodeAll(s);
        BASS_StreamFree(s);
        return pcm;
    }

    std::string wav_ = dir_.file("temp.wav");
    HSTREAM playstream = 0, peakstream = 0;
    HENCODE encoder = 0;
};

} // namespace

TEST_F(RenderTest, AtFullVolumeTheFileIsTheSynthesiserOutput)
{
    const auto midi = song().save(dir_.file("a.mid"));
    Recorder observer;
    ASSERT_EQ(render(midi, 22050, 100, false, observer), RenderOutcome::Rendered);
    const WavFile wav = readWav(wav_);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.rate, 22050u);
    EXPECT_EQ(wav.samples, reference(midi, 22050));
    EXPECT_EQ(observer.total, 1); // 1.5 s
    EXPECT_TRUE(observer.measured);
    EXPECT_EQ(observer.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(observer.percents.begin(), observer.percents.end()));
    EXPECT_EQ(peaklevel.load(), 32767);
    EXPECT_EQ(playstream, 0u);
    EXPECT_EQ(encoder, 0u);
}

TEST_F(RenderTest, NormalisationBringsThePeakToTheOutputVolume)
{
    const auto midi = song().save(dir_.file("a.mid"));
    Recorder observer;
    ASSERT_EQ(render(midi, 44100, 80, true, observer), RenderOutcome::Rendered);
    const int measured = peaklevel.load();
    EXPECT_EQ(measured, peakOf(reference(midi, 44100)));
    EXPECT_NEAR(peakOf(readWav(wav_).samples), 32767 * 0.8, 2);
}

TEST_F(RenderTest, FileTheSynthesiserRejects)
{
    const auto bad = dir_.file("bad.mid");
    writeFile(bad, {'n', 'o', 'p', 'e'});
    Recorder observer;
    EXPECT_EQ(render(bad, 44100, 100, false, observer), RenderOutcome::CannotOpen);
    EXPECT_EQ(playstream, 0u);
}

TEST_F(RenderTest, UnwritableTarget)
{
    const auto midi = song().save(dir_.file("a.mid"));
    wav_ = "/nonexistent/folder/temp.wav";
    Recorder observer;
    EXPECT_EQ(render(midi, 44100, 100, false, observer), RenderOutcome::CannotWrite);
}

TEST_F(RenderTest, FailureWhenTheFileIsClosedFailsTheRendering)
{
    // A silent song gives the header alone: it reaches the disk only when the file is closed.
    MidiBuilder b(1, 480);
    b.track().text("nothing to hear");
    const auto midi = b.save(dir_.file("silent.mid"));
    wav_ = "/dev/full";
    Recorder observer;
    EXPECT_EQ(render(midi, 44100, 100, false, observer), RenderOutcome::CannotWrite);
}

TEST_F(RenderTest, ProgressStaysAtAHundredDuringTheTail)
{
    MidiBuilder b(1, 480);
    b.track().control(0, 91, 127).note(0, 60, 127, 960); // one second, then its release and reverb
    const auto midi = b.save(dir_.file("tail.mid"));
    Recorder observer;
    EXPECT_EQ(render(midi, 8000, 100, false, observer), RenderOutcome::Rendered);
    ASSERT_FALSE(observer.percents.empty());
    EXPECT_EQ(*std::max_element(observer.percents.begin(), observer.percents.end()), 100);
    EXPECT_GT(readWav(wav_).dataSize, 8000u * 4); // the tail is in the file
}

TEST_F(RenderTest, FreeingThePlaystreamStopsTheRenderingAndLeavesAPartialFile)
{
    MidiBuilder b(1, 480);
    b.track().note(0, 60, 90, 480 * 60); // 30 seconds
    const auto midi = b.save(dir_.file("long.mid"));
    Recorder observer;
    observer.onDispatch = [&] {
        if (observer.percents.size() == 3) BASS_StreamFree(playstream);
    };
    EXPECT_EQ(render(midi, 44100, 100, false, observer), RenderOutcome::Interrupted);
    const WavFile wav = readWav(wav_);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.dataSize, 3u * 32000); // three whole reads of 32001 bytes, frame-aligned
}
