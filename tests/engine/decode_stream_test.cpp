/*
 * Exercises the engine's MIDI decode streams through its BASS-style API: length and positions from
 * the tempo map, event timing by synthesiser block, seeking, looping, level reading, DSP chains,
 * the PCM encoder, karaoke tags and marks, syncs, master volume, and the error codes for
 * unreadable files, fonts and encoder files. Each test builds a song with MidiBuilder and opens it
 * with the fixture's open, which saves the file and frees the stream at teardown. Audio comes back
 * from decodeAll as 16-bit stereo samples, so a frame is two samples or four bytes, and byte
 * positions below are frames times 4.
 */
#include "engine_fixture.h"
#include "wav_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>

using namespace sonbrook::test;

namespace {

// One beat at 120 bpm, then 60 bpm: notes at 0.5 s and 1.5 s, the end at 2.5 s.
MidiBuilder tempoSong()
{
    // 480 ticks per beat, as the timing arithmetic in these tests assumes.
    MidiBuilder b(1, 480);
    // The first beat runs at 500000 µs per beat, so ticks 0–480 take 0.5 s; from tick 480 each 480
    // ticks take a full second.
    b.track().tempo(500000).at(480).tempo(1000000);
    // Notes start at tick 480 (0.5 s) and tick 960 (1.5 s); the note-off at tick 1440 is for a key
    // that never sounded, so it only places the last event at 2.5 s, which sets the length.
    b.track().program(0, 0).at(480).note(0, 60, 127, 240).at(960).note(0, 67, 127, 240).at(1440).noteOff(0, 1);
    return b;
}

} // namespace

TEST_F(EngineTest, LengthFollowsTheTempoMap)
{
    HSTREAM s = open(tempoSong());
    ASSERT_NE(s, 0u);
    const QWORD length = BASS_ChannelGetLength(s, BASS_POS_BYTE);
    // 2.5 s × 44100 = 110250 frames, × 4 bytes = 441000.
    EXPECT_EQ(length, QWORD(2.5 * 44100) * 4);
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(s, length), 2.5);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(s, 1.5), QWORD(1.5 * 44100) * 4);
}

TEST_F(EngineTest, StreamRateScalesLengthAndPositions)
{
    // The last argument sets the stream's rate, so 2.5 s becomes 55125 frames.
    HSTREAM s = open(tempoSong(), BASS_STREAM_DECODE, 22050);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(s, BASS_POS_BYTE), QWORD(2.5 * 22050) * 4);
    // decodeAll counts samples, two per frame, hence the × 2 in both bounds.
    const size_t decoded = decodeAll(s).size();
    EXPECT_GT(decoded, size_t(2.5 * 22050) * 2); // the last note's release follows the last event
    EXPECT_LT(decoded, size_t(3.5 * 22050) * 2);
}

TEST_F(EngineTest, EventsLandOnTheirSynthesiserBlock)
{
    // A note at tick 0 gives the synthesiser's own attack: the frames from a block's start to the
    // first sample above 64.
    MidiBuilder atZero(1, 480);
    atZero.track().note(0, 60, 127, 240);
    const long attack = firstLoudFrame(decodeAll(open(atZero)));
    ASSERT_GE(attack, 0);
    // The note at tick 480 sounds at 0.5 s = frame 22050, in the block that starts at frame 22016.
    const long first = firstLoudFrame(decodeAll(open(tempoSong())));
    // Blocks are 64 frames: 22050 / 64 = 344 whole blocks, and the event starts at the start of
    // block 344 rather than at its exact frame.
    EXPECT_EQ(first, 22016 + attack);
}

// A block plays at most 1024 events: a note after 3000 controllers of its tick sounds two
// blocks late, and one callback never runs millions of them.
TEST_F(EngineTest, EventsBeyondABlocksBoundWaitForTheNextBlocks)
{
    // `plain` measures the attack; `crowded` puts the same note behind 3000 events at tick 0.
    MidiBuilder plain(1, 480), crowded(1, 480);
    plain.track().note(0, 60, 127, 240);
    MidiTrack& t = crowded.track();
    for (int i = 0; i < 3000; ++i)
        t.control(0, 1, i % 2);
    // The note is event 3000: block 0 plays events 0–1023, block 1 plays 1024–2047, block 2
    // reaches it, so it starts 2 × 64 frames late.
    t.note(0, 60, 127, 240);
    const long attack = firstLoudFrame(decodeAll(open(plain)));
    ASSERT_GE(attack, 0);
    EXPECT_EQ(firstLoudFrame(decodeAll(open(crowded))), 2 * 64 + attack);
}

TEST_F(EngineTest, SeekRestoresStateAndLandsOnTheSameBlocks)
{
    // A program and a volume set long before the seek point must still apply after it:
    // without them the note would be a louder piano.
    auto withState = [](MidiTrack& t) -> MidiTrack& { return t.program(0, 19).control(0, 7, 30); };
    MidiBuilder b(1, 480);
    b.track().tempo(500000).at(480).tempo(1000000);
    withState(b.track()).at(1200).note(0, 60, 127, 240).at(1440).noteOff(0, 1);
    MidiBuilder atZero(1, 480), plain(1, 480);
    // `atZero` gives the loudness the restored state should reach; `plain` the louder sound
    // without it.
    withState(atZero.track()).note(0, 60, 127, 240);
    plain.track().note(0, 60, 127, 240);
    const auto reference = decodeAll(open(atZero));
    const long attack = firstLoudFrame(reference);
    HSTREAM s = open(b);
    ASSERT_NE(s, 0u);
    // Tick 1200 = 0.5 s + 720/480 s = 2.0 s = frame 88200. Seek to 1.9 s = frame 83790.
    ASSERT_TRUE(BASS_ChannelSetPosition(s, BASS_ChannelSeconds2Bytes(s, 1.9), BASS_POS_BYTE));
    // 1.9 × 44100 = 83790 frames, so the position lands on the exact frame asked for.
    EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), QWORD(83790) * 4);
    const auto pcm = decodeAll(s);
    const long first = firstLoudFrame(pcm);
    // 4410 frames after the seek point; blocks are counted from the seek point.
    EXPECT_EQ(first, (88200 - 83790) / 64 * 64 + attack);
    // Within 10% of the reference peak shows program and volume were replayed by the seek.
    EXPECT_NEAR(double(peakOf(pcm)) / peakOf(reference), 1.0, 0.1);
    EXPECT_GT(peakOf(decodeAll(open(plain))), 2 * peakOf(reference));
    // From 1.9 s to the end at 2.5 s is 0.6 s of frames, two samples each.
    EXPECT_GT(pcm.size(), size_t(0.6 * 44100) * 2); // to the end at 2.5 s, and the note's release
    // A position one frame past the length is refused.
    EXPECT_FALSE(BASS_ChannelSetPosition(s, BASS_ChannelGetLength(s, BASS_POS_BYTE) + 4, BASS_POS_BYTE));
}

TEST_F(EngineTest, DecodedAudioIsTheSameAfterSeekingBack)
{
    HSTREAM s = open(tempoSong());
    ASSERT_NE(s, 0u);
    const auto first = decodeAll(s);
    // Once everything is decoded the stream is stopped and a further read fails with
    // BASS_ERROR_ENDED.
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetData(s, std::vector<char>(64).data(), 64), DWORD(-1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
    ASSERT_TRUE(BASS_ChannelSetPosition(s, 0, BASS_POS_BYTE));
    // Seeking back to 0 makes the ended stream active again.
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_PLAYING);
    const auto again = decodeAll(s);
    ASSERT_EQ(again.size(), first.size());
    // Nothing of the old notes or their reverb is left; only the chorus's motion differs, far below hearing.
    EXPECT_GE(firstLoudFrame(again, 0), 22016); // silence until the first note's block
    int worst = 0;
    for (size_t i = 0; i < first.size(); ++i)
        worst = std::max(worst, std::abs(first[i] - again[i]));
    EXPECT_LE(worst, 32);
}

TEST_F(EngineTest, LoopingStreamRestartsAndSignalsEachEnd)
{
    HSTREAM s = open(tempoSong(), BASS_STREAM_DECODE | BASS_SAMPLE_LOOP);
    ASSERT_NE(s, 0u);
    // Static so the captureless lambda, which converts to a plain callback pointer, can count the
    // ends.
    static int ends;
    ends = 0;
    ASSERT_NE(BASS_ChannelSetSync(
                  s, BASS_SYNC_END, 0, [](HSYNC, DWORD, DWORD, void*) { ++ends; }, nullptr),
              0u);
    const QWORD length = BASS_ChannelGetLength(s, BASS_POS_BYTE);
    // 441000 / 2 + 4 = 220504 bytes, a multiple of 4.
    std::vector<char> buffer(length / 2 + 4); // whole frames
    QWORD total = 0;
    for (int i = 0; i < 5; ++i)
        total += BASS_ChannelGetData(s, buffer.data(), DWORD(buffer.size()));
    // A looping stream fills every read in full: 5 × 220504 = 1102520 bytes.
    EXPECT_EQ(total, QWORD(buffer.size()) * 5);
    // 1102520 bytes pass the 441000-byte length twice, at 441000 and 882000.
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_PLAYING);
    // 1102520 − 882000 = 220520 bytes into the third pass.
    EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), total - 2 * length);
}

TEST_F(EngineTest, LevelReadingConsumesTwentyMilliseconds)
{
    MidiBuilder b(1, 480);
    b.track().at(960).note(0, 60, 127, 480); // silent for the first second
    HSTREAM s = open(b);
    ASSERT_NE(s, 0u);
    // The first second is silent, so the first reading is 0.
    EXPECT_EQ(BASS_ChannelGetLevel(s), 0u);
    // One reading decodes 20 ms: 0.02 × 44100 = 882 frames.
    EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), QWORD(882) * 4);
    // A seek does not restart notes that began before it, so decode up to the note.
    while (BASS_ChannelGetPosition(s, BASS_POS_BYTE) < BASS_ChannelSeconds2Bytes(s, 1.05))
        BASS_ChannelGetLevel(s);
    const DWORD level = BASS_ChannelGetLevel(s);
    // Each 16-bit half holds one channel's peak, at most 32768.
    EXPECT_GT(level & 0xFFFF, DWORD(kSoundingPeak));
    EXPECT_GT(level >> 16, DWORD(kSoundingPeak));
    EXPECT_LE(level & 0xFFFF, 32768u);
    while (BASS_ChannelIsActive(s))
        BASS_ChannelGetLevel(s);
    // After the end, a level reading fails with -1.
    EXPECT_EQ(BASS_ChannelGetLevel(s), DWORD(-1));
}

TEST_F(EngineTest, DspChainRunsInPriorityOrderInPlace)
{
    HSTREAM plain = open(tempoSong());
    HSTREAM processed = open(tempoSong());
    const auto reference = decodeAll(plain);

    // Static so the captureless DSP lambdas can record their calls.
    static std::vector<int> order;
    order.clear();
    // Priority 1 runs first: halve; then priority 0: add 1 to every sample.
    auto halve = [](HDSP, DWORD, void* buf, DWORD len, void*) {
        order.push_back(1);
        auto* s = static_cast<int16_t*>(buf);
        for (DWORD i = 0; i < len / 2; ++i)
            s[i] = int16_t(s[i] / 2);
    };
    auto addOne = [](HDSP, DWORD, void* buf, DWORD len, void*) {
        order.push_back(0);
        auto* s = static_cast<int16_t*>(buf);
        for (DWORD i = 0; i < len / 2; ++i)
            s[i] = int16_t(s[i] + 1);
    };
    // Priority 0 is added first, so the order recorded below comes from priority, not from the
    // order of adding.
    ASSERT_NE(BASS_ChannelSetDSP(processed, addOne, nullptr, 0), 0u);
    const HDSP first = BASS_ChannelSetDSP(processed, halve, nullptr, 1);
    ASSERT_NE(first, 0u);
    std::vector<int16_t> block(2048);
    // 4096 bytes are 2048 samples; this single read runs each DSP once.
    BASS_ChannelGetData(processed, block.data(), 4096);
    EXPECT_EQ(order, (std::vector<int>{1, 0}));
    auto rest = decodeAll(processed);
    rest.insert(rest.begin(), block.begin(), block.end());
    ASSERT_EQ(rest.size(), reference.size());
    // Every 997th sample: halve with integer division, then add one.
    for (size_t i = 0; i < reference.size(); i += 997)
        EXPECT_EQ(rest[i], int16_t(reference[i] / 2 + 1)) << i;

    EXPECT_TRUE(BASS_ChannelRemoveDSP(processed, first));
    // A handle already removed is refused the second time.
    EXPECT_FALSE(BASS_ChannelRemoveDSP(processed, first));
}

TEST_F(EngineTest, EncoderWritesExactlyWhatWasDecodedAfterTheDsp)
{
    HSTREAM s = open(tempoSong(), BASS_STREAM_DECODE, 32000);
    ASSERT_NE(s, 0u);
    // The DSP negates each sample and divides it by 3 before the encoder sees it.
    BASS_ChannelSetDSP(
        s,
        [](HDSP, DWORD, void* buf, DWORD len, void*) {
            auto* p = static_cast<int16_t*>(buf);
            for (DWORD i = 0; i < len / 2; ++i)
                p[i] = int16_t(-p[i] / 3);
        },
        nullptr, 0);
    const auto path = dir_.file("out.wav");
    // Started before decoding, the encoder sees each block after the DSP.
    const HENCODE enc = BASS_Encode_Start(s, path.c_str(), BASS_ENCODE_PCM | BASS_ENCODE_AUTOFREE, nullptr, nullptr);
    ASSERT_NE(enc, 0u);
    EXPECT_EQ(BASS_Encode_IsActive(enc), BASS_ACTIVE_PLAYING);
    const auto decoded = decodeAll(s);
    ASSERT_TRUE(BASS_Encode_Stop(enc));
    EXPECT_EQ(BASS_Encode_IsActive(enc), BASS_ACTIVE_STOPPED);

    const WavFile wav = readWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.format, 1);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.rate, 32000u);
    // 32000 frames × 4 bytes = 128000 bytes per second.
    EXPECT_EQ(wav.byteRate, 128000u);
    // The RIFF size counts the 36 header bytes after it plus the data.
    EXPECT_EQ(wav.riffSize, wav.dataSize + 36);
    // The file's samples equal what decodeAll returned, so the encoder gets the DSP's output.
    EXPECT_EQ(wav.samples, decoded);
}

TEST_F(EngineTest, FreeingTheStreamClosesItsEncoder)
{
    HSTREAM s = open(tempoSong());
    const auto path = dir_.file("out.wav");
    const HENCODE enc = BASS_Encode_Start(s, path.c_str(), BASS_ENCODE_PCM | BASS_ENCODE_AUTOFREE, nullptr, nullptr);
    std::vector<char> buffer(40000);
    // 40000 bytes are 10000 whole frames.
    BASS_ChannelGetData(s, buffer.data(), 40000);
    // Freeing the stream must stop the encoder, which has BASS_ENCODE_AUTOFREE.
    ASSERT_TRUE(BASS_StreamFree(s));
    EXPECT_EQ(BASS_Encode_IsActive(enc), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelIsActive(s), BASS_ACTIVE_STOPPED);
    const WavFile wav = readWav(path);
    ASSERT_TRUE(wav.valid);
    // The file holds exactly the 40000 bytes read before the free.
    EXPECT_EQ(wav.dataSize, 40000u);
}

TEST_F(EngineTest, EncoderCannotCreateItsFile)
{
    HSTREAM s = open(tempoSong());
    EXPECT_EQ(BASS_Encode_Start(s, "/nonexistent/dir/out.wav", BASS_ENCODE_PCM, nullptr, nullptr), 0u);
    // Handle 0 names no encoder and reports stopped.
    EXPECT_EQ(BASS_Encode_IsActive(0), BASS_ACTIVE_STOPPED);
}

TEST_F(EngineTest, MarksAndTrackTextsOfAKaraokeFile)
{
    MidiBuilder b(1, 480);
    // Meta type 0x03 names the track; the first track's texts make up the tag list.
    b.track().meta(0x03, "Song").text("@KMIDI KARAOKE FILE");
    b.track().text("@LENGL").at(480).text("\\Twin").at(960).text("kle").at(1440).lyric("/star");
    HSTREAM s = open(b);
    ASSERT_NE(s, 0u);

    const char* tags = BASS_ChannelGetTags(s, BASS_TAG_MIDI_TRACK);
    ASSERT_NE(tags, nullptr);
    EXPECT_STREQ(tags, "Song");
    // "Song" takes 5 bytes with its terminator, so the next string starts at offset 5.
    EXPECT_STREQ(tags + 5, "@KMIDI KARAOKE FILE");
    // The 19 characters and their terminator end at offset 24; offset 25 is the list's final zero.
    EXPECT_EQ(tags[5 + 20], '\0'); // the double zero that ends the list
    // The song has two tracks, so track 7 has no tags.
    EXPECT_EQ(BASS_ChannelGetTags(s, BASS_TAG_MIDI_TRACK + 7), nullptr);

    BASS_MIDI_MARK mark;
    // Text marks are the four text events, ordered by time, so \Twin at tick 480 is index 2 and
    // index 4 does not exist.
    ASSERT_TRUE(BASS_MIDI_StreamGetMark(s, BASS_MIDI_MARK_TEXT, 2, &mark));
    EXPECT_STREQ(mark.text, "\\Twin");
    EXPECT_EQ(mark.track, 1u);
    // Tick 480 at the default tempo is 0.5 s = 22050 frames.
    EXPECT_EQ(mark.pos, 22050u * 4);
    // With BASS_MIDI_MARK_TICK the position is given in ticks instead of bytes.
    ASSERT_TRUE(BASS_MIDI_StreamGetMark(s, BASS_MIDI_MARK_LYRIC | BASS_MIDI_MARK_TICK, 0, &mark));
    EXPECT_STREQ(mark.text, "/star");
    EXPECT_EQ(mark.pos, 1440u);
    EXPECT_FALSE(BASS_MIDI_StreamGetMark(s, BASS_MIDI_MARK_LYRIC, 1, &mark));
    EXPECT_FALSE(BASS_MIDI_StreamGetMark(s, BASS_MIDI_MARK_TEXT, 4, &mark));
}

TEST_F(EngineTest, DecodeSyncsRunInTimeOrderWithTheirIndex)
{
    MidiBuilder b(1, 480);
    b.track().at(100).lyric("a").at(200).lyric("b").at(300).lyric("c").at(400).note(0, 60, 100, 10);
    HSTREAM s = open(b);
    static std::vector<std::pair<DWORD, DWORD>> seen;
    seen.clear();
    BASS_ChannelSetSync(
        s, BASS_SYNC_MIDI_LYRIC, 0,
        [](HSYNC, DWORD, DWORD data, void*) {
            // The sync's data is the lyric's index among the lyric marks.
            seen.push_back({BASS_SYNC_MIDI_LYRIC, data});
        },
        nullptr);
    BASS_ChannelSetSync(
        s, BASS_SYNC_END, 0,
        [](HSYNC, DWORD, DWORD data, void*) {
            seen.push_back({BASS_SYNC_END, data});
        },
        nullptr);
    decodeAll(s);
    // Syncs fire in the order of their events, and the end sync fires last with data 0.
    EXPECT_EQ(
        seen,
        (std::vector<std::pair<DWORD, DWORD>>{
            {BASS_SYNC_MIDI_LYRIC, 0}, {BASS_SYNC_MIDI_LYRIC, 1}, {BASS_SYNC_MIDI_LYRIC, 2}, {BASS_SYNC_END, 0}}));
}

TEST_F(EngineTest, MasterVolumeScalesTheSynthesiser)
{
    HSTREAM full = open(tempoSong());
    HSTREAM half = open(tempoSong());
    // Only the peak ratio is checked: it must be 0.5 within 0.02.
    ASSERT_TRUE(BASS_MIDI_StreamEvent(half, 0, MIDI_EVENT_MASTERVOL, 8192));
    const auto a = decodeAll(full), b = decodeAll(half);
    auto peak = [](const std::vector<int16_t>& v) {
        int p = 0;
        for (auto s : v)
            p = std::max(p, std::abs(int(s)));
        return p;
    };
    EXPECT_NEAR(double(peak(b)) / peak(a), 0.5, 0.02);
}

TEST_F(EngineTest, UnreadableFilesGiveNoStreamAndAReason)
{
    EXPECT_EQ(BASS_MIDI_StreamCreateFile(FALSE, "/nonexistent.mid", 0, 0, BASS_STREAM_DECODE, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    const auto text = dir_.file("notes.txt");
    writeFile(text, {'n', 'o', 't', ' ', 'm', 'i', 'd', 'i'});
    EXPECT_EQ(BASS_MIDI_StreamCreateFile(FALSE, text.c_str(), 0, 0, BASS_STREAM_DECODE, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    // Without an output device there is nothing to play on.
    EXPECT_EQ(open(tempoSong(), 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_EQ(BASS_ChannelIsActive(0), BASS_ACTIVE_STOPPED);
    // Handle 0 is no stream, so freeing it fails.
    EXPECT_FALSE(BASS_StreamFree(0));
}

TEST_F(EngineTest, FontLoadErrors)
{
    EXPECT_EQ(BASS_MIDI_FontInit("/nonexistent.sf2", 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    const auto fake = dir_.file("fake.sf2");
    writeFile(fake, std::vector<uint8_t>(4096, 'x'));
    EXPECT_EQ(BASS_MIDI_FontInit(fake.c_str(), 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    // A directory is refused too.
    EXPECT_EQ(BASS_MIDI_FontInit(dir_.path().c_str(), 0), 0u);

    BASS_MIDI_FONT entry{};
    // Handle 0 addresses the default font list, which the fixture set to font_ with preset -1.
    ASSERT_EQ(BASS_MIDI_StreamGetFonts(0, &entry, 1), 1u);
    EXPECT_EQ(entry.font, font_);
    EXPECT_EQ(entry.preset, -1);

    // A second font becomes the default; freeing a font invalidates its handle.
    const HSOUNDFONT other = BASS_MIDI_FontInit(kSmallFont, 0);
    ASSERT_NE(other, 0u);
    EXPECT_NE(other, font_);
    const BASS_MIDI_FONT next{other, -1, 0};
    ASSERT_TRUE(BASS_MIDI_StreamSetFonts(0, &next, 1));
    ASSERT_TRUE(BASS_MIDI_FontFree(other));
    EXPECT_FALSE(BASS_MIDI_FontFree(other));
    // Freeing the font empties the default list that held it.
    EXPECT_EQ(BASS_MIDI_StreamGetFonts(0, &entry, 1), 0u);
    const BASS_MIDI_FONT stale{other, -1, 0};
    EXPECT_FALSE(BASS_MIDI_StreamSetFonts(0, &stale, 1));
}

TEST_F(EngineTest, StreamWithoutFontIsSilentButKeepsItsLength)
{
    // Clearing the default list leaves new streams without a font.
    BASS_MIDI_StreamSetFonts(0, nullptr, 0);
    HSTREAM s = open(tempoSong());
    ASSERT_NE(s, 0u);
    const auto pcm = decodeAll(s);
    // Length still follows the tempo map: 110250 frames, two samples each.
    EXPECT_EQ(pcm.size(), size_t(2.5 * 44100) * 2);
    // Threshold 0: every sample is zero.
    EXPECT_EQ(firstLoudFrame(pcm, 0), -1);
}

TEST_F(EngineTest, EncoderReportsAFailureWhenItsFileIsClosed)
{
    // A silent song gives the header alone: it reaches the disk only when the file is closed.
    MidiBuilder b(1, 480);
    b.track().text("nothing to hear");
    const HSTREAM s = open(b);
    ASSERT_NE(s, 0u);
    // /dev/full opens but every write to it fails.
    const HENCODE e = BASS_Encode_Start(s, "/dev/full", BASS_ENCODE_PCM, nullptr, nullptr);
    ASSERT_NE(e, 0u);
    decodeAll(s);
    // The failed write surfaces only when Stop closes the file, as BASS_ERROR_FILEOPEN.
    EXPECT_FALSE(BASS_Encode_Stop(e));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    BASS_StreamFree(s);
}
