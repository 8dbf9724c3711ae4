// Reads the 16-bit PCM WAV files the engine writes, checking the header field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sonbrook::test {

struct WavFile {
    bool valid = false;
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0, byteRate = 0, riffSize = 0, dataSize = 0;
    std::vector<int16_t> samples;
};

// Expects the canonical 44-byte header: RIFF, WAVE, a 16-byte fmt chunk, then data.
WavFile readWav(const std::string& path);

} // namespace sonbrook::test
