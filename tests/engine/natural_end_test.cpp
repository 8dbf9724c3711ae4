// The audio after the last event, loops, and level readings of decode streams.
#include "engine_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace sonbrook::test;

namespace {

constexpr size_t kRate = 44100;

// Peak of the frames [from, to) of interleaved stereo PCM.
int peakBetween(const std::vector<int16_t>& pcm, size_t from, size_t to)
{
    int p = 0;
    for (size_t i = 2 * from; i < std::min(pcm.size(), 2 * to); ++i)
        p = std::max(p, std::abs(int(pcm[i])));
    return p;
}

// Every channel plays a loud chord: far more than full scale before the limiter.
MidiBuilder overloadingSong()
{
    MidiBuilder b(1, 480);
    for (int chan = 0; chan < 16; ++chan) {
        auto& t = b.track().control(chan, 7, 127).control(chan, 11, 127);
        for (int key : {48, 52, 55, 60, 64, 67})
            t.noteOn(chan, key, 127);
        t.at(480);
        for (int key : {48, 52, 55, 60, 64, 67})
            t.noteOff(chan, key);
    }
    return b;
}

DWORD loudestReading(HSTREAM s)
{
    DWORD loudest = 0;
    for (DWORD level; BASS_ChannelIsActive(s) && (level = BASS_ChannelGetLevel(s)) != DWORD(-1);)
        loudest = std::max({loudest, level & 0xFFFF, level >> 16});
    return loudest;
}

} // namespace

TEST_F(EngineTest, LastNotesRingOutThenTheAudioEndsAtOnce)
{
    MidiBuilder b(1, 480);
    b.track().control(0, 91, 127).note(0, 60, 127, 480); // half a second, with reverb
    HSTREAM s = open(b);
    ASSERT_NE(s, 0u);
    static QWORD endAt;
    endAt = 0;
    BASS_ChannelSetSync(
        s, BASS_SYNC_END, 0,
        [](HSYNC, DWORD channel, DWORD, void*) { endAt = BASS_ChannelGetPosition(channel, BASS_POS_BYTE); }, nullptr);
    const QWORD length = BASS_ChannelGetLength(s, BASS_POS_BYTE);
    EXPECT_EQ(length, QWORD(kRate / 2) * 4); // lists and sliders still show the last event's time
    const auto pcm = decodeAll(s);
    const size_t frames = pcm.size() / 2;
    // The release and the reverb go on after the last event, loud at first...
    ASSERT_GT(frames, kRate / 2 + kRate / 10);
    EXPECT_GT(peakBetween(pcm, kRate / 2, kRate / 2 + 441), kSoundingPeak);
    EXPECT_LT(frames, kRate / 2 + 10 * kRate);
    // ... and the audio stops as soon as it has died away: no padded silence.
    EXPECT_GT(peakBetween(pcm, frames - 441, frames), 0);
    // The end comes with the last of the audio; the position passes the length.
    EXPECT_EQ(endAt, QWORD(frames) * 4);
    EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), QWORD(frames) * 4);
}

TEST_F(EngineTest, NoteAtTheEndOfTrackIsHeard)
{
    MidiBuilder b(1, 480);
    b.track().noteOn(0, 60, 127); // End of Track at the same tick
    HSTREAM s = open(b);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(s, BASS_POS_BYTE), 0u);
    const auto pcm = decodeAll(s);
    EXPECT_GT(peakOf(pcm), kSoundingPeak);
}

TEST_F(EngineTest, StuckVoiceIsCutTenSecondsAfterTheLastEvent)
{
    MidiBuilder b(1, 480);
    b.track().program(0, 19).noteOn(0, 60, 100).at(48).text("last"); // an organ never released
    HSTREAM s = open(b, BASS_STREAM_DECODE, 8000);
    ASSERT_NE(s, 0u);
    const size_t length = BASS_ChannelGetLength(s, BASS_POS_BYTE) / 4;
    const auto pcm = decodeAll(s);
    const size_t end = length + 10 * 8000;
    ASSERT_EQ(pcm.size() / 2, end);
    // It fades out over its last 10 ms (80 frames) instead of stopping with a click.
    const int before = peakBetween(pcm, end - 240, end - 80);
    EXPECT_GT(before, kSoundingPeak);
    EXPECT_GT(peakBetween(pcm, end - 80, end - 60), before / 2);
    EXPECT_LT(peakBetween(pcm, end - 40, end - 20), before / 2);
    EXPECT_LT(peakBetween(pcm, end - 8, end), before / 8);
}

TEST_F(EngineTest, SilentEndEndsAtTheLastEvent)
{
    MidiBuilder b(1, 480);
    b.track().note(0, 60, 100, 100).at(960).text("end"); // the note is long gone at 1 s
    HSTREAM s = open(b);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(decodeAll(s).size(), kRate * 2);
}

TEST_F(EngineTest, EndSyncFiresWhenAReadEndsExactlyAtTheEnd)
{
    MidiBuilder b(1, 480);
    b.track().note(0, 60, 100, 240);
    const DWORD total = DWORD(decodeAll(open(b)).size() * 2);
    HSTREAM s = open(b);
    static int ends;
    ends = 0;
    BASS_ChannelSetSync(
        s, BASS_SYNC_END, 0, [](HSYNC, DWORD, DWORD, void*) { ++ends; }, nullptr);
    std::vector<char> buffer(total);
    EXPECT_EQ(BASS_ChannelGetData(s, buffer.data(), total), total);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetData(s, buffer.data(), total), DWORD(-1));
    EXPECT_EQ(ends, 1);
}

TEST_F(EngineTest, LoopRestartResetsControllersAndCutsHeldNotes)
{
    // Channel 0: a short loud note, then its volume turned down. Channel 1: an organ note
    // held past the loop point.
    MidiBuilder b(1, 480);
    b.track().program(0, 19).note(0, 60, 110, 48).at(60).control(0, 7, 10);
    b.track().program(1, 19).at(240).noteOn(1, 67, 110).at(480).text("loop");
    HSTREAM s = open(b, BASS_STREAM_DECODE | BASS_SAMPLE_LOOP);
    ASSERT_NE(s, 0u);
    const size_t length = BASS_ChannelGetLength(s, BASS_POS_BYTE) / 4;
    ASSERT_EQ(length, kRate / 2);
    std::vector<int16_t> pcm(4 * length);
    ASSERT_EQ(BASS_ChannelGetData(s, pcm.data(), DWORD(pcm.size() * 2)), DWORD(pcm.size() * 2));
    // The second pass's first note has its full volume again...
    const int first = peakBetween(pcm, 0, kRate / 20), second = peakBetween(pcm, length, length + kRate / 20);
    EXPECT_NEAR(double(second) / first, 1.0, 0.15);
    // ... and the held note stopped at the loop point: before it starts again, the second pass
    // is as quiet as the first.
    const int before = peakBetween(pcm, kRate / 10, kRate / 4);
    const int again = peakBetween(pcm, length + kRate / 10, length + kRate / 4);
    EXPECT_GT(peakBetween(pcm, kRate / 4 + kRate / 100, length), 8 * before); // the held note is loud
    EXPECT_LT(again, 2 * before + 64);
}

TEST_F(EngineTest, LoopOfAOneTickFileSignalsOneEndPerRestart)
{
    MidiBuilder b(1, 480);
    b.track().note(0, 60, 100, 1);
    HSTREAM s = open(b, BASS_STREAM_DECODE | BASS_SAMPLE_LOOP);
    ASSERT_NE(s, 0u);
    const QWORD length = BASS_ChannelGetLength(s, BASS_POS_BYTE);
    ASSERT_GT(length, 0u);
    static int ends;
    ends = 0;
    BASS_ChannelSetSync(
        s, BASS_SYNC_END, 0, [](HSYNC, DWORD, DWORD, void*) { ++ends; }, nullptr);
    std::vector<char> buffer(kRate * 4); // one second
    ASSERT_EQ(BASS_ChannelGetData(s, buffer.data(), DWORD(buffer.size())), DWORD(buffer.size()));
    // The last restart comes with the next read.
    EXPECT_EQ(QWORD(ends), (buffer.size() - 4) / length);
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_PLAYING);
}

TEST_F(EngineTest, LevelReadingsSeeOverloadAndTheMasterVolume)
{
    HSTREAM full = open(overloadingSong());
    ASSERT_NE(full, 0u);
    EXPECT_EQ(loudestReading(full), 32768u); // the synthesiser overloads
    const auto pcm = decodeAll(open(overloadingSong()));
    EXPECT_LT(peakOf(pcm), 32767); // what is heard and written is limited

    auto readingAt = [&](DWORD volume) {
        HSTREAM s = open(overloadingSong());
        BASS_MIDI_StreamEvent(s, 0, MIDI_EVENT_MASTERVOL, volume);
        return loudestReading(s);
    };
    const DWORD eighth = readingAt(2048), sixteenth = readingAt(1024);
    EXPECT_LT(eighth, 32768u);
    EXPECT_NEAR(double(sixteenth) / eighth, 0.5, 0.05);
}

TEST_F(EngineTest, RatesTheSynthesiserCannotRenderAreRefused)
{
    MidiBuilder b(1, 480);
    b.track().note(0, 60, 100, 240);
    for (DWORD rate : {4000u, 7999u, 96001u, 192000u}) {
        EXPECT_EQ(open(b, BASS_STREAM_DECODE, rate), 0u) << rate;
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM) << rate;
    }
    for (DWORD rate : {8000u, 96000u})
        EXPECT_NE(open(b, BASS_STREAM_DECODE, rate), 0u) << rate;
}

// The font file goes away after the font was opened.
class FontFileTest : public EngineTest {
protected:
    void useCopy()
    {
        std::filesystem::copy_file(kSmallFont, copy_);
        copyFont_ = makeDefaultFont(copy_);
        ASSERT_NE(copyFont_, 0u);
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        BASS_MIDI_FontFree(copyFont_);
    }
    static MidiBuilder song()
    {
        MidiBuilder b(1, 480);
        b.track().note(0, 60, 110, 240);
        return b;
    }
    std::string copy_ = dir_.file("font.sf2");
    HSOUNDFONT copyFont_ = 0;
};

TEST_F(FontFileTest, DeletedFontKeepsWorking)
{
    useCopy();
    std::filesystem::remove(copy_);
    EXPECT_GT(peakOf(decodeAll(open(song()))), kSoundingPeak);
}

TEST_F(FontFileTest, ReplacedFontKeepsWorking)
{
    useCopy();
    const auto other = dir_.file("other");
    writeFile(other, std::vector<uint8_t>(4096, 'x'));
    std::filesystem::rename(other, copy_);
    EXPECT_GT(peakOf(decodeAll(open(song()))), kSoundingPeak);
}

TEST_F(FontFileTest, FontThatCannotBeLoadedFailsTheStream)
{
    useCopy();
    std::filesystem::resize_file(copy_, 100); // cut short in place
    HSTREAM s = open(song());
    ASSERT_NE(s, 0u);
    std::vector<char> buffer(4096);
    EXPECT_EQ(BASS_ChannelGetData(s, buffer.data(), 4096), DWORD(-1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetLevel(s), DWORD(-1));
}
