// The coefficients that mix audio of more than two channels down to stereo or mono.
//
// Each channel has a speaker position, from WAVE_FORMAT_EXTENSIBLE's channel mask: the
// channels take the mask's set bits in order (front left, front right, front centre,
// LFE, back left, back right, ...). When the mask places no channel (there is none, or
// it is 0), the first two channels are the front pair. Every channel left without a
// position (beyond the mask's bits, on a bit of no known position, or after the front
// pair) is spread over both sides, as a centre is.
//
// As in ITU-R BS.775 for 5.1: left positions go to the left output and right ones to
// the right, centre positions to both at -3 dB, positions that are not in the front
// row (surround, back, top) come 3 dB lower, and the LFE channel is left out. Mono is
// the mean of the two sides.
//
// The coefficients are then scaled so that no output channel's coefficients add up to
// more than 1 (both sides of stereo by the same factor, so the balance stays): full
// scale on every channel at once is full scale out, and the mix never clips.
#pragma once

#include <cstdint>
#include <vector>

// OutChannels (1 or 2) rows of InChannels (3 or more) coefficients: output channel o
// is the sum of input channel i times Matrix[o * InChannels + i].
std::vector<float> DownmixMatrix(int InChannels, uint32_t ChannelMask, int OutChannels);
