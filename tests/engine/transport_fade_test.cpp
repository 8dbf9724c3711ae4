// Pause, resume, seek, free and the turn of a loop fade in the mixer instead of stepping the
// wave: what reached the device (SDL's disk driver) has no step larger than the sound's own.
#include "engine_fixture.h"

#include <cstring>

#include <chrono>
#include <thread>

using namespace sonbrook::test;
using namespace std::chrono_literals;

namespace {

// What reached the device is read back from SDL's disk driver.
class TransportFadeTest : public DeviceTest {
protected:
    void selectDriver() override
    {
        device_ = dir_.file("device.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", device_.c_str(), 1);
    }

    std::vector<int16_t> heard() const
    {
        const std::vector<uint8_t> bytes = readFile(device_);
        std::vector<int16_t> pcm(bytes.size() / 2);
        std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
        return pcm;
    }

    std::string device_;
};

// A held flute note, close to a sine: its own steps are small beside its level. Four channels
// play it in unison, loud on purpose: a step of the wave stands far out from the rounding.
MidiBuilder flute(double seconds)
{
    MidiBuilder b(1, 480);
    MidiTrack& t = b.track();
    for (int chan = 0; chan < 4; ++chan)
        t.program(chan, 73).note(chan, 60, 127, ticksAt(seconds));
    return b;
}

// Largest difference between neighbouring frames of one channel.
int largestStep(const std::vector<int16_t>& pcm)
{
    int step = 0;
    for (size_t i = 2; i < pcm.size(); ++i)
        step = std::max(step, std::abs(pcm[i] - pcm[i - 2]));
    return step;
}

} // namespace

TEST_F(TransportFadeTest, PauseResumeSeekFreeAndTheTurnOfALoopDoNotStepTheWave)
{
    const std::vector<int16_t> own = decodeAll(open(flute(4)));
    const int level = peakOf(own), ownStep = largestStep(own);
    ASSERT_GT(level, 4000);
    ASSERT_LT(ownStep, level / 4); // a cut anywhere but near a zero crossing would step further

    // The sleeps are how long the sound plays between the moves; a slow machine plays less.
    const HSTREAM s = open(flute(4), 0);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(BASS_ChannelPause(s));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(BASS_ChannelSetPosition(s, BASS_ChannelSeconds2Bytes(s, 2.5), BASS_POS_BYTE));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(BASS_StreamFree(s));
    std::this_thread::sleep_for(100ms);
    // The loop's last event ends the note at full level.
    const HSTREAM loop = open(flute(0.4), BASS_SAMPLE_LOOP);
    ASSERT_TRUE(BASS_ChannelPlay(loop, FALSE));
    std::this_thread::sleep_for(1000ms);
    ASSERT_TRUE(BASS_StreamFree(loop));
    std::this_thread::sleep_for(100ms);

    const std::vector<int16_t> pcm = heard();
    ASSERT_GT(pcm.size(), size_t(2 * 44100));
    EXPECT_GT(peakOf(pcm), level / 2);
    EXPECT_LE(largestStep(pcm), ownStep * 3 / 2 + level / 64) << "own step " << ownStep << ", level " << level;
}
