#include "pipeline/downmix.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace {

enum class Side { Left, Right, Centre, Lfe };

struct Position {
    Side Where;
    bool Front;
};

// The speaker positions of WAVE_FORMAT_EXTENSIBLE's channel mask, by bit.
constexpr Position Positions[] = {
    {Side::Left, true},    // front left
    {Side::Right, true},   // front right
    {Side::Centre, true},  // front centre
    {Side::Lfe, true},     // low frequency
    {Side::Left, false},   // back left
    {Side::Right, false},  // back right
    {Side::Left, true},    // front left of centre
    {Side::Right, true},   // front right of centre
    {Side::Centre, false}, // back centre
    {Side::Left, false},   // side left
    {Side::Right, false},  // side right
    {Side::Centre, false}, // top centre
    {Side::Left, false},   // top front left
    {Side::Centre, false}, // top front centre
    {Side::Right, false},  // top front right
    {Side::Left, false},   // top back left
    {Side::Centre, false}, // top back centre
    {Side::Right, false},  // top back right
};
constexpr int PositionCount = int(std::size(Positions));

constexpr float MinusThreeDb = float(M_SQRT1_2);

// The positions of the channels: the mask's bits in order; a channel on a bit of no
// known position, or beyond the mask's bits, is spread as a centre is.
std::vector<Position> PositionsOf(int Channels, uint32_t Mask)
{
    std::vector<Position> positions(size_t(Channels), {Side::Centre, true});
    int channel = 0;
    bool placed = false;
    for (int bit = 0; bit < 32 && channel < Channels; ++bit) {
        if (!(Mask >> bit & 1))
            continue;
        if (bit < PositionCount) {
            positions[size_t(channel)] = Positions[bit];
            placed = true;
        }
        ++channel;
    }
    if (!placed) {
        positions[0] = {Side::Left, true};
        positions[1] = {Side::Right, true};
    }
    return positions;
}

} // namespace

std::vector<float> DownmixMatrix(int InChannels, uint32_t ChannelMask, int OutChannels)
{
    std::vector<float> left(static_cast<size_t>(InChannels), 0.0f), right(left);
    const std::vector<Position> positions = PositionsOf(InChannels, ChannelMask);
    for (size_t i = 0; i < positions.size(); ++i) {
        const float level = positions[i].Front ? 1.0f : MinusThreeDb;
        switch (positions[i].Where) {
        case Side::Left:
            left[i] = level;
            break;
        case Side::Right:
            right[i] = level;
            break;
        case Side::Centre:
            left[i] = right[i] = level * MinusThreeDb;
            break;
        case Side::Lfe:
            break;
        }
    }
    std::vector<float> matrix = left;
    if (OutChannels == 1) {
        for (size_t i = 0; i < matrix.size(); ++i)
            matrix[i] = (left[i] + right[i]) / 2;
    } else {
        matrix.insert(matrix.end(), right.begin(), right.end());
    }
    // Every coefficient is positive: a row's sum is its largest possible output.
    float largest = 0;
    for (int o = 0; o < OutChannels; ++o) {
        const auto row = matrix.begin() + int64_t(o) * InChannels;
        largest = std::max(largest, float(std::accumulate(row, row + InChannels, 0.0)));
    }
    if (largest > 1)
        for (float& c : matrix)
            c /= largest;
    return matrix;
}
