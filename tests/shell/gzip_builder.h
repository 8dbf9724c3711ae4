// Builds gzip members for tests, with any header fields, and damages them on request.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sonbrook::test {

// Each string sets its flag bit only when it is not empty, so an empty name or comment is left out
// of the header entirely rather than written as a lone zero byte; headerCrc adds the two-byte
// header CRC.
struct GzipHeader {
    std::string extra;   // FEXTRA when not empty
    std::string name;    // FNAME when not empty
    std::string comment; // FCOMMENT when not empty
    bool headerCrc = false;
};

// Writes the low `bytes` bytes of value, least significant first; for value 0x1234 and bytes 2 the
// output gains 0x34 then 0x12.
inline void appendLittleEndian(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}

inline std::string rawDeflate(std::string_view data)
{
    z_stream z{};
    // Negative window bits give raw deflate with no zlib wrapper, because gzipMember writes the
    // gzip framing itself.
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound sizes the buffer so that a single Z_FINISH call can end the stream; any other
    // result throws.
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string gzipMember(std::string_view data, const GzipHeader& header = {})
{
    unsigned char flags = 0;
    if (header.headerCrc)
        flags |= 0x02;
    if (!header.extra.empty())
        flags |= 0x04;
    if (!header.name.empty())
        flags |= 0x08;
    if (!header.comment.empty())
        flags |= 0x10;
    // The fixed ten-byte header: the two magic bytes, method 8, the flags, a four-byte
    // modification time of zero, the extra-flags byte and the OS byte.
    std::string out = {char(31), char(139), char(8), char(flags), 0, 0, 0, 0, 0, char(3)};
    if (!header.extra.empty()) {
        // XLEN, two bytes little-endian, comes before the extra bytes themselves.
        appendLittleEndian(out, std::uint32_t(header.extra.size()), 2);
        out += header.extra;
    }
    // Name comes before comment, the order the format requires, each followed by a zero byte.
    for (const std::string* text : {&header.name, &header.comment})
        if (!text->empty())
            out += *text + '\0';
    if (header.headerCrc)
        appendLittleEndian(out, crc32(0, reinterpret_cast<const Bytef*>(out.data()), uInt(out.size())) & 0xffff, 2);
    out += rawDeflate(data);
    // The trailer holds the CRC-32 of the uncompressed data, then its length modulo 2^32, each as
    // four little-endian bytes.
    appendLittleEndian(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))), 4);
    appendLittleEndian(out, std::uint32_t(data.size()), 4);
    return out;
}

} // namespace sonbrook::test
