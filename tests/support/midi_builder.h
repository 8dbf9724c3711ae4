// Builds Standard MIDI Files in memory for tests.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace sonbrook::test {

class MidiTrack {
public:
    MidiTrack& at(uint32_t tick)
    {
        tick_ = tick;
        return *this;
    }
    MidiTrack& event(std::vector<uint8_t> bytes);
    MidiTrack& noteOn(int chan, int key, int vel) { return event({uint8_t(0x90 | chan), uint8_t(key), uint8_t(vel)}); }
    MidiTrack& noteOff(int chan, int key) { return event({uint8_t(0x80 | chan), uint8_t(key), 0}); }
    MidiTrack& note(int chan, int key, int vel, uint32_t ticks);
    MidiTrack& program(int chan, int prog) { return event({uint8_t(0xC0 | chan), uint8_t(prog)}); }
    MidiTrack& control(int chan, int cc, int value)
    {
        return event({uint8_t(0xB0 | chan), uint8_t(cc), uint8_t(value)});
    }
    // A SysEx event with `body` between its F0 and its closing F7.
    MidiTrack& sysEx(const std::vector<uint8_t>& body);
    MidiTrack& tempo(uint32_t microsPerQuarter);
    MidiTrack& meta(uint8_t type, const std::string& text);
    MidiTrack& lyric(const std::string& text) { return meta(0x05, text); }
    MidiTrack& text(const std::string& text) { return meta(0x01, text); }

    // The track chunk, events in time order (stable), ended by End of Track unless `end` is false.
    std::vector<uint8_t> chunk(bool end = true) const;

private:
    struct Timed {
        uint32_t tick;
        std::vector<uint8_t> bytes;
    };
    std::vector<Timed> events_;
    uint32_t tick_ = 0;
};

class MidiBuilder {
public:
    explicit MidiBuilder(uint16_t format = 1, uint16_t division = 480) : format_(format), division_(division) {}
    MidiTrack& track();
    std::vector<uint8_t> bytes() const;
    // Writes the file and returns its path.
    std::string save(const std::string& path) const;

private:
    uint16_t format_, division_;
    std::vector<MidiTrack> tracks_;
};

// A dense chord at full velocity on every melodic channel, `ticks` long: far above full scale
// at the synthesiser's default volume.
MidiBuilder clippingSong(uint32_t ticks);

std::vector<uint8_t> vlq(uint32_t n);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

// A fresh empty folder under the system's temporary folder, removed at exit of the test.
// The tick `seconds` into a song of division 480 at the default tempo (120 beats a minute).
inline uint32_t ticksAt(double seconds)
{
    return uint32_t(seconds * 960);
}

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The names of the entries of `folder`.
std::set<std::string> filesIn(const std::string& folder);

// Real General MIDI fonts from Debian packages.
inline const char* const kSmallFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
inline const char* const kFullFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2"; // with GS variation banks

} // namespace sonbrook::test
