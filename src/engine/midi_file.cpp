#include "midi_file.h"

#include "common/little_endian.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace sonbrook {
namespace {

// Beyond this a tick count is corrupt: even at 1 tick per microsecond it is half an hour.
constexpr uint64_t kMaxTick = 0x7FFFFFFF;
// A stored SysEx takes at least 5 bytes of the file (delta, F0, length, a byte, F7), so
// the index of every body fits the 24 bits that an event has for it.
static_assert(kMaxMidiFileBytes / 5 < (1u << 24));

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t left() const { return bytes_.size() - pos_; }
    bool atEnd() const { return pos_ >= bytes_.size(); }
    uint8_t peek() const { return bytes_[pos_]; }
    uint8_t byte() { return bytes_[pos_++]; }
    void skip(size_t n) { pos_ += std::min(n, left()); }
    std::span<const uint8_t> take(size_t n)
    {
        n = std::min(n, left());
        auto s = bytes_.subspan(pos_, n);
        pos_ += n;
        return s;
    }

    bool be32(uint32_t& v)
    {
        if (left() < 4)
            return false;
        v = uint32_t(bytes_[pos_]) << 24 | uint32_t(bytes_[pos_ + 1]) << 16 | uint32_t(bytes_[pos_ + 2]) << 8
            | bytes_[pos_ + 3];
        pos_ += 4;
        return true;
    }
    bool be16(uint16_t& v)
    {
        if (left() < 2)
            return false;
        v = uint16_t(bytes_[pos_] << 8 | bytes_[pos_ + 1]);
        pos_ += 2;
        return true;
    }
    // Variable-length quantity: at most 4 bytes.
    bool vlq(uint32_t& v)
    {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            if (atEnd())
                return false;
            uint8_t b = byte();
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
    bool tag(const char* id)
    {
        if (left() < 4 || std::memcmp(bytes_.data() + pos_, id, 4) != 0)
            return false;
        pos_ += 4;
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// A RIFF RMID file carries a standard MIDI file in its "data" chunk.
std::span<const uint8_t> unwrapRmid(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "RMID", 4) != 0)
        return bytes;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        uint32_t size = GetLE32(bytes.data() + pos + 4);
        size_t body = pos + 8;
        size_t avail = std::min<size_t>(size, bytes.size() - body);
        if (std::memcmp(bytes.data() + pos, "data", 4) == 0)
            return bytes.subspan(body, avail);
        pos = body + avail + (avail & 1);
    }
    return {};
}

size_t channelDataBytes(uint8_t status)
{
    return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
}

size_t systemCommonDataBytes(uint8_t status)
{
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    default:
        return 0;
    }
}

// One event as the file has it.
struct RawEvent {
    uint64_t tick = 0;
    uint8_t status = 0; // channel status, F0, F7 or FF
    uint8_t data1 = 0;  // channel data byte 1, or the meta type
    uint8_t data2 = 0;
    std::span<const uint8_t> body; // SysEx and meta bytes
};

// A SysEx that the synthesiser would receive: F0 with something besides its closing F7.
bool isPlayedSysEx(const RawEvent& e)
{
    return e.status == 0xF0 && !(e.body.empty() || (e.body.size() == 1 && e.body[0] == 0xF7));
}

// Walks one track's events. It stops at End of Track, at the end of the data, or early on
// corrupt data or a tick beyond kMaxTick (then `cut` is set); what was read is kept.
class TrackCursor {
public:
    TrackCursor(std::span<const uint8_t> body, uint64_t origin) : r_(body), tick_(origin) {}

    bool cut() const { return cut_; }

    bool next(RawEvent& e)
    {
        for (;;) {
            if (ended_ || r_.atEnd())
                return false;
            uint32_t delta;
            if (!r_.vlq(delta))
                return stop();
            tick_ += delta;
            if (tick_ > kMaxTick || r_.atEnd())
                return stop();

            e = RawEvent{};
            e.tick = tick_;
            if (r_.peek() >= 0x80)
                e.status = r_.byte();
            else if (running_)
                e.status = running_; // running status survives meta and SysEx events
            else
                return stop();

            if (e.status < 0xF0) {
                running_ = e.status;
                const size_t n = channelDataBytes(e.status);
                if (r_.left() < n)
                    return stop();
                e.data1 = r_.byte() & 0x7F;
                if (n == 2)
                    e.data2 = r_.byte() & 0x7F;
                return true;
            }
            if (e.status == 0xF0 || e.status == 0xF7 || e.status == 0xFF) {
                if (e.status == 0xFF) {
                    if (r_.atEnd())
                        return stop();
                    e.data1 = r_.byte();
                }
                uint32_t len;
                if (!r_.vlq(len) || len > r_.left())
                    return stop();
                e.body = r_.take(len);
                ended_ = e.status == 0xFF && e.data1 == kMetaEndOfTrack;
                return true;
            }
            // System common or real-time bytes do not belong in files; step over them.
            const size_t n = systemCommonDataBytes(e.status);
            if (r_.left() < n)
                return stop();
            r_.skip(n);
        }
    }

private:
    bool stop()
    {
        cut_ = true;
        return false;
    }

    Reader r_;
    uint64_t tick_;
    uint8_t running_ = 0;
    bool ended_ = false;
    bool cut_ = false;
};

struct TrackData {
    std::span<const uint8_t> body;
    uint64_t origin = 0;
};

// First pass over the tracks: what the song will hold, so that its arrays are allocated
// once at their final size, and where each format 2 track starts.
void measureTracks(std::vector<TrackData>& tracks, uint16_t format, size_t& events, size_t& sysExBodies,
                   size_t& sysExBytes)
{
    uint64_t origin = 0;
    for (auto& t : tracks) {
        t.origin = origin;
        TrackCursor c(t.body, origin);
        RawEvent e;
        uint64_t end = origin;
        while (c.next(e)) {
            end = e.tick;
            if (e.status < 0xF0)
                ++events;
            if (isPlayedSysEx(e))
                ++events, ++sysExBodies, sysExBytes += e.body.size();
        }
        if (format == 2)
            origin = end; // format 2 tracks are independent songs played in turn
    }
}

void addText(MidiSong& song, uint16_t track, const RawEvent& e)
{
    std::string& block = song.trackTexts[track];
    const auto textEnd = std::find(e.body.begin(), e.body.end(), uint8_t(0)); // a text ends at a NUL
    const TextMark mark{uint32_t(e.tick), track, uint32_t(block.size())};
    block.append(e.body.begin(), textEnd).push_back('\0');
    if (e.data1 == kMetaLyric)
        song.lyrics.push_back(mark);
    if (e.data1 == kMetaText)
        song.texts.push_back(mark);
    if (e.data1 == kMetaCopyright)
        song.copyrights.push_back(mark);
    if (e.data1 == kMetaTrackName)
        song.trackNames.push_back(mark);
}

// Second pass: the tracks merged in time order (ties by track, then file order).
void mergeTracks(const std::vector<TrackData>& tracks, MidiSong& song)
{
    std::vector<TrackCursor> cursors;
    std::vector<RawEvent> next(tracks.size());
    // Heap of each track's next event as tick << 16 | track: earliest first, then by track.
    std::vector<uint64_t> heads;
    cursors.reserve(tracks.size());
    heads.reserve(tracks.size());
    auto later = std::greater<uint64_t>();
    for (size_t i = 0; i < tracks.size(); ++i) {
        cursors.emplace_back(tracks[i].body, tracks[i].origin);
        if (cursors[i].next(next[i]))
            heads.push_back(next[i].tick << 16 | i);
    }
    std::make_heap(heads.begin(), heads.end(), later);
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), later);
        const uint16_t track = uint16_t(heads.back());
        heads.pop_back();
        const RawEvent& e = next[track];
        const uint32_t tick = uint32_t(e.tick);
        song.lastTick = tick;
        if (e.status < 0xF0) {
            song.events.push_back({tick, e.status, e.data1, e.data2, 0});
        } else if (isPlayedSysEx(e)) {
            const uint32_t index = uint32_t(song.sysEx.size());
            song.sysEx.push_back({uint32_t(song.sysExBytes.size()), uint32_t(e.body.size())});
            song.sysExBytes.insert(song.sysExBytes.end(), e.body.begin(), e.body.end());
            song.events.push_back({tick, 0xF0, uint8_t(index), uint8_t(index >> 8), uint8_t(index >> 16)});
        } else if (e.status == 0xFF && e.data1 == kMetaTempo && e.body.size() >= 3) {
            song.tempo.setTempo(tick, uint32_t(e.body[0]) << 16 | uint32_t(e.body[1]) << 8 | e.body[2]);
        } else if (e.status == 0xFF && e.data1 >= 0x01 && e.data1 <= 0x0F) {
            addText(song, track, e);
        }
        if (cursors[track].next(next[track])) {
            heads.push_back(next[track].tick << 16 | track);
            std::push_heap(heads.begin(), heads.end(), later);
        }
    }
    for (const auto& c : cursors)
        song.truncated |= c.cut();
    for (auto& block : song.trackTexts)
        if (!block.empty())
            block.push_back('\0');
}

} // namespace

MidiReadError parseMidi(std::span<const uint8_t> bytes, MidiSong& song)
{
    song = MidiSong{};
    if (bytes.size() > kMaxMidiFileBytes)
        return MidiReadError::NotMidi;
    Reader r(unwrapRmid(bytes));
    uint32_t headerSize;
    uint16_t format, declaredTracks, division;
    if (!r.tag("MThd") || !r.be32(headerSize) || headerSize < 6 || !r.be16(format) || !r.be16(declaredTracks)
        || !r.be16(division))
        return MidiReadError::NotMidi;
    if (division == 0 || ((division & 0x8000) && (division & 0xFF) == 0))
        return MidiReadError::NotMidi;
    r.skip(headerSize - 6);
    song.format = format;
    song.division = division;
    song.tempo = TempoMap(division);

    std::vector<TrackData> tracks;
    while (r.left() >= 8) {
        bool isTrack = r.tag("MTrk");
        if (!isTrack)
            r.skip(4);
        uint32_t size = 0;
        r.be32(size);
        if (size > r.left())
            song.truncated = true;
        auto body = r.take(size);
        if (!isTrack)
            continue;
        if (tracks.size() == 0xFFFF) { // track numbers are 16 bits
            song.truncated = true;
            break;
        }
        tracks.push_back({body});
    }
    if (tracks.empty())
        return MidiReadError::NotMidi;
    song.trackCount = uint16_t(tracks.size());

    size_t events = 0, sysExBodies = 0, sysExBytes = 0;
    measureTracks(tracks, format, events, sysExBodies, sysExBytes);
    song.events.reserve(events);
    song.sysEx.reserve(sysExBodies);
    song.sysExBytes.reserve(sysExBytes);
    song.trackTexts.resize(tracks.size());
    mergeTracks(tracks, song);
    song.tempo.shrinkToFit();
    if (song.tempo.microsAt(song.lastTick) > kMaxSongMicros)
        return MidiReadError::TooLong;
    return MidiReadError::None;
}

MidiReadError readMidiFile(const std::string& path, MidiSong& song)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return MidiReadError::FileOpen; // missing, or a folder
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return MidiReadError::FileOpen;
    auto size = in.tellg();
    if (size < 0)
        return MidiReadError::FileOpen;
    if (size_t(size) > kMaxMidiFileBytes)
        return MidiReadError::NotMidi;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return MidiReadError::FileOpen;
    return parseMidi(bytes, song);
}

} // namespace sonbrook
