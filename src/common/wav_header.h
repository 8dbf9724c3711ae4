// The canonical 44-byte header of a PCM WAV file: "RIFF", a 16-byte "fmt " chunk and the
// header of the "data" chunk, whose audio follows at once.
#pragma once

#include "common/little_endian.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace sonbrook {

inline constexpr int kPcmWavHeaderSize = 44;
inline constexpr int kPcmWavDataSizeOffset = 40;

// The RIFF size is dataBytes + 36, modulo 2^32 as the field holds it.
inline std::array<uint8_t, kPcmWavHeaderSize> pcmWavHeader(uint16_t channels, uint32_t rate, uint16_t bits,
                                                           uint32_t dataBytes)
{
    const uint16_t blockAlign = uint16_t(channels * bits / 8);
    std::array<uint8_t, kPcmWavHeaderSize> header{};
    uint8_t* h = header.data();
    std::memcpy(h, "RIFF", 4);
    PutLE32(h + 4, dataBytes + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLE32(h + 16, 16);
    PutLE16(h + 20, 1); // PCM
    PutLE16(h + 22, channels);
    PutLE32(h + 24, rate);
    PutLE32(h + 28, rate * blockAlign);
    PutLE16(h + 32, blockAlign);
    PutLE16(h + 34, bits);
    std::memcpy(h + 36, "data", 4);
    PutLE32(h + kPcmWavDataSizeOffset, dataBytes);
    return header;
}

} // namespace sonbrook
