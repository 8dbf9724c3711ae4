#include "render_parts.h"

#include "midi_file.h"
#include "timeline.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>

namespace sonbrook {

namespace {

constexpr double kMinSplitSeconds = 30; // shorter songs render in about the time a second synthesiser takes to load
constexpr double kPartSeconds = 50;     // of audio: what a part waiting for its turn keeps on disk (9 MiB at 44100 Hz)
constexpr double kReverbSeconds = 1.5;  // pre-roll at least: the reverb's and the limiter's build-up
// A released note is still heard this long. A release falls by 96 dB over its time, so 4 s
// covers releases of up to 6.4 s down to 60 dB: 112 of FluidR3's 128 General MIDI presets.
// 1 s cut the tail of a pad with a release of 3 s, audibly, at the boundary.
constexpr double kReleaseSeconds = 4.0;
// A synthesiser started later than another has its chorus and reverb modulation in another
// phase: the same notes then come out with another shimmer, enough to move the loudness of a
// chorus-heavy song by a tenth from one 50 ms to the next. FluidSynth's chorus (0.3 Hz) comes
// back to its phase every 10/3 s, so parts start on multiples of that (and of the block); the
// chorus and the reverb's modulation are back in step together every 80 s (measured), where
// the last part starts, so that its tail dies away at the same sample and the song keeps its
// length.
constexpr uint64_t kEffectsCycleSeconds = 80;
constexpr uint64_t kBlock = 64;         // the synthesiser's block
constexpr uint64_t kCell = 16 * kBlock; // the plan's resolution

struct Sounding {
    uint64_t on, off; // frames; `off` includes the release
};

// Each note from its note-on until its release (note-off, or the pedal's release when a
// sustain or sostenuto pedal held it) has died away.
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
        } else if (kind == 0xB0 && e.data1 == 121) { // reset controllers lifts the pedals
            c.pedals = 0;
            releasePedal(c, frame);
        } else if (kind == 0xB0 && (e.data1 == 120 || e.data1 == 123)) { // all sound or notes off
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

std::vector<RenderPart> planRenderParts(const MidiSong& song, uint32_t rate, int threads)
{
    const Timeline timeline(song, rate);
    const uint64_t length = timeline.frameAt(song.lastTick);
    const std::vector<RenderPart> whole{{0, 0, length}};
    if (threads < 2 || length < uint64_t(kMinSplitSeconds * rate))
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

    // A part spans whole chorus cycles, about kPartSeconds; its boundary falls in the cycle
    // after that, where the pre-roll back to the start of a cycle costs least.
    const uint64_t chorusCycle = std::lcm((uint64_t(rate) * 10 + 1) / 3, kBlock);
    const uint64_t effectsCycle = std::lcm(kEffectsCycleSeconds * rate, kBlock);
    const uint64_t span = chorusCycle * std::max<uint64_t>(1, std::llround(kPartSeconds * rate / chorusCycle));
    // The cell in [first, last] whose pre-roll, back to a multiple of `cycle`, costs least with
    // half its distance from `wanted` (the imbalance it causes).
    auto cheapest = [&](size_t first, size_t last, uint64_t cycle, size_t wanted) {
        size_t best = first;
        double bestCost = -1;
        for (size_t c = first; c <= last; ++c) {
            const double cost = double(c * kCell - preRoll[c] / cycle * cycle)
                                + double(c > wanted ? c - wanted : wanted - c) * kCell / 2;
            if (bestCost < 0 || cost < bestCost)
                best = c, bestCost = cost;
        }
        preRoll[best] = preRoll[best] / cycle * cycle;
        return best;
    };
    std::vector<size_t> boundaries;
    for (uint64_t from = span; from < length; from += span) {
        const size_t first = std::max<size_t>(boundaries.empty() ? 1 : boundaries.back() + 1, size_t(from / kCell));
        const size_t last = std::min<size_t>(cells - 1, size_t((from + chorusCycle) / kCell));
        if (first > last)
            break;
        boundaries.push_back(cheapest(first, last, chorusCycle, first));
    }
    // The last part's pre-roll goes back to the effects' cycle: it may move on for that.
    if (!boundaries.empty()) {
        const size_t wanted = boundaries.back();
        boundaries.pop_back();
        const size_t first = boundaries.empty() ? 1 : boundaries.back() + 1;
        boundaries.push_back(cheapest(first, cells - 1, effectsCycle, wanted));
        // Just after the boundary before it, it leaves a part shorter than that part's pre-roll,
        // which costs more than it gains: that part joins the one before it.
        if (boundaries.size() >= 2) {
            const size_t before = boundaries[boundaries.size() - 2];
            if ((boundaries.back() - before) * kCell < before * kCell - preRoll[before])
                boundaries.erase(boundaries.end() - 2);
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

std::vector<RenderPart> planRenderParts(const std::string& path, uint32_t rate, int threads)
{
    MidiSong song;
    if (threads < 2 || readMidiFile(path, song) != MidiReadError::None)
        return planRenderParts(MidiSong{}, rate, 1);
    return planRenderParts(song, rate, threads);
}

} // namespace sonbrook
