// How often the output limiter acts on a song at several synthesiser gains, for
// bench/limiter_share_bench.sh: the share of the synthesiser's 64-frame blocks on which the
// limiter's gain is below 1 on some frame (its attack, hold and whole release included).
//
// Each song renders once, at a gain low enough that the limiter never acts, as floating-point
// samples; the synthesiser and its effects scale with the gain, so each candidate gain is that
// rendering scaled, put through a limiter of its own as the stream would.
//
//   limiter_share_bench_tool FONT.sf2 GOAL_PERCENT GAIN[,GAIN...] FILE.mid...
//
// The default gain is always among those measured (marked *). Prints, for each song, the share
// at each gain and whether the default meets the goal; at the end, the largest gain measured
// that meets it on every song.
#include "common/peak_limiter.h"
#include "engine.h"
#include "synth_voices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace sonbrook;

namespace {

constexpr uint32_t kRate = 44100;
constexpr int kBlock = SynthVoices::kBlock;
static_assert(PeakLimiter::kDelay == kBlock, "a block's output is the block before, delayed");

// The reference rendering's gain: 26 dB below FluidSynth's own, far from the limiter.
constexpr double kReferenceGain = 0.01;
static_assert(kReferenceGain < kDefaultSynthGain, "the master volume lowers the default gain only");

// One candidate gain: its own limiter, fed the reference scaled to it.
struct Candidate {
    double gain;
    PeakLimiter limiter{kRate};
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
    std::vector<float> heldLeft = left, heldRight = right, outLeft = left, outRight = right;
    long acted = 0;

    // Limits one block; counts it when what comes out (the block before) is not what went in.
    void take(const float* frames, double scale)
    {
        heldLeft.swap(left);
        heldRight.swap(right);
        for (int i = 0; i < kBlock; ++i) {
            left[i] = float(frames[2 * i] * scale);
            right[i] = float(frames[2 * i + 1] * scale);
        }
        outLeft = left;
        outRight = right;
        limiter.process(outLeft.data(), outRight.data(), kBlock);
        acted += !std::equal(outLeft.begin(), outLeft.end(), heldLeft.begin())
                 || !std::equal(outRight.begin(), outRight.end(), heldRight.begin());
    }
};

std::vector<double> gainsOf(const char* list)
{
    std::vector<double> gains;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        gains.push_back(std::strtod(item.c_str(), nullptr));
    if (std::find(gains.begin(), gains.end(), kDefaultSynthGain) == gains.end())
        gains.push_back(kDefaultSynthGain);
    std::sort(gains.rbegin(), gains.rend());
    return gains;
}

// The shares (percent) at each gain, or nothing when the song cannot be rendered.
std::vector<double> sharesOf(const char* file, const std::vector<double>& gains)
{
    const HSTREAM s = BASS_MIDI_StreamCreateFile(FALSE, file, 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, kRate);
    if (!s)
        return {};
    // The master volume scales the default gain; the reference's is what it rounds to.
    const DWORD volume = DWORD(std::lround(kMasterVolumeFull * kReferenceGain / kDefaultSynthGain));
    const double reference = kDefaultSynthGain * volume / kMasterVolumeFull;
    BASS_MIDI_StreamEvent(s, 0, MIDI_EVENT_MASTERVOL, volume);
    std::vector<Candidate> candidates;
    for (double gain : gains)
        candidates.push_back({gain});
    std::vector<float> chunk(2 * 256 * kBlock);
    long blocks = 0;
    float loudest = 0;
    for (;;) {
        const DWORD got = BASS_ChannelGetData(s, chunk.data(), DWORD(chunk.size() * sizeof(float)));
        if (got == DWORD(-1) || got == 0)
            break;
        const size_t frames = got / (2 * sizeof(float));
        const size_t whole = (frames + kBlock - 1) / kBlock * kBlock;
        std::fill(chunk.begin() + long(2 * frames), chunk.begin() + long(2 * whole), 0.0f); // the end
        for (size_t i = 0; i < 2 * frames; ++i)
            loudest = std::max(loudest, std::fabs(chunk[i]));
        for (size_t first = 0; first < whole; first += kBlock, ++blocks)
            for (Candidate& c : candidates)
                c.take(chunk.data() + 2 * first, c.gain / reference);
    }
    BASS_StreamFree(s);
    if (loudest >= PeakLimiter::kCeiling) {
        std::fprintf(stderr, "%s: the limiter acted on the reference rendering\n", file);
        return {};
    }
    std::vector<double> shares;
    for (const Candidate& c : candidates)
        shares.push_back(blocks ? 100.0 * double(c.acted) / double(blocks) : 0.0);
    return shares;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s FONT.sf2 GOAL_PERCENT GAIN[,GAIN...] FILE.mid...\n", argv[0]);
        return 2;
    }
    const HSOUNDFONT font = BASS_MIDI_FontInit(argv[1], 0);
    const BASS_MIDI_FONT entry{font, -1, 0};
    if (!font || !BASS_MIDI_StreamSetFonts(0, &entry, 1)) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    const double goal = std::strtod(argv[2], nullptr);
    const std::vector<double> gains = gainsOf(argv[3]);
    std::vector<bool> meetsEverywhere(gains.size(), true);
    bool allMet = true;
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each song's line as soon as it is measured
    std::printf("share of blocks the limiter acts on, %s; goal <= %g %% at the default gain %g (*)\n", argv[1], goal,
                kDefaultSynthGain);
    std::printf("%-36s", "file");
    for (double gain : gains) {
        char label[24];
        std::snprintf(label, sizeof label, "%s%.3f", gain == kDefaultSynthGain ? "*" : "", gain);
        std::printf(" %9s", label);
    }
    std::printf("\n");
    for (int i = 4; i < argc; ++i) {
        std::string name = argv[i];
        std::printf("%-36s", name.substr(name.find_last_of('/') + 1).c_str());
        const std::vector<double> shares = sharesOf(argv[i], gains);
        if (shares.empty()) {
            std::printf(" error\n");
            allMet = false;
            continue;
        }
        for (size_t g = 0; g < gains.size(); ++g) {
            std::printf(" %8.3f%%", shares[g]);
            if (shares[g] > goal)
                meetsEverywhere[g] = false;
            if (shares[g] > goal && gains[g] == kDefaultSynthGain)
                allMet = false;
        }
        const auto at = std::find(gains.begin(), gains.end(), kDefaultSynthGain) - gains.begin();
        std::printf("  %s\n", shares[size_t(at)] <= goal ? "ok" : "MISSED");
    }
    const auto best = std::find(meetsEverywhere.begin(), meetsEverywhere.end(), true) - meetsEverywhere.begin();
    if (size_t(best) < gains.size())
        std::printf("largest gain measured that meets the goal on every song: %g\n", gains[size_t(best)]);
    else
        std::printf("no gain measured meets the goal on every song\n");
    std::printf("default gain %g: %s\n", kDefaultSynthGain, allMet ? "meets the goal on every song" : "MISSED");
    BASS_MIDI_FontFree(font);
    return allMet ? 0 : 1;
}
