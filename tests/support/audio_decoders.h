// Real decoders that tests check encoded files with: libmpg123 (gapless) and libvorbisfile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sonbrook::test {

struct Decoded {
    long Rate = 0;
    int Channels = 0;
    std::vector<int16_t> Samples; // interleaved
    int64_t Frames() const { return Channels ? int64_t(Samples.size()) / Channels : 0; }
};

Decoded decodeMp3(const std::string& path);
Decoded decodeOgg(const std::string& path);
// Any output of the program, by its extension (.mp3, .ogg, else WAV); empty when unreadable.
Decoded decodeOutput(const std::string& path);

} // namespace sonbrook::test
