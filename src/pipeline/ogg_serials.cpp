/*
 * Collects the serial numbers of an Ogg file's logical streams by stepping from page header to
 * page header, and picks a serial none of them uses.
 */
#include "pipeline/ogg_serials.h"

#include "common/little_endian.h"
#include "pipeline/binary_file.h"

#include <cstring>

std::set<int32_t> OggSerials(BinaryFile& File)
{
    std::set<int32_t> serials;
    int64_t size = File.Size();
    int64_t position = 0;
    uint8_t header[27];
    uint8_t segments[255];
    while (position + int64_t(sizeof header) <= size) {
        File.Seek(position);
        if (File.Read(header, sizeof header) != sizeof header || std::memcmp(header, "OggS", 4) != 0)
            break;
        // The serial is the little-endian 32-bit field at bytes 14 to 17 of the page header.
        serials.insert(static_cast<int32_t>(GetLE32(header + 14)));
        uint8_t count = header[26];
        if (File.Read(segments, count) != count)
            break;
        int64_t body = 0;
        for (int i = 0; i < count; ++i)
            body += segments[i];
        // The next page follows the header, the segment table and the body. For example, segments
        // of 255 and 10 give 27 + 2 + 265 = 294 bytes.
        position += int64_t(sizeof header) + count + body;
    }
    return serials;
}

int32_t UnusedOggSerial(BinaryFile& File, int32_t Serial)
{
    std::set<int32_t> used = OggSerials(File);
    while (used.count(Serial))
        ++Serial;
    return Serial;
}
