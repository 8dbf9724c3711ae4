#include "midi_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace sonbrook {
namespace {

// Larger files are not MIDI in any practical sense; refusing them bounds memory.
constexpr size_t kMaxFileBytes = 64u << 20;
// Beyond this a tick count is corrupt: even at 1 tick per microsecond it is half an hour.
constexpr uint64_t kMaxTick = 0x7FFFFFFF;

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t left() const { return bytes_.size() - pos_; }
    bool atEnd() const { return pos_ >= bytes_.size(); }
    size_t pos() const { return pos_; }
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
        if (left() < 4) return false;
        v = uint32_t(bytes_[pos_]) << 24 | uint32_t(bytes_[pos_ + 1]) << 16 | uint32_t(bytes_[pos_ + 2]) << 8 | bytes_[pos_ + 3];
        pos_ += 4;
        return true;
    }
    bool be16(uint16_t& v)
    {
        if (left() < 2) return false;
        v = uint16_t(bytes_[pos_] << 8 | bytes_[pos_ + 1]);
        pos_ += 2;
        return true;
    }
    // Variable-length quantity: at most 4 bytes.
    bool vlq(uint32_t& v)
    {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            if (atEnd()) return false;
            uint8_t b = byte();
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool tag(const char* id)
    {
        if (left() < 4 || std::memcmp(bytes_.data() + pos_, id, 4) != 0) return false;
        pos_ += 4;
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A RIFF RMID file carries a standard MIDI file in its "data" chunk.
std::span<const uint8_t> unwrapRmid(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "RMID", 4) != 0)
        return bytes;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        uint32_t size = le32(bytes.data() + pos + 4);
        size_t body = pos + 8;
        size_t avail = std::min<size_t>(size, bytes.size() - body);
        if (std::memcmp(bytes.data() + pos, "data", 4) == 0) return bytes.subspan(body, avail);
        pos = body + avail + (avail & 1);
    }
    return {};
}

size_t channelDataBytes(uint8_t status) { return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2; }

size_t systemCommonDataBytes(uint8_t status)
{
    switch (status) {
    case 0xF1: case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;
    }
}

// Reads one track's events, starting at tick `origin`. Returns false when the track
// stopped early (truncated or corrupt); what was read is kept.
bool readTrack(Reader r, uint16_t track, uint64_t origin, MidiSong& song, std::vector<MidiEvent>& out, uint64_t& endTick)
{
    uint64_t tick = origin;
    uint8_t running = 0;
    endTick = origin;
    while (!r.atEnd()) {
        uint32_t delta;
        if (!r.vlq(delta)) return false;
        tick += delta;
        if (tick > kMaxTick) return false;
        if (r.atEnd()) return false;

        MidiEvent e;
        e.tick = uint32_t(tick);
        e.track = track;
        uint8_t b = r.peek();
        if (b >= 0x80) {
            e.status = r.byte();
        } else if (running) {
            e.status = running; // running status survives meta and SysEx events
        } else {
            return false;
        }

        if (e.isChannel()) {
            running = e.status;
            size_t n = channelDataBytes(e.status);
            if (r.left() < n) return false;
            e.data1 = r.byte() & 0x7F;
            if (n == 2) e.data2 = r.byte() & 0x7F;
        } else if (e.status == 0xF0 || e.status == 0xF7 || e.status == 0xFF) {
            if (e.status == 0xFF) {
                if (r.atEnd()) return false;
                e.data1 = r.byte();
            }
            uint32_t len;
            if (!r.vlq(len)) return false;
            if (len > r.left()) return false;
            auto body = r.take(len);
            e.payloadOffset = uint32_t(song.payload.size());
            e.payloadSize = len;
            song.payload.insert(song.payload.end(), body.begin(), body.end());
        } else {
            // System common or real-time bytes do not belong in files; step over them.
            size_t n = systemCommonDataBytes(e.status);
            if (r.left() < n) return false;
            r.skip(n);
            continue;
        }
        out.push_back(e);
        endTick = tick;
        if (e.isMeta(kMetaEndOfTrack)) return true;
    }
    return true;
}

void collectTexts(MidiSong& song)
{
    song.trackTexts.assign(song.trackCount, {});
    // Track texts in file order: events are still grouped by track here.
    for (const auto& e : song.events) {
        if (e.status != 0xFF || e.data1 < 0x01 || e.data1 > 0x0F) continue;
        auto p = song.payloadOf(e);
        std::string text(p.begin(), p.end());
        song.trackTexts[e.track].push_back(text);
    }
}

} // namespace

MidiReadError parseMidi(std::span<const uint8_t> bytes, MidiSong& song)
{
    song = MidiSong{};
    Reader r(unwrapRmid(bytes));
    uint32_t headerSize;
    uint16_t format, declaredTracks, division;
    if (!r.tag("MThd") || !r.be32(headerSize) || headerSize < 6 || !r.be16(format) || !r.be16(declaredTracks)
        || !r.be16(division))
        return MidiReadError::NotMidi;
    if (division == 0 || ((division & 0x8000) && (division & 0xFF) == 0)) return MidiReadError::NotMidi;
    r.skip(headerSize - 6);
    song.format = format;
    song.division = division;

    uint64_t origin = 0;
    while (r.left() >= 8) {
        bool isTrack = r.tag("MTrk");
        if (!isTrack) r.skip(4);
        uint32_t size = 0;
        r.be32(size);
        if (size > r.left()) song.truncated = true;
        auto body = r.take(size);
        if (!isTrack) continue;
        if (song.trackCount == 0xFFFF) break;
        uint64_t endTick;
        if (!readTrack(Reader(body), song.trackCount, origin, song, song.events, endTick)) song.truncated = true;
        ++song.trackCount;
        if (format == 2) origin = endTick; // format 2 tracks are independent songs played in turn
    }
    if (song.trackCount == 0) return MidiReadError::NotMidi;

    collectTexts(song);
    std::stable_sort(song.events.begin(), song.events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
    for (const auto& e : song.events) {
        song.lastTick = std::max(song.lastTick, e.tick);
        if (e.isMeta(kMetaLyric) || e.isMeta(kMetaText)) {
            auto p = song.payloadOf(e);
            (e.data1 == kMetaLyric ? song.lyrics : song.texts).push_back({e.track, e.tick, std::string(p.begin(), p.end())});
        }
    }
    return MidiReadError::None;
}

MidiReadError readMidiFile(const std::string& path, MidiSong& song)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return MidiReadError::FileOpen; // missing, or a folder
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return MidiReadError::FileOpen;
    auto size = in.tellg();
    if (size < 0) return MidiReadError::FileOpen;
    if (size_t(size) > kMaxFileBytes) return MidiReadError::NotMidi;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return MidiReadError::FileOpen;
    return parseMidi(bytes, song);
}

} // namespace sonbrook
