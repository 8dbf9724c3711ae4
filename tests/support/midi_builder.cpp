/*
 * Builds Standard MIDI File bytes in memory. MidiTrack stamps each event with its current tick,
 * which at() sets, and chunk() sorts the events and writes the gaps between them as
 * variable-length quantities. MidiBuilder puts the header in front of each track's chunk. Because
 * of the final sort, events can be added out of time order, while events at the same tick keep the
 * order they were added. The file helpers, TempDir and filesIn support the tests that write these
 * songs to disk.
 */
#include "midi_builder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sonbrook::test {

// Produces big-endian groups of 7 bits, with 0x80 set on every byte but the last. For example, 200
// gives 0x81 0x48, and 0 gives the single byte 0x00.
std::vector<uint8_t> vlq(uint32_t n)
{
    std::vector<uint8_t> out{uint8_t(n & 0x7F)};
    while (n >>= 7)
        out.insert(out.begin(), uint8_t(0x80 | (n & 0x7F)));
    return out;
}

MidiTrack& MidiTrack::event(std::vector<uint8_t> bytes)
{
    events_.push_back({tick_, std::move(bytes)});
    return *this;
}

MidiTrack& MidiTrack::sysEx(const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> bytes{0xF0};
    // The length counts the body plus the closing F7, so a 4-byte body is written with length 5.
    const auto length = vlq(uint32_t(body.size() + 1));
    bytes.insert(bytes.end(), length.begin(), length.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    bytes.push_back(0xF7);
    return event(std::move(bytes));
}

MidiTrack& MidiTrack::note(int chan, int key, int vel, uint32_t ticks)
{
    // Adds the note off at start + ticks, then moves the cursor back to start, so chained notes
    // sound together as a chord.
    const uint32_t start = tick_;
    noteOn(chan, key, vel);
    at(start + ticks).noteOff(chan, key);
    return at(start);
}

MidiTrack& MidiTrack::tempo(uint32_t us)
{
    // The tempo is written as three big-endian bytes, and bits above 24 are dropped. For example,
    // 500000 gives 07 A1 20.
    return event({0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
}

MidiTrack& MidiTrack::meta(uint8_t type, const std::string& text)
{
    std::vector<uint8_t> bytes{0xFF, type};
    auto len = vlq(uint32_t(text.size()));
    bytes.insert(bytes.end(), len.begin(), len.end());
    bytes.insert(bytes.end(), text.begin(), text.end());
    return event(std::move(bytes));
}

std::vector<uint8_t> MidiTrack::chunk(bool end) const
{
    // The sort works on a copy, so chunk stays const. Because it is stable, a zero-length note
    // keeps its on before its off.
    auto sorted = events_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
    std::vector<uint8_t> data;
    uint32_t now = 0;
    for (const auto& e : sorted) {
        // The events are sorted, so this difference is never negative.
        auto d = vlq(e.tick - now);
        data.insert(data.end(), d.begin(), d.end());
        data.insert(data.end(), e.bytes.begin(), e.bytes.end());
        now = e.tick;
    }
    // End of Track is written at delta 0 after the last event.
    if (end)
        data.insert(data.end(), {0x00, 0xFF, 0x2F, 0x00});
    // The chunk length is written as four big-endian bytes.
    std::vector<uint8_t> out{'M',
                             'T',
                             'r',
                             'k',
                             uint8_t(data.size() >> 24),
                             uint8_t(data.size() >> 16),
                             uint8_t(data.size() >> 8),
                             uint8_t(data.size())};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

MidiTrack& MidiBuilder::track()
{
    tracks_.emplace_back();
    return tracks_.back();
}

std::vector<uint8_t> MidiBuilder::bytes() const
{
    // The header's body length is 6, followed by the format, the track count and the division,
    // each as 16-bit big-endian.
    std::vector<uint8_t> out{'M',
                             'T',
                             'h',
                             'd',
                             0,
                             0,
                             0,
                             6,
                             uint8_t(format_ >> 8),
                             uint8_t(format_),
                             uint8_t(tracks_.size() >> 8),
                             uint8_t(tracks_.size()),
                             uint8_t(division_ >> 8),
                             uint8_t(division_)};
    for (const auto& t : tracks_) {
        auto c = t.chunk();
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

std::string MidiBuilder::save(const std::string& path) const
{
    writeFile(path, bytes());
    return path;
}

MidiBuilder clippingSong(uint32_t ticks)
{
    MidiBuilder b;
    MidiTrack& t = b.track();
    for (int chan = 0; chan < 16; ++chan) {
        // Channel index 9, the General MIDI percussion channel, is skipped. Each of the other 15
        // channels gets program 30 + chan and controller 7 at 127.
        if (chan == 9)
            continue;
        t.at(0).program(chan, 30 + chan).control(chan, 7, 127);
        // Sixteen keys per channel, raised by chan % 3 semitones. All start at tick 0 because
        // note() moves the cursor back.
        for (int key : {24, 31, 36, 40, 43, 48, 52, 55, 60, 64, 67, 72, 76, 79, 84, 88})
            t.at(0).note(chan, key + chan % 3, 127, ticks);
    }
    return b;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The stream state is checked after writing, so a path that cannot be opened, or a failed
    // write, throws.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file; a path that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), {}};
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "sonbrook-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and creates the folder.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::set<std::string> filesIn(const std::string& folder)
{
    std::set<std::string> names;
    // Not recursive, and only bare names are stored, not full paths.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace sonbrook::test
