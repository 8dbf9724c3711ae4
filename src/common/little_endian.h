// Little-endian integers in byte buffers, as RIFF files store them.
#pragma once

#include <cstdint>

inline uint16_t GetLE16(const uint8_t* p)
{
    // Both bytes promote to int before the shift, so nothing is lost; the cast keeps the low 16
    // bits.
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t GetLE32(const uint8_t* p)
{
    // Widening each byte first keeps a byte of 0x80 or more, shifted by 24, from overflowing a
    // signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t GetLE64(const uint8_t* p)
{
    return uint64_t(GetLE32(p)) | uint64_t(GetLE32(p + 4)) << 32;
}

inline void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void PutLE64(uint8_t* p, uint64_t v)
{
    PutLE32(p, uint32_t(v));
    PutLE32(p + 4, uint32_t(v >> 32));
}
