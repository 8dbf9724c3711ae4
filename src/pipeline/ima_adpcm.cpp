/*
 * Decodes and encodes IMA ADPCM blocks in the layout ima_adpcm.h describes. A ChannelState holds
 * one channel's predictor and step index, and its Apply is the only code that moves them: decoding
 * feeds it stored codes, while encoding picks each code from the sample and then applies it, so
 * the encoder predicts exactly what a decoder will. CodeByte maps a code number to its byte for
 * mono or stereo, so DecodeBlock and EncodeBlock share one layout. Encoder carries each channel's
 * step index from one block to the next.
 */
#include "pipeline/ima_adpcm.h"

#include <algorithm>

namespace ima_adpcm {
namespace {

constexpr int StepTable[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
                               25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
                               88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
                               307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
                               1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
                               3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
                               12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int IndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr int MaxStepIndex = 88;

// The full 16-bit range, as sox and ffmpeg decode: a full-scale negative sample
// is -32768, not one step short of it.
int16_t ClampSample(int Value)
{
    return static_cast<int16_t>(std::clamp(Value, -32768, 32767));
}

// Predictor is the last decoded sample and stays in the int16 range; Index selects the StepTable
// entry and stays within 0..MaxStepIndex.
struct ChannelState {
    int Predictor;
    int Index;

    // The decoder's rule, which the encoder follows too so both stay in step.
    int16_t Apply(int Code)
    {
        int step = StepTable[Index];
        int diff = step >> 3;
        if (Code & 4)
            diff += step;
        if (Code & 2)
            diff += step >> 1;
        if (Code & 1)
            diff += step >> 2;
        // Bit 8 of the code is the sign; bits 4, 2 and 1 add the step, half of it and a quarter of
        // it to a base of an eighth. For example, step 7 and code 6 give 0 + 7 + 3 = 10.
        Predictor = ClampSample(Code & 8 ? Predictor - diff : Predictor + diff);
        Index = std::clamp(Index + IndexTable[Code], 0, MaxStepIndex);
        return static_cast<int16_t>(Predictor);
    }

    // Takes the code bits from the sign and the magnitude, largest first. For example, at Index 0
    // (step 7), a difference of 10 sets 4 (leaving 3), then 2 (3 >= 3, leaving 0), but not 1, so
    // the code is 6; Apply then moves Predictor by 10 and Index by 6.
    int Encode(int Sample)
    {
        int step = StepTable[Index];
        int diff = Sample - Predictor;
        int code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        if (diff >= step) {
            code |= 4;
            diff -= step;
        }
        if (diff >= step >> 1) {
            code |= 2;
            diff -= step >> 1;
        }
        if (diff >= step >> 2)
            code |= 1;
        Apply(code);
        return code;
    }
};

// The byte of Block that holds code number Code of Channel (after the headers),
// and whether it is the high nibble.
size_t CodeByte(int Channels, int Channel, size_t Code)
{
    // Only the byte offset is returned: callers take the low nibble for even code numbers and the
    // high one for odd. For example, mono code 5 is in byte 6, and stereo code 9 of channel 1 is
    // in byte 8 + 8 + 4 + 0 = 20.
    if (Channels == 1)
        return 4 + Code / 2;
    // Stereo: groups of 8 codes (4 bytes) per channel, left then right.
    return 8 + (Code / 8) * 8 + size_t(Channel) * 4 + (Code % 8) / 2;
}

} // namespace

// The header's sample is the first frame, and each code adds one more. For example, a 256-byte
// mono block holds 2 * 252 + 1 = 505 frames, and a 512-byte stereo block holds 504 + 1 = 505.
int FramesPerBlock(size_t BlockSize, int Channels)
{
    if (Channels == 1)
        return BlockSize > 4 ? int(2 * (BlockSize - 4) + 1) : 0;
    if (Channels == 2)
        return BlockSize > 8 && (BlockSize - 8) % 8 == 0 ? int(BlockSize - 8 + 1) : 0;
    return 0;
}

// Stereo is cut down to whole 8-byte groups. For example, 20 bytes give (12 / 8) * 8 + 1 = 9
// frames.
int FramesInPart(size_t Bytes, int Channels)
{
    if (Bytes < 4 * size_t(Channels))
        return 0;
    // Mono codes come two to a byte; stereo codes in groups of 8 frames (8 bytes).
    return Channels == 1 ? int(2 * (Bytes - 4) + 1) : int((Bytes - 8) / 8 * 8 + 1);
}

bool DecodeBlock(const uint8_t* Block, size_t BlockSize, int Channels, int16_t* Out)
{
    int frames = FramesPerBlock(BlockSize, Channels);
    ChannelState state[2]{};
    for (int c = 0; c < Channels; ++c) {
        const uint8_t* h = Block + 4 * c;
        state[c].Predictor = ClampSample(int16_t(h[0] | h[1] << 8));
        state[c].Index = h[2];
        if (state[c].Index > MaxStepIndex)
            return false;
        // The header's sample is output as the block's first frame, unchanged.
        Out[c] = static_cast<int16_t>(state[c].Predictor);
    }
    for (int c = 0; c < Channels; ++c) {
        for (int i = 0; i + 1 < frames; ++i) {
            uint8_t byte = Block[CodeByte(Channels, c, size_t(i))];
            int code = i % 2 ? byte >> 4 : byte & 0x0F;
            Out[(i + 1) * Channels + c] = state[c].Apply(code);
        }
    }
    return true;
}

void Encoder::Reset()
{
    StepIndex[0] = StepIndex[1] = 0;
}

void Encoder::EncodeBlock(const int16_t* Pcm, size_t BlockSize, int Channels, uint8_t* Block)
{
    int frames = FramesPerBlock(BlockSize, Channels);
    // The block is zeroed because codes are ORed into their nibbles; this also leaves each
    // header's reserved byte at 0.
    std::fill(Block, Block + BlockSize, uint8_t(0));
    for (int c = 0; c < Channels; ++c) {
        // The first sample is stored verbatim, and the step index continues from the previous
        // block of the same channel.
        ChannelState state{ClampSample(Pcm[c]), StepIndex[c]};
        uint8_t* h = Block + 4 * c;
        h[0] = uint8_t(state.Predictor);
        h[1] = uint8_t(state.Predictor >> 8);
        h[2] = uint8_t(state.Index);
        for (int i = 0; i + 1 < frames; ++i) {
            int code = state.Encode(Pcm[(i + 1) * Channels + c]);
            Block[CodeByte(Channels, c, size_t(i))] |= uint8_t(i % 2 ? code << 4 : code);
        }
        StepIndex[c] = static_cast<uint8_t>(state.Index);
    }
}

} // namespace ima_adpcm
