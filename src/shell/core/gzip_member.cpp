/*
 * Checks a gzip member's header by hand, hands only the deflate data to zlib as a raw stream, and
 * then checks the trailer itself. deflateStart finds where the compressed data begin, RawInflater
 * holds the zlib state for one call, and gunzipMember inflates under a size bound before comparing
 * the CRC-32 and length.
 */
#include "shell/core/gzip_member.h"

#include "common/little_endian.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <limits>

namespace sonbrook {

namespace {

enum HeaderFlag : unsigned char {
    HeaderCrc = 0x02,
    ExtraField = 0x04,
    FileName = 0x08,
    Comment = 0x10,
};

// The offset of the deflate data, or nothing when the header is not acceptable.
std::optional<qsizetype> deflateStart(const unsigned char* p, qsizetype size)
{
    constexpr qsizetype fixedHeader = 10;
    // Flags of 32 or more set a bit this code does not know, so the header is refused.
    if (size < fixedHeader || p[0] != 31 || p[1] != 139 || p[2] != 8 || p[3] >= 32)
        return std::nullopt;
    const unsigned char flags = p[3];
    qsizetype at = fixedHeader;
    if (flags & ExtraField) {
        if (size - at < 2)
            return std::nullopt;
        // The two-byte length skips the extra field; a length running past the end is caught by
        // the bound check below.
        at += 2 + GetLE16(p + at);
    }
    for (const HeaderFlag text : {FileName, Comment}) {
        if (!(flags & text))
            continue;
        // A name or comment without its zero runs to size, and the ++ then gives size + 1, which
        // is refused below.
        while (at < size && p[at] != 0)
            ++at;
        ++at; // the terminating zero
    }
    if (flags & HeaderCrc)
        at += 2;
    if (at > size)
        return std::nullopt;
    return at;
}

class RawInflater {
public:
    // A negative window size asks zlib for a raw deflate stream, with no header or trailer of its
    // own.
    RawInflater() { ok_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    ~RawInflater()
    {
        if (ok_)
            inflateEnd(&stream_);
    }
    // A copy would end the same zlib state twice.
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;

    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

} // namespace

std::optional<QByteArray> gunzipMember(QByteArrayView member, qsizetype maxSize)
{
    const auto* p = reinterpret_cast<const unsigned char*>(member.data());
    const qsizetype size = member.size();
    const std::optional<qsizetype> start = deflateStart(p, size);
    // avail_in is a uInt, so longer input could not be handed over in one go.
    if (!start || size - *start > std::numeric_limits<uInt>::max())
        return std::nullopt;

    RawInflater inflater;
    if (!inflater.ok())
        return std::nullopt;
    z_stream& z = inflater.stream();
    z.next_in = const_cast<Bytef*>(p + *start);
    z.avail_in = static_cast<uInt>(size - *start);

    QByteArray out;
    std::array<Bytef, 16384> chunk;
    for (;;) {
        z.next_out = chunk.data();
        z.avail_out = chunk.size();
        const int result = inflate(&z, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(chunk.size() - z.avail_out);
        // Checked before appending, so out never passes maxSize: with maxSize 100, 90 bytes held
        // and 16 produced, the member is refused.
        if (out.size() + produced > maxSize)
            return std::nullopt;
        out.append(reinterpret_cast<const char*>(chunk.data()), produced);
        if (result == Z_STREAM_END)
            break;
        // Z_BUF_ERROR here means the data end before the deflate stream does.
        if (result != Z_OK)
            return std::nullopt;
    }

    // total_in counts the bytes inflate consumed, so the eight-byte trailer, CRC-32 then length,
    // starts right after them.
    const qsizetype trailer = *start + qsizetype(z.total_in);
    if (size - trailer < 8)
        return std::nullopt;
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size()));
    if (GetLE32(p + trailer) != std::uint32_t(crc) || GetLE32(p + trailer + 4) != std::uint32_t(out.size()))
        return std::nullopt;
    return out;
}

} // namespace sonbrook
