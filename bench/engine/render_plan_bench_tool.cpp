// What splitting a song in parts gives on more cores than this machine has, for
// bench/render_plan_bench.sh: the parts that `planRenderParts` makes of each song, the
// pre-roll they render on top of the song, and the speed-up of the rendering on 2 to 32 cores
// when each part goes, in order, to the first renderer free, a part's cost being the frames
// it renders. The cost of a frame is taken as equal everywhere: a song denser in one part
// than another gains less.
//
//   render_plan_bench_tool FILE.mid...
#include "engine/render_parts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <queue>
#include <vector>

namespace {

// The frames the slowest renderer works through when `cores` take the parts in order.
double span(const std::vector<sonbrook::RenderPart>& parts, int cores)
{
    std::priority_queue<double, std::vector<double>, std::greater<>> freeAt;
    for (int c = 0; c < cores; ++c)
        freeAt.push(0);
    double last = 0;
    for (const sonbrook::RenderPart& part : parts) {
        const double done = freeAt.top() + double(part.to - part.preRoll);
        freeAt.pop();
        freeAt.push(done);
        last = std::max(last, done);
    }
    return last;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.mid...\n", argv[0]);
        return 2;
    }
    constexpr uint32_t kRate = 44100;
    const int coreCounts[] = {2, 4, 8, 16, 32};
    std::printf("%-28s %7s %6s %9s", "file", "minutes", "parts", "pre-roll");
    for (int cores : coreCounts)
        std::printf(" %5d cores", cores);
    std::printf("\n");
    for (int i = 1; i < argc; ++i) {
        // Any count of 2 or more gives the same plan: the parts follow the song, not the cores.
        const std::vector<sonbrook::RenderPart> parts = sonbrook::planRenderParts(argv[i], kRate, 2, 1000);
        const double length = double(parts.back().to);
        double preRoll = 0;
        for (const sonbrook::RenderPart& part : parts)
            preRoll += double(part.from - part.preRoll);
        const char* slash = std::strrchr(argv[i], '/');
        const char* name = slash ? slash + 1 : argv[i];
        std::printf("%-28s %7.1f %6zu %8.1f%%", name, length / kRate / 60, parts.size(), 100 * preRoll / length);
        for (int cores : coreCounts)
            std::printf(" %10.2fx", length / span(parts, cores));
        std::printf("\n");
    }
    return 0;
}
