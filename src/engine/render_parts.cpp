#include "render_parts.h"

#include "midi_file.h"
#include "timeline.h"

#include <algorithm>
#include <numeric>
#include <queue>

namespace sonbrook {

namespace {

constexpr double kReverbSeconds = 1.5; // pre-roll at least: the reverb's and the limiter's build-up
// A released note is still heard this long. A release falls by 96 dB over its time, so 4 s
// covers releases of up to 6.4 s down to 60 dB: 112 of FluidR3's 128 General MIDI presets.
// 1 s cut the tail of a pad with a release of 3 s, audibly, at the boundary.
constexpr double kReleaseSeconds = 4.0;
// A synthesiser started later than another has its chorus and reverb modulation in another
// phase: the same notes then come out with another shimmer, enough to move the loudness of a
// chorus-heavy song by a tenth from one 50 ms to the next. FluidSynth's chorus and reverb
// modulation are back in step every 80 s (measured from 22050 to 48000 Hz; the chorus' own
// 10/3 s cycle is not enough at 48000 Hz), so every pre-roll starts on a multiple of 80 s.
// A part then renders like the whole song, within a step, and its tail dies away at the same
// sample, so the song keeps its length.
constexpr uint64_t kEffectsCycleSeconds = 80;
constexpr double kBoundaryWindowSeconds = 40; // into a cycle, where a boundary may still fall
constexpr uint64_t kBlock = 64;               // the synthesiser's block
constexpr uint64_t kCell = 16 * kBlock;       // the plan's resolution

struct Sounding {
    uint64_t on, off; // frames; `off` includes the release
};

// Each note from its note-on until its release (note-off, or the pedal's release when a
// sustain or sostenuto pedal held it) has died away, by FluidSynth's rules. Where they are
// finer (a sostenuto pedal holds only the notes down when it was pressed; a note-on ends the
// key's earlier note), the notes are taken to sound longer: a plan can only start early.
std::vector<Sounding> soundingNotes(const MidiSong& song, const Timeline& timeline, uint64_t length)
{
    const uint64_t release = uint64_t(kReleaseSeconds * timeline.rate());
    std::vector<Sounding> notes;
    struct Channel {
        std::vector<uint64_t> keys[128]; // onsets of the notes held by their key
        std::vector<uint64_t> held;      // onsets of released notes the pedal holds
        unsigned pedals = 0;             // bit 0: sustain, bit 1: sostenuto
    };
    std::vector<Channel> channels(16);
    auto end = [&](uint64_t on, uint64_t off) { notes.push_back({on, off + release}); };
    auto releasePedal = [&](Channel& c, uint64_t frame) {
        for (uint64_t on : c.held)
            end(on, frame);
        c.held.clear();
    };
    for (const MidiEvent& e : song.events) {
        if (!e.isChannel())
            continue;
        Channel& c = channels[e.status & 0x0F];
        const uint64_t frame = timeline.frameAt(e.tick);
        const int kind = e.status & 0xF0;
        if (kind == 0x90 && e.data2) {
            c.keys[e.data1 & 0x7F].push_back(frame);
        } else if (kind == 0x80 || kind == 0x90) {
            auto& key = c.keys[e.data1 & 0x7F];
            for (uint64_t on : key)
                c.pedals ? c.held.push_back(on) : end(on, frame);
            key.clear();
        } else if (kind == 0xB0 && (e.data1 == 64 || e.data1 == 66)) {
            const unsigned bit = e.data1 == 64 ? 1 : 2;
            c.pedals = e.data2 >= 64 ? c.pedals | bit : c.pedals & ~bit;
            if (!c.pedals)
                releasePedal(c, frame);
        } else if (kind == 0xB0 && e.data1 == 121) {
            // Resetting the controllers lifts the pedals, but what they hold sounds on until
            // the next pedal release.
            c.pedals = 0;
        } else if (kind == 0xB0 && e.data1 == 123) { // all notes off: the pedals keep theirs
            for (auto& key : c.keys) {
                for (uint64_t on : key)
                    c.pedals ? c.held.push_back(on) : end(on, frame);
                key.clear();
            }
        } else if (kind == 0xB0 && e.data1 == 120) { // all sound off
            for (auto& key : c.keys) {
                for (uint64_t on : key)
                    end(on, frame);
                key.clear();
            }
            releasePedal(c, frame);
        }
    }
    for (Channel& c : channels) {
        for (auto& key : c.keys)
            for (uint64_t on : key)
                end(on, length);
        releasePedal(c, length);
    }
    return notes;
}

uint64_t alignDown(uint64_t frame)
{
    return frame / kBlock * kBlock;
}

} // namespace

std::vector<RenderPart> planRenderParts(const MidiSong& song, uint32_t rate, int threads, uint32_t tempo)
{
    const Timeline timeline(song, rate, tempo);
    const uint64_t length = timeline.frameAt(song.lastTick);
    const std::vector<RenderPart> whole{{0, 0, length}};
    if (threads < 2)
        return whole;

    std::vector<Sounding> notes = soundingNotes(song, timeline, length);
    std::sort(notes.begin(), notes.end(), [](const Sounding& a, const Sounding& b) { return a.on < b.on; });

    const size_t cells = size_t((length + kCell - 1) / kCell);
    // Where a part beginning at each cell must start: before the onset of every note still heard
    // there, and early enough for the reverb.
    const uint64_t reverb = uint64_t(kReverbSeconds * rate);
    std::vector<uint64_t> preRoll(cells, 0);
    {
        auto later = [](const Sounding& a, const Sounding& b) { return a.on > b.on; };
        std::priority_queue<Sounding, std::vector<Sounding>, decltype(later)> heard(later); // earliest onset on top
        size_t next = 0;
        for (size_t c = 1; c < cells; ++c) {
            const uint64_t at = c * kCell;
            while (next < notes.size() && notes[next].on < at)
                heard.push(notes[next++]);
            while (!heard.empty() && heard.top().off <= at)
                heard.pop(); // a note that ended earlier does not count
            const uint64_t start = std::min(at > reverb ? at - reverb : 0, heard.empty() ? at : heard.top().on);
            preRoll[c] = alignDown(start);
        }
    }

    // A part spans whole effects cycles, of 80 s; its boundary falls early in the cycle after
    // it, at the first cell whose pre-roll can start with the cycle: where every note still
    // heard began in the cycle and the reverb has had its time.
    const uint64_t cycle = std::lcm(kEffectsCycleSeconds * rate, kBlock);
    const uint64_t window = uint64_t(kBoundaryWindowSeconds * rate);
    std::vector<size_t> boundaries;
    for (uint64_t start = cycle; start < length; start += cycle) {
        for (size_t c = size_t(start / kCell) + 1; c < cells && c * kCell <= start + window; ++c) {
            if (preRoll[c] >= start) {
                preRoll[c] = start;
                boundaries.push_back(c);
                break;
            }
        }
    }

    std::vector<RenderPart> parts{{0, 0, length}};
    uint64_t extra = 0;
    for (size_t c : boundaries) {
        const uint64_t at = c * kCell;
        parts.back().to = at;
        parts.push_back({preRoll[c], at, length});
        extra += at - preRoll[c];
    }
    // Pre-rolls that add up to half the song win nothing over one thread.
    return extra * 2 < length ? parts : whole;
}

std::vector<RenderPart> planRenderParts(const std::string& path, uint32_t rate, int threads, uint32_t tempo)
{
    MidiSong song;
    if (threads < 2 || readMidiFile(path, song) != MidiReadError::None)
        return planRenderParts(MidiSong{}, rate, 1);
    return planRenderParts(song, rate, threads, tempo);
}

} // namespace sonbrook
