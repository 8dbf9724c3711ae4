#include "render_parts.h"

#include "engine/timeline.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>

namespace sonbrook {

namespace {

constexpr double kMinSplitSeconds = 30; // shorter songs render in about the time a second synthesiser takes to load
constexpr double kPartSeconds = 45; // of audio: what a part waiting for its turn holds (8 MiB at 44100 Hz)
constexpr double kReverbSeconds = 1.5; // pre-roll at least: the reverb's and the limiter's build-up
constexpr double kReleaseSeconds = 1.0; // a released note is still heard this long
constexpr double kSearchShare = 0.2; // a boundary moves at most this share of a part to find a quieter place
constexpr double kNoteWork = 0.25; // work of a sounding note, against the fixed work of a frame (effects, mixing)
// FluidSynth's chorus and reverb modulation come back to the same phase together every 80 s
// (measured); a synthesiser started at a multiple of that renders exactly as one started at 0
// would. The last part starts there, so that its tail dies away at the same sample and the
// song keeps its length.
constexpr uint64_t kEffectsCycleSeconds = 80;
constexpr uint64_t kBlock = 64; // the synthesiser's block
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
        std::vector<uint64_t> held; // onsets of released notes the pedal holds
        unsigned pedals = 0; // bit 0: sustain, bit 1: sostenuto
    };
    std::vector<Channel> channels(16);
    auto end = [&](uint64_t on, uint64_t off) { notes.push_back({on, off + release}); };
    auto releasePedal = [&](Channel& c, uint64_t frame) {
        for (uint64_t on : c.held) end(on, frame);
        c.held.clear();
    };
    for (const MidiEvent& e : song.events) {
        if (!e.isChannel()) continue;
        Channel& c = channels[e.status & 0x0F];
        const uint64_t frame = timeline.frameAt(e.tick);
        const int kind = e.status & 0xF0;
        if (kind == 0x90 && e.data2) {
            c.keys[e.data1 & 0x7F].push_back(frame);
        } else if (kind == 0x80 || kind == 0x90) {
            auto& key = c.keys[e.data1 & 0x7F];
            for (uint64_t on : key) c.pedals ? c.held.push_back(on) : end(on, frame);
            key.clear();
        } else if (kind == 0xB0 && (e.data1 == 64 || e.data1 == 66)) {
            const unsigned bit = e.data1 == 64 ? 1 : 2;
            c.pedals = e.data2 >= 64 ? c.pedals | bit : c.pedals & ~bit;
            if (!c.pedals) releasePedal(c, frame);
        } else if (kind == 0xB0 && e.data1 == 121) { // reset controllers lifts the pedals
            c.pedals = 0;
            releasePedal(c, frame);
        } else if (kind == 0xB0 && (e.data1 == 120 || e.data1 == 123)) { // all sound or notes off
            for (auto& key : c.keys) {
                for (uint64_t on : key) end(on, frame);
                key.clear();
            }
            releasePedal(c, frame);
        }
    }
    for (Channel& c : channels) {
        for (auto& key : c.keys)
            for (uint64_t on : key) end(on, length);
        releasePedal(c, length);
    }
    return notes;
}

uint64_t alignDown(uint64_t frame) { return frame / kBlock * kBlock; }

} // namespace

std::vector<RenderPart> planRenderParts(const MidiSong& song, uint32_t rate, int threads)
{
    const Timeline timeline(song, rate);
    const uint64_t length = timeline.frameAt(song.lastTick);
    const std::vector<RenderPart> whole{{0, 0, length}};
    if (threads < 2 || length < uint64_t(kMinSplitSeconds * rate)) return whole;

    std::vector<Sounding> notes = soundingNotes(song, timeline, length);
    std::sort(notes.begin(), notes.end(), [](const Sounding& a, const Sounding& b) { return a.on < b.on; });

    // The work of the song up to each cell: a fixed share per frame and one per sounding note.
    const size_t cells = size_t((length + kCell - 1) / kCell);
    std::vector<double> work(cells + 1, 0.0);
    {
        std::vector<int64_t> change(cells + 1, 0);
        for (const Sounding& n : notes) {
            ++change[std::min<uint64_t>(n.on / kCell, cells)];
            --change[std::min<uint64_t>((n.off + kCell - 1) / kCell, cells)];
        }
        int64_t sounding = 0;
        for (size_t c = 0; c < cells; ++c) {
            sounding += change[c];
            work[c + 1] = work[c] + 1.0 + kNoteWork * double(sounding);
        }
    }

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
            while (next < notes.size() && notes[next].on < at) heard.push(notes[next++]);
            while (!heard.empty() && heard.top().off <= at) heard.pop(); // a note that ended earlier does not count
            const uint64_t start = std::min(at > reverb ? at - reverb : 0, heard.empty() ? at : heard.top().on);
            preRoll[c] = alignDown(start);
        }
    }

    const uint64_t cycle = std::lcm(kEffectsCycleSeconds * rate, kBlock);
    const int partsPerThread = std::max(1, int(std::ceil(double(length) / (threads * kPartSeconds * rate))));
    const int count = threads * partsPerThread;
    const double reach = kSearchShare * double(cells) / count;
    std::vector<size_t> boundaries;
    for (int k = 1; k < count; ++k) {
        // The balanced place, then the cell nearby that costs least: its pre-roll plus half its
        // distance from that place (the imbalance it causes).
        const double share = work[cells] * k / count;
        const size_t target = size_t(std::lower_bound(work.begin(), work.end(), share) - work.begin());
        // The last part's pre-roll goes back to the effects' cycle: it may look further on.
        const bool lastPart = k + 1 == count;
        const size_t first = std::max<size_t>({boundaries.empty() ? 1 : boundaries.back() + 1,
                                               target > reach ? size_t(target - reach) : 1});
        const size_t last = lastPart ? cells - 1 : std::min<size_t>(cells - 1, size_t(target + reach));
        size_t best = 0;
        double bestCost = 0;
        for (size_t c = first; c <= last; ++c) {
            if (lastPart) preRoll[c] = preRoll[c] / cycle * cycle;
            const double cost = double(c * kCell - preRoll[c]) + double(c > target ? c - target : target - c) * kCell / 2;
            if (!best || cost < bestCost) best = c, bestCost = cost;
        }
        if (best) boundaries.push_back(best);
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
    if (threads < 2 || readMidiFile(path, song) != MidiReadError::None) return planRenderParts(MidiSong{}, rate, 1);
    return planRenderParts(song, rate, threads);
}

} // namespace sonbrook
