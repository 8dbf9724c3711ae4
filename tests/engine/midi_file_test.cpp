/*
 * Tests for the MIDI reader, the tick-to-frame timing, the song cache, the state replay and the
 * streams the engine opens from MIDI files. Small helpers assemble raw Standard MIDI File bytes by
 * hand so that headers and track lengths can be wrong on purpose, while MidiBuilder writes
 * well-formed files. Parameterised cases check the error each malformed input gives and how many
 * note-ons survive when it is still readable. Other tests push the bounds on ticks, track count,
 * file size and song length. Tests on the EngineTest fixture open streams through the BASS MIDI
 * calls and compare marks, positions and decoded audio.
 */
#include "engine_fixture.h"
#include "midi_builder.h"
#include "midi_file.h"
#include "song_cache.h"
#include "state_replay.h"
#include "timeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace sonbrook;
using namespace sonbrook::test;

namespace {

// Builds the 14-byte MThd chunk with its length fixed at 6 and each field big-endian, e.g.
// header(1, 1, 96) ends in 0,1, 0,1, 0,96.
std::vector<uint8_t> header(uint16_t format, uint16_t tracks, uint16_t division)
{
    return {'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            6,
            uint8_t(format >> 8),
            uint8_t(format),
            uint8_t(tracks >> 8),
            uint8_t(tracks),
            uint8_t(division >> 8),
            uint8_t(division)};
}

// The declared length is separate from the data so a chunk can announce more bytes than it holds,
// as the truncation cases need.
std::vector<uint8_t> trackChunk(std::vector<uint8_t> data, uint32_t declared)
{
    std::vector<uint8_t> out{'M',
                             'T',
                             'r',
                             'k',
                             uint8_t(declared >> 24),
                             uint8_t(declared >> 16),
                             uint8_t(declared >> 8),
                             uint8_t(declared)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Takes the left vector by value, so calls can nest and each appends to its own copy.
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Matches on the status nibble alone, so a note-on on any channel counts whatever its velocity.
size_t countNotesOn(const MidiSong& song)
{
    size_t n = 0;
    for (const auto& e : song.events)
        n += (e.status & 0xF0) == 0x90;
    return n;
}

} // namespace

// name becomes the gtest case name; notes is only checked when error is None.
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
    // The song's contents are only compared for readable files, since nothing is asserted about a
    // song after a refused read.
    EXPECT_EQ(parseMidi(c.bytes, song), c.error);
    if (c.error == MidiReadError::None) {
        EXPECT_EQ(countNotesOn(song), c.notes);
    }
}

// Two notes of 0x60 = 96 ticks each, as delta, status, key, velocity; the first ten bytes end just
// after the second note-on's status, so cutting there leaves one complete note-on.
const std::vector<uint8_t> kNotes = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0x90, 62, 100, 0x60, 0x80, 62, 0};

// A file that stops in or right after its header is NotMidi, but damage inside a track only ends
// that track: events before the damage are kept and the read still succeeds. Division zero is
// refused, an unknown chunk before the track is skipped, and a delta or meta length too long for
// the track ends the track with no error.
INSTANTIATE_TEST_SUITE_P(
    Reader, MalformedFiles,
    testing::Values(
        MalformedCase{"empty", {}, MidiReadError::NotMidi, 0},
        MalformedCase{"text",
                      {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!'},
                      MidiReadError::NotMidi,
                      0},
        MalformedCase{"header cut short", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, MidiReadError::NotMidi, 0},
        MalformedCase{"header without tracks", header(1, 1, 96), MidiReadError::NotMidi, 0},
        MalformedCase{"division zero", concat(header(0, 1, 0), trackChunk(kNotes, uint32_t(kNotes.size()))),
                      MidiReadError::NotMidi, 0},
        MalformedCase{"whole track", concat(header(0, 1, 96), trackChunk(kNotes, uint32_t(kNotes.size()))),
                      MidiReadError::None, 2},
        MalformedCase{
            "track cut in its second note",
            concat(header(0, 1, 96), trackChunk({kNotes.begin(), kNotes.begin() + 10}, uint32_t(kNotes.size()))),
            MidiReadError::None, 1},
        MalformedCase{"announced size far beyond the file", concat(header(0, 1, 96), trackChunk(kNotes, 0x7FFFFFFF)),
                      MidiReadError::None, 2},
        MalformedCase{"data byte without status", concat(header(0, 1, 96), trackChunk({0x00, 0x40, 0x40}, 3)),
                      MidiReadError::None, 0},
        MalformedCase{"endless delta time",
                      concat(header(0, 1, 96), trackChunk({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 6)),
                      MidiReadError::None, 0},
        MalformedCase{
            "meta longer than the track",
            concat(header(0, 1, 96), trackChunk({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F}, 11)),
            MidiReadError::None, 1},
        MalformedCase{"unknown chunk before the track",
                      concat(concat(header(0, 1, 96), {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2}),
                             trackChunk(kNotes, uint32_t(kNotes.size()))),
                      MidiReadError::None, 2}),
    [](const testing::TestParamInfo<MalformedCase>& info) {
        // gtest case names may hold only letters, digits and underscores, so "header cut short"
        // becomes "header_cut_short"; the cast keeps the argument to isalnum in its unsigned-char
        // range.
        std::string n = info.param.name;
        for (char& c : n)
            if (!isalnum(uint8_t(c)))
                c = '_';
        return n;
    });

// The meta at delta 0 and the SysEx at delta 0 leave the first note's 0x90 as running status, so
// the two bare key/velocity pairs at deltas 0x10 land on ticks 0x10 and 0x20.
TEST(MidiReader, RunningStatusSurvivesMetaAndSysEx)
{
    // Note on, then a text meta and a SysEx, then two more notes in running status.
    std::vector<uint8_t> data = {0x00, 0x90, 60,   100,  0x00, 0xFF, 0x01, 0x02, 'h',  'i', 0x00,
                                 0xF0, 0x03, 0x7E, 0x09, 0xF7, 0x10, 62,   100,  0x10, 64,  100};
    MidiSong song;
    ASSERT_EQ(parseMidi(concat(header(0, 1, 96), trackChunk(data, uint32_t(data.size()))), song), MidiReadError::None);
    EXPECT_EQ(countNotesOn(song), 3u);
    EXPECT_EQ(song.events.back().data1, 64);
    EXPECT_EQ(song.events.back().tick, 0x20u);
}

// In format 2 each track starts where the previous one ended: the first ends with its text at 192,
// so the second's note starts at 192 and ends at 192 + 96.
TEST(MidiReader, FormatTwoPlaysTracksOneAfterAnother)
{
    MidiBuilder b(2, 96);
    b.track().at(0).note(0, 60, 100, 96).at(192).text("end of first");
    b.track().at(0).note(0, 62, 100, 96);
    MidiSong song;
    ASSERT_EQ(parseMidi(b.bytes(), song), MidiReadError::None);
    uint32_t secondNote = 0;
    for (const auto& e : song.events)
        if ((e.status & 0xF0) == 0x90 && e.data1 == 62)
            secondNote = e.tick;
    EXPECT_EQ(secondNote, 192u); // after the first track's last event
    EXPECT_EQ(song.lastTick, 192u + 96u);
}

// Track i holds one 10-tick note at tick i on channel i % 16, so merging 300 tracks needs a sort
// by tick.
TEST(MidiReader, RmidWrapperAndHundredsOfTracks)
{
    MidiBuilder b(1, 96);
    for (int i = 0; i < 300; ++i)
        b.track().at(uint32_t(i)).note(i % 16, 40 + i % 40, 80, 10);
    auto smf = b.bytes();
    // RIFF header with its size left 0, form RMID, then a LIST chunk of one byte, 'x', padded to
    // an even length before the data chunk.
    std::vector<uint8_t> rmid = {'R', 'I', 'F', 'F', 0, 0, 0, 0,   'R', 'M', 'I', 'D', 'L',
                                 'I', 'S', 'T', 1,   0, 0, 0, 'x', 0,   'd', 'a', 't', 'a'};
    const uint32_t n = uint32_t(smf.size());
    // RIFF sizes are little-endian, unlike the big-endian fields of the MIDI file inside.
    rmid.insert(rmid.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
    rmid.insert(rmid.end(), smf.begin(), smf.end());
    MidiSong song;
    ASSERT_EQ(parseMidi(rmid, song), MidiReadError::None);
    EXPECT_EQ(song.trackCount, 300);
    EXPECT_EQ(countNotesOn(song), 300u);
    EXPECT_TRUE(std::is_sorted(song.events.begin(), song.events.end(),
                               [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; }));
}

// Track 0 has a name (meta 0x03), a text at 0 and a text at 50; track 1 has lyrics at 10 and 20
// and a text at 5.
TEST(MidiReader, MarksAndTrackTexts)
{
    MidiBuilder b(1, 96);
    b.track().meta(0x03, "Title").text("@KMIDI KARAOKE FILE").at(50).text("second");
    b.track().at(10).lyric("Hel").at(20).lyric("lo").at(5).text("early text");
    MidiSong song;
    ASSERT_EQ(parseMidi(b.bytes(), song), MidiReadError::None);
    ASSERT_EQ(song.trackTexts.size(), 2u);
    // Each of track 0's texts ends in a NUL and one more NUL ends the list: 5+1 + 19+1 + 6+1 + 1 =
    // 34 bytes. The name is in trackTexts but not among the three texts below.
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
    // A directory path fails to open just as a missing file does.
    EXPECT_EQ(readMidiFile("/", song), MidiReadError::FileOpen);
}

TEST(Timeline, FollowsTheTempoMap)
{
    // At 480 ticks a quarter: 0.5 s a quarter from tick 0, 1 s from 960 and 0.25 s from 1440.
    MidiBuilder b(1, 480);
    b.track().tempo(500000).at(960).tempo(1000000).at(1440).tempo(250000);
    MidiSong song;
    ASSERT_EQ(parseMidi(b.bytes(), song), MidiReadError::None);
    // Timeline gives the sample frame of a tick at 44100 Hz.
    Timeline t(song, 44100);
    EXPECT_EQ(t.frameAt(0), 0u);
    EXPECT_EQ(t.frameAt(480), 22050u);        // 0.5 s
    EXPECT_EQ(t.frameAt(960), 44100u);        // 1 s
    EXPECT_EQ(t.frameAt(1440), 88200u);       // + 1 s at 60 bpm
    EXPECT_EQ(t.frameAt(1920), 99225u);       // + 0.25 s
    EXPECT_EQ(t.frameAt(1441), 88200u + 22u); // a quarter of 1/480 s at 240 bpm, rounded down
}

// The header's division holds this in its high byte and ticks per video frame in its low byte.
struct SmpteCase {
    int8_t fps;                        // as the header stores it: negative
    uint64_t framesOf30000VideoFrames; // at 48000 Hz
};

class SmpteTiming : public testing::TestWithParam<SmpteCase> {};

TEST_P(SmpteTiming, TicksFollowTheFrameRate)
{
    const auto [fps, frames] = GetParam();
    // 100 ticks per video frame; a tempo event changes nothing under SMPTE timing.
    MidiBuilder b(0, uint16_t(uint8_t(fps) << 8 | 100));
    b.track().tempo(250000).at(3000000).noteOff(0, 60);
    MidiSong song;
    ASSERT_EQ(parseMidi(b.bytes(), song), MidiReadError::None);
    // 48000 * 1250 over 30000 frames gives 2000 samples a frame at 24 fps; at -29 it is 1601.6, so
    // the single-frame check expects the value rounded down, 1601.
    EXPECT_EQ(song.tempo.frameAt(3000000, 48000), frames);
    EXPECT_EQ(song.tempo.frameAt(100, 48000), frames / 30000); // one video frame
}

INSTANTIATE_TEST_SUITE_P(Reader, SmpteTiming,
                         testing::Values(SmpteCase{-24, 1250ull * 48000}, SmpteCase{-25, 1200ull * 48000},
                                         SmpteCase{-29, 1001ull * 48000}, // 29.97: 30000 frames take 1001 s
                                         SmpteCase{-30, 1000ull * 48000}));

namespace {

// A format 0 file of one track with the given events, ended by End of Track.
std::vector<uint8_t> oneTrack(uint16_t division, std::vector<uint8_t> events)
{
    // End of Track at delta 0, so the last event's tick is also where the track ends.
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    return concat(header(0, 1, division), trackChunk(events, uint32_t(events.size())));
}

// Four 7-bit groups with the continuation bit set on the first three: the longest delta a track
// can hold.
const std::vector<uint8_t> kLongestDelta = {0xFF, 0xFF, 0xFF, 0x7F}; // 2^28 - 1 ticks

// The tempo 0xFFFFFF µs is 16.777215 s a quarter and division 1 makes each tick a quarter; the
// note-on after the delta fixes the song's length.
std::vector<uint8_t> slowestTempoThenNoteAfter(std::vector<uint8_t> delta)
{
    // One tick per quarter note at 16.8 s per quarter note.
    std::vector<uint8_t> events = {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF};
    events.insert(events.end(), delta.begin(), delta.end());
    events.insert(events.end(), {0x90, 60, 100});
    return oneTrack(1, events);
}

} // namespace

// Eight longest deltas reach 8 * (2^28 - 1) = 2^31 - 8, delta 7 reaches 2^31 - 1 and delta 1 would
// reach 2^31. With division 0x7FFF the tempo keeps 2^31 ticks near 0.07 s. The nine events kept
// are the eight controllers and the note-on; the tempo meta is not among them.
TEST(MidiReader, TicksStopAtTwoToThe31)
{
    // A tempo of 1 us per quarter note keeps these ticks well inside the length bound.
    std::vector<uint8_t> events = {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x01};
    for (int i = 0; i < 8; ++i) { // up to tick 2^31 - 8
        events.insert(events.end(), kLongestDelta.begin(), kLongestDelta.end());
        events.insert(events.end(), {0xB0, 7, 100});
    }
    events.insert(events.end(), {0x07, 0x90, 60, 100}); // tick 2^31 - 1: the last one kept
    events.insert(events.end(), {0x01, 0x80, 60, 0});   // tick 2^31: cut
    MidiSong song;
    ASSERT_EQ(parseMidi(oneTrack(0x7FFF, events), song), MidiReadError::None);
    EXPECT_TRUE(song.truncated);
    EXPECT_EQ(song.lastTick, 0x7FFFFFFFu);
    ASSERT_EQ(song.events.size(), 9u);
    EXPECT_EQ(song.events.back().status, 0x90);
    EXPECT_EQ(song.events.back().tick, 0x7FFFFFFFu);
}

TEST(MidiReader, TrackCountStopsAt65535)
{
    // The header claims 65535 tracks but 65536 chunks follow, so chunk 0xFFFE is the last kept and
    // 0xFFFF lies beyond the limit.
    std::vector<uint8_t> file = header(1, 0xFFFF, 96);
    const std::vector<uint8_t> note = {0x00, 0x90, 60, 100};
    for (uint32_t i = 0; i < 0x10000; ++i) {
        // Only the last track that fits and the first beyond it hold a note.
        const bool withNote = i >= 0xFFFE;
        auto chunk = trackChunk(withNote ? note : std::vector<uint8_t>{}, withNote ? 4 : 0);
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    MidiSong song;
    ASSERT_EQ(parseMidi(file, song), MidiReadError::None);
    EXPECT_EQ(song.trackCount, 0xFFFF);
    EXPECT_TRUE(song.truncated);
    EXPECT_EQ(countNotesOn(song), 1u);
}

TEST(MidiReader, FilesBeyondTheSizeCapAreRefused)
{
    TempDir dir;
    const auto good = oneTrack(96, {0x00, 0x90, 60, 100});
    // The file, then one unknown chunk up to the cap and a byte beyond. Left uninitialised,
    // the chunk's memory is never touched.
    std::unique_ptr<uint8_t[]> image(new uint8_t[kMaxMidiFileBytes + 1]);
    const std::span<uint8_t> bytes(image.get(), kMaxMidiFileBytes + 1);
    std::copy(good.begin(), good.end(), bytes.begin());
    // Sized so good, the 8-byte JUNK header and its body fill exactly kMaxMidiFileBytes; the extra
    // byte makes the whole span one over the cap.
    const uint32_t junk = uint32_t(kMaxMidiFileBytes - good.size() - 8);
    const uint8_t junkHeader[] = {
        'J', 'U', 'N', 'K', uint8_t(junk >> 24), uint8_t(junk >> 16), uint8_t(junk >> 8), uint8_t(junk)};
    std::copy(std::begin(junkHeader), std::end(junkHeader), bytes.begin() + good.size());
    MidiSong song;
    EXPECT_EQ(parseMidi(bytes.first(kMaxMidiFileBytes), song), MidiReadError::None);
    EXPECT_EQ(countNotesOn(song), 1u);
    EXPECT_EQ(parseMidi(bytes, song), MidiReadError::NotMidi);

    // A file: refused before it is read. Sparse, so the test writes almost nothing.
    const auto path = dir.file("huge.mid");
    writeFile(path, good);
    // resize_file pads with zero bytes up to one past the cap, so only the size can cause the
    // refusal.
    std::filesystem::resize_file(path, kMaxMidiFileBytes + 1);
    EXPECT_EQ(readMidiFile(path, song), MidiReadError::NotMidi);
}

struct LengthBoundCase {
    const char* name;
    std::vector<uint8_t> bytes;
    MidiReadError error;
};

class LengthBound : public testing::TestWithParam<LengthBoundCase> {};

// TooLong sets these apart from NotMidi: each is a well-formed file whose events end more than a
// day in.
TEST_P(LengthBound, SongsLongerThanADayAreRefused)
{
    MidiSong song;
    EXPECT_EQ(parseMidi(GetParam().bytes, song), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, LengthBound,
    testing::Values(
        // 5149 quarter notes of 16.777215 s: 23 h 59 min 45 s.
        LengthBoundCase{"just_under_a_day", slowestTempoThenNoteAfter(vlq(5149)), MidiReadError::None},
        LengthBoundCase{"just_over_a_day", slowestTempoThenNoteAfter(vlq(5150)), MidiReadError::TooLong},
        LengthBoundCase{"143_years", slowestTempoThenNoteAfter(kLongestDelta), MidiReadError::TooLong},
        // 24 frames per second, 1 tick per frame: 2^28 ticks are 129 days.
        LengthBoundCase{"smpte", oneTrack(uint16_t(0xE8 << 8 | 1), {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100}),
                        MidiReadError::TooLong}),
    [](const testing::TestParamInfo<LengthBoundCase>& info) { return std::string(info.param.name); });

TEST_F(EngineTest, AFileClaimingCenturiesGivesNoStream)
{
    const auto bytes = slowestTempoThenNoteAfter(kLongestDelta);
    // Header, chunk header and 18 bytes of events make 40 bytes claiming about 143 years.
    ASSERT_LE(bytes.size(), 44u);
    const auto path = dir_.file("centuries.mid");
    writeFile(path, bytes);
    // A MIDI file all the same: the reason is its length, not its form.
    EXPECT_EQ(BASS_MIDI_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_SONGLENGTH);
    EXPECT_EQ(BASS_MIDI_StreamCreateFile(TRUE, bytes.data(), 0, bytes.size(), BASS_STREAM_DECODE, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_SONGLENGTH);
}

TEST_F(EngineTest, ADayLongSongKeepsItsLengthAndPositions)
{
    const auto path = dir_.file("day.mid");
    writeFile(path, slowestTempoThenNoteAfter(vlq(5149)));
    // At 96000 Hz the 86386 s song decodes to far more than 2^32 bytes, which the 64-bit positions
    // must carry.
    const HSTREAM s = BASS_MIDI_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE, 96000);
    ASSERT_NE(s, 0u);
    streams_.push_back(s);
    const double seconds = 5149 * 16.777215;
    const QWORD length = BASS_ChannelGetLength(s, BASS_POS_BYTE);
    EXPECT_GT(length, QWORD(0xFFFFFFFFu)); // beyond 32 bits at this rate
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(s, length), seconds, 0.001);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(s, seconds), length);
    // 4000 bytes before the end is 1000 frames of 16-bit stereo, a position above 32 bits.
    ASSERT_TRUE(BASS_ChannelSetPosition(s, length - 4000, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), length - 4000);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(s, 1e300), QWORD(-1)); // no byte count holds it
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
}

namespace {

// A lyric at tick 10 and one note, so saved files differ only in the lyric text.
MidiBuilder songWithLyric(const std::string& lyric)
{
    MidiBuilder b(0, 96);
    b.track().at(10).lyric(lyric).note(0, 60, 100, 96);
    return b;
}

} // namespace

TEST(SongCache, StreamsOfOneFileShareItsSongUntilTheLastGoes)
{
    TempDir dir;
    const auto path = songWithLyric("one").save(dir.file("song.mid"));
    SongCache cache;
    MidiReadError error;
    // open gives a shared pointer to the parsed song and fills error when it returns null.
    auto first = cache.open(path, error);
    ASSERT_TRUE(first);
    auto second = cache.open(path, error);
    EXPECT_EQ(first, second);
    std::weak_ptr<const MidiSong> gone = first;
    first.reset();
    second.reset();
    EXPECT_TRUE(gone.expired()); // the cache does not keep a song alive
    EXPECT_TRUE(cache.open(path, error));
    EXPECT_EQ(cache.open("/nonexistent/song.mid", error), nullptr);
    EXPECT_EQ(error, MidiReadError::FileOpen);
}

TEST(SongCache, AChangedFileIsReadAgain)
{
    TempDir dir;
    const auto path = songWithLyric("one").save(dir.file("song.mid"));
    SongCache cache;
    MidiReadError error;
    auto old = cache.open(path, error);
    ASSERT_TRUE(old);

    // Rewritten in place with the same size: the modification time tells.
    songWithLyric("two").save(path);
    // Moving the modification time 2 s forward makes the change show even if the rewrite fell
    // within the same filesystem timestamp step.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    auto rewritten = cache.open(path, error);
    ASSERT_TRUE(rewritten);
    EXPECT_STREQ(rewritten->textOf(rewritten->lyrics[0]), "two");

    // Replaced by another file.
    const auto other = songWithLyric("three").save(dir.file("other.mid"));
    std::filesystem::rename(other, path);
    auto replaced = cache.open(path, error);
    ASSERT_TRUE(replaced);
    EXPECT_STREQ(replaced->textOf(replaced->lyrics[0]), "three");
    // The first pointer still holds the song read before both changes.
    EXPECT_STREQ(old->textOf(old->lyrics[0]), "one"); // a stream's song never changes under it
}

TEST_F(EngineTest, StreamsOfOneFileShareTheirMarks)
{
    const auto path = songWithLyric("shared").save(dir_.file("song.mid"));
    // The same file at two rates: 44100 is twice 22050, which the mark positions below must
    // reflect.
    HSTREAM a = BASS_MIDI_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE, 44100);
    HSTREAM b = BASS_MIDI_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE, 22050);
    ASSERT_TRUE(a && b);
    streams_.insert(streams_.end(), {a, b});
    BASS_MIDI_MARK ma, mb;
    ASSERT_TRUE(BASS_MIDI_StreamGetMark(a, BASS_MIDI_MARK_LYRIC, 0, &ma));
    ASSERT_TRUE(BASS_MIDI_StreamGetMark(b, BASS_MIDI_MARK_LYRIC, 0, &mb));
    EXPECT_EQ(ma.text, mb.text);   // one song in memory
    EXPECT_EQ(ma.pos, 2 * mb.pos); // each at its own rate
}

TEST(StateReplay, KeepsTheLastOfEachSettingAndEverythingWhoseOrderMatters)
{
    MidiBuilder b(0, 96);
    auto& t = b.track();
    // Channel 0's volumes 10 and 20 give way to the 40 after the note-on, so only channel 1's 90
    // comes first.
    t.control(0, 7, 10).control(0, 7, 20).control(1, 7, 90);         // only the last volume of each channel
    t.event({0xE0, 0, 10}).event({0xE0, 0, 20});                     // the last pitch bend, though a reset follows
    t.control(0, 0, 1).program(0, 5).control(0, 0, 2).program(0, 6); // both banks, the last program
    t.control(0, 121, 0);                                            // reset controllers
    t.control(0, 101, 0).control(0, 100, 0).control(0, 6, 12).control(0, 6, 24); // every data entry
    t.event({0xF0, 0x04, 0x7E, 0x7F, 0x09, 0x01, 0xF7});                         // General MIDI reset
    t.noteOn(0, 60, 100).control(0, 7, 40).at(10).noteOff(0, 60);
    MidiSong song;
    ASSERT_EQ(parseMidi(b.bytes(), song), MidiReadError::None);

    std::vector<std::vector<int>> played;
    replayState(song, song.events.size(), [&](const MidiEvent& e) {
        // A SysEx is recorded by status alone, as its bytes are not in data1 and data2.
        played.push_back(e.status == 0xF0 ? std::vector<int>{0xF0} : std::vector<int>{e.status, e.data1, e.data2});
    });
    // Dropped: both earlier channel 0 volumes, the first pitch bend, program 5 and the note-off at
    // tick 10; everything else stays in song order.
    const std::vector<std::vector<int>>
        expected = {{0xB1, 7, 90},  {0xE0, 0, 20},   {0xB0, 0, 1},   {0xB0, 0, 2},  {0xC0, 6, 0},
                    {0xB0, 121, 0}, {0xB0, 101, 0},  {0xB0, 100, 0}, {0xB0, 6, 12}, {0xB0, 6, 24},
                    {0xF0},         {0x90, 60, 100}, // a note-on gives a channel without a program its default one
                    {0xB0, 7, 40}};
    EXPECT_EQ(played, expected);

    played.clear();
    // The count is of events from the start: the first two are channel 0's volumes 10 and 20, and
    // only the later stays.
    replayState(song, 2, [&](const MidiEvent& e) { played.push_back({e.status, e.data1, e.data2}); });
    EXPECT_EQ(played, (std::vector<std::vector<int>>{{0xB0, 7, 20}})); // the state at an earlier point
}

TEST_F(EngineTest, SeekAfterDenseSettingsSoundsLikePlayingThrough)
{
    MidiBuilder b(0, 480); // 120 bpm: 960 ticks a second
    auto& t = b.track();
    // Each tick sets a new volume and pitch bend and every 96th a new program, so replay has 960
    // superseded values to drop before those at 960.
    for (uint32_t tick = 0; tick < 960; ++tick) { // a second of settings, none of them the last by chance
        t.at(tick).control(0, 7, int(tick % 128)).event({0xE0, uint8_t(tick % 128), uint8_t(tick % 100)});
        if (tick % 96 == 0)
            t.program(0, int(tick / 96));
    }
    // These are the settings the seek must restore; the note at 1440 is where they are heard.
    t.at(960).control(0, 7, 70).event({0xE0, 0, 80}).program(0, 40).control(0, 11, 90);
    t.at(1440).note(0, 67, 110, 480); // 1.5 s to 2 s
    const HSTREAM through = open(b), seeked = open(b);
    ASSERT_TRUE(through && seeked);
    const auto all = decodeAll(through);
    constexpr QWORD kSeekFrame = 826 * 64; // 1.199 s, on a synthesiser block as playing from 0 is
    ASSERT_TRUE(BASS_ChannelSetPosition(seeked, kSeekFrame * 4, BASS_POS_BYTE));
    const auto after = decodeAll(seeked);
    // Up to the last event; where the release tail falls quiet depends on the chorus's motion.
    const size_t songSamples = BASS_ChannelGetLength(seeked, BASS_POS_BYTE) / 2;
    ASSERT_GE(all.size(), songSamples);
    ASSERT_GE(after.size() + 2 * kSeekFrame, songSamples);
    // A negative result would mean the seeked stream never sounds the note.
    EXPECT_GE(firstLoudFrame(after), 0);
    int worst = 0;
    for (size_t i = 0; i + 2 * kSeekFrame < songSamples; ++i)
        worst = std::max(worst, std::abs(after[i] - all[i + 2 * kSeekFrame]));
    EXPECT_LE(worst, 64); // only the chorus's motion differs, far below hearing
}
