// The serial numbers of the logical streams in an Ogg file.
#pragma once

#include <cstdint>
#include <set>

class BinaryFile;

// Walks the pages from the start of the file by their headers; stops at the
// first thing that is not a page. Leaves the position undefined.
std::set<int32_t> OggSerials(BinaryFile& File);

// Serial, or the next value after it that no stream of the file uses: a stream
// chained after others must be told apart from them by its serial number.
int32_t UnusedOggSerial(BinaryFile& File, int32_t Serial);
