#include "pipeline/downmix.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace {

enum class SpeakerSide { Left, Right, Centre, Lfe };

struct SpeakerPosition {
    SpeakerSide Where;
    bool Front;
};

// The speaker positions of WAVE_FORMAT_EXTENSIBLE's channel mask, by bit.
constexpr SpeakerPosition SpeakerPositions[] = {
    {SpeakerSide::Left, true},    // front left
    {SpeakerSide::Right, true},   // front right
    {SpeakerSide::Centre, true},  // front centre
    {SpeakerSide::Lfe, true},     // low frequency
    {SpeakerSide::Left, false},   // back left
    {SpeakerSide::Right, false},  // back right
    {SpeakerSide::Left, true},    // front left of centre
    {SpeakerSide::Right, true},   // front right of centre
    {SpeakerSide::Centre, false}, // back centre
    {SpeakerSide::Left, false},   // side left
    {SpeakerSide::Right, false},  // side right
    {SpeakerSide::Centre, false}, // top centre
    {SpeakerSide::Left, false},   // top front left
    {SpeakerSide::Centre, false}, // top front centre
    {SpeakerSide::Right, false},  // top front right
    {SpeakerSide::Left, false},   // top back left
    {SpeakerSide::Centre, false}, // top back centre
    {SpeakerSide::Right, false},  // top back right
};
constexpr int SpeakerPositionCount = int(std::size(SpeakerPositions));

constexpr float MinusThreeDb = float(M_SQRT1_2);

// The positions of the channels: the mask's bits in order; a channel on a bit of no
// known position, or beyond the mask's bits, is spread as a centre is.
std::vector<SpeakerPosition> SpeakerPositionsOf(int Channels, uint32_t Mask)
{
    std::vector<SpeakerPosition> positions(size_t(Channels), {SpeakerSide::Centre, true});
    int channel = 0;
    bool placed = false;
    for (int bit = 0; bit < 32 && channel < Channels; ++bit) {
        if (!(Mask >> bit & 1))
            continue;
        if (bit < SpeakerPositionCount) {
            positions[size_t(channel)] = SpeakerPositions[bit];
            placed = true;
        }
        ++channel;
    }
    if (!placed) {
        positions[0] = {SpeakerSide::Left, true};
        positions[1] = {SpeakerSide::Right, true};
    }
    return positions;
}

} // namespace

std::vector<float> DownmixMatrix(int InChannels, uint32_t ChannelMask, int OutChannels)
{
    std::vector<float> left(static_cast<size_t>(InChannels), 0.0f), right(left);
    const std::vector<SpeakerPosition> positions = SpeakerPositionsOf(InChannels, ChannelMask);
    for (size_t i = 0; i < positions.size(); ++i) {
        const float level = positions[i].Front ? 1.0f : MinusThreeDb;
        switch (positions[i].Where) {
        case SpeakerSide::Left:
            left[i] = level;
            break;
        case SpeakerSide::Right:
            right[i] = level;
            break;
        case SpeakerSide::Centre:
            left[i] = right[i] = level * MinusThreeDb;
            break;
        case SpeakerSide::Lfe:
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
    // No coefficient is negative: a row's sum is its largest possible output.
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
