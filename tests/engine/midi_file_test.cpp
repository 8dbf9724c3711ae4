#include "midi_builder.h"
#include "midi_file.h"
#include "timeline.h"

#include <gtest/gtest.h>

using namespace sonbrook;
using namespace sonbrook::test;

namespace {

std::vector<uint8_t> header(uint16_t format, uint16_t tracks, uint16_t division)
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8),
            uint8_t(tracks), uint8_t(division >> 8), uint8_t(division)};
}

std::vector<uint8_t> trackChunk(std::vector<uint8_t> data, uint32_t declared)
{
    std::vector<uint8_t> out{'M', 'T', 'r', 'k', uint8_t(declared >> 24), uint8_t(declared >> 16), uint8_t(declared >> 8),
                             uint8_t(declared)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

size_t countNotesOn(const MidiSong& song)
{
    size_t n = 0;
    for (const auto& e : song.events) n += (e.status & 0xF0) == 0x90;
    return n;
}

} // namespace

struct MalformedCase {
    const char* name;
    std::vector<uint8_t> bytes;
    MidiReadError error;
    size_t notes; // note-ons kept when the file is readable
};

class MalformedFiles : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedFiles, ReadWhatCanBeReadAndRejectTheRest)
{
    const auto& c = GetParam();
    MidiSong song;
    EXPECT_EQ(parseMidi(c.bytes, song), c.error);
    if (c.error == MidiReadError::None) {
        EXPECT_EQ(countNotesOn(song), c.notes);
    }
}

const std::vector<uint8_t> kNotes = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0x90, 62, 100, 0x60, 0x80, 62, 0};

INSTANTIATE_TEST_SUITE_P(
    Reader, MalformedFiles,
    testing::Values(
        MalformedCase{"empty", {}, MidiReadError::NotMidi, 0},
        MalformedCase{"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!'}, MidiReadError::NotMidi, 0},
        MalformedCase{"header cut short", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, MidiReadError::NotMidi, 0},
        MalformedCase{"header without tracks", header(1, 1, 96), MidiReadError::NotMidi, 0},
        MalformedCase{"division zero", concat(header(0, 1, 0), trackChunk(kNotes, uint32_t(kNotes.size()))),
                      MidiReadError::NotMidi, 0},
        MalformedCase{"whole track", concat(header(0, 1, 96), trackChunk(kNotes, uint32_t(kNotes.size()))),
                      MidiReadError::None, 2},
        MalformedCase{"track cut in its second note",
                      concat(header(0, 1, 96), trackChunk({kNotes.begin(), kNotes.begin() + 10}, uint32_t(kNotes.size()))),
                      MidiReadError::None, 1},
        MalformedCase{"announced size far beyond the file",
                      concat(header(0, 1, 96), trackChunk(kNotes, 0x7FFFFFFF)), MidiReadError::None, 2},
        MalformedCase{"data byte without status", concat(header(0, 1, 96), trackChunk({0x00, 0x40, 0x40}, 3)),
                      MidiReadError::None, 0},
        MalformedCase{"endless delta time",
                      concat(header(0, 1, 96), trackChunk({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 6)), MidiReadError::None, 0},
        MalformedCase{"meta longer than the track",
                      concat(header(0, 1, 96), trackChunk({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F}, 11)),
                      MidiReadError::None, 1},
        MalformedCase{"unknown chunk before the track",
                      concat(concat(header(0, 1, 96), {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2}),
                             trackChunk(kNotes, uint32_t(kNotes.size()))),
                      MidiReadError::None, 2}),
    [](const testing::TestParamInfo<MalformedCase>& info) {
        std::string n = info.param.name;
        for (char& c : n) if (!isalnum(uint8_t(c))) c = '_';
        return n;
    });

TEST(MidiReader, RunningStatusSurvivesMetaAndSysEx)
{
    // Note on, then a text meta and a SysEx, then two more notes in running status.
    std::vector<uint8_t> data = {0x00, 0x90, 60, 100,
                                 0x00, 0xFF, 0x01, 0x02, 'h', 'i',
                                 0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7,
                                 0x10, 62, 100,
                                 0x10, 64, 100};
    MidiSong song;
    ASSERT_EQ(parseMidi(concat(header(0, 1, 96), trackChunk(data, uint32_t(data.size()))), song), MidiReadError::None);
    EXPECT_EQ(countNotesOn(song), 3u);
    EXPECT_EQ(song.events.back().data1, 64);
    EXPECT_EQ(song.events.back().tick, 0x20u);
}

TEST(MidiReader, FormatTwoPlaysTracksOneAfterAnother)
{
    MidiBuilder b(2, 96);
    b.track().at(0).note(0, 60, 100, 96).at(192).text("end of first");
    b.track().at(0).note(0, 62, 100, 96);
    MidiSong song;
    ASSERT_EQ(parseMidi(b.bytes(), song), MidiReadError::None);
    uint32_t secondNote = 0;
    for (const auto& e : song.events)
        if ((e.status & 0xF0) == 0x90 && e.data1 == 62) secondNote = e.tick;
    EXPECT_EQ(secondNote, 192u); // after the first track's last event
    EXPECT_EQ(song.lastTick, 192u + 96u);
}

TEST(MidiReader, RmidWrapperAndHundredsOfTracks)
{
    MidiBuilder b(1, 96);
    for (int i = 0; i < 300; ++i) b.track().at(uint32_t(i)).note(i % 16, 40 + i % 40, 80, 10);
    auto smf = b.bytes();
    std::vector<uint8_t> rmid = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'L', 'I', 'S', 'T', 1, 0, 0, 0, 'x', 0,
                                 'd', 'a', 't', 'a'};
    const uint32_t n = uint32_t(smf.size());
    rmid.insert(rmid.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
    rmid.insert(rmid.end(), smf.begin(), smf.end());
    MidiSong song;
    ASSERT_EQ(parseMidi(rmid, song), MidiReadError::None);
    EXPECT_EQ(song.trackCount, 300);
    EXPECT_EQ(countNotesOn(song), 300u);
    EXPECT_TRUE(std::is_sorted(song.events.begin(), song.events.end(),
                               [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; }));
}

TEST(MidiReader, MarksAndTrackTexts)
{
    MidiBuilder b(1, 96);
    b.track().meta(0x03, "Title").text("@KMIDI KARAOKE FILE").at(50).text("second");
    b.track().at(10).lyric("Hel").at(20).lyric("lo").at(5).text("early text");
    MidiSong song;
    ASSERT_EQ(parseMidi(b.bytes(), song), MidiReadError::None);
    ASSERT_EQ(song.trackTexts.size(), 2u);
    EXPECT_EQ(song.trackTexts[0], std::string("Title\0@KMIDI KARAOKE FILE\0second\0\0", 34));
    ASSERT_EQ(song.lyrics.size(), 2u);
    EXPECT_STREQ(song.textOf(song.lyrics[0]), "Hel");
    EXPECT_EQ(song.lyrics[1].tick, 20u);
    ASSERT_EQ(song.texts.size(), 3u); // in time order across tracks
    EXPECT_STREQ(song.textOf(song.texts[1]), "early text");
    EXPECT_EQ(song.texts[1].track, 1);
}

TEST(MidiReader, MissingFileIsAnOpenError)
{
    MidiSong song;
    EXPECT_EQ(readMidiFile("/nonexistent/file.mid", song), MidiReadError::FileOpen);
    EXPECT_EQ(readMidiFile("/", song), MidiReadError::FileOpen);
}

TEST(Timeline, FollowsTheTempoMap)
{
    MidiBuilder b(1, 480);
    b.track().tempo(500000).at(960).tempo(1000000).at(1440).tempo(250000);
    MidiSong song;
    ASSERT_EQ(parseMidi(b.bytes(), song), MidiReadError::None);
    Timeline t(song, 44100);
    EXPECT_EQ(t.frameAt(0), 0u);
    EXPECT_EQ(t.frameAt(480), 22050u); // 0.5 s
    EXPECT_EQ(t.frameAt(960), 44100u); // 1 s
    EXPECT_EQ(t.frameAt(1440), 88200u); // + 1 s at 60 bpm
    EXPECT_EQ(t.frameAt(1920), 99225u); // + 0.25 s
    EXPECT_EQ(t.frameAt(1441), 88200u + 22u); // a quarter of 1/480 s at 240 bpm, rounded down
}

TEST(Timeline, SmpteDivision)
{
    const TempoMap tempo(uint16_t(0xE7 << 8 | 40)); // 25 frames per second, 40 ticks per frame
    EXPECT_EQ(tempo.frameAt(1000, 48000), 48000u);
}
