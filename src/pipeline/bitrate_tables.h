// The bit rates that the MP3 and Ogg Vorbis writers offer, in kbps, in the order of
// TMP3BitRate and TVorbisBitRate. The options dialog's lists and sonbrook-convert's
// flags show these values.
#pragma once

#include <array>

inline constexpr std::array<int, 18> MP3BitRatesKbps = {8,  16,  24,  32,  40,  48,  56,  64,  80,
                                                        96, 112, 128, 144, 160, 192, 224, 256, 320};
// The first entry, bbrAutoSelect, leaves the rate to the encoder's quality mode: 0.
inline constexpr std::array<int, 16> VorbisBitRatesKbps = {0,   45,  48,  56,  64,  80,  96,  112,
                                                           128, 144, 160, 192, 224, 256, 320, 499};
