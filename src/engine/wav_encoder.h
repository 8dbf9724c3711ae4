// Writes 16-bit PCM WAV files: a canonical 44-byte header whose sizes are patched on close.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace sonbrook {

class WavEncoder {
public:
    WavEncoder(const std::string& path, uint32_t rate, uint16_t channels);
    ~WavEncoder();
    WavEncoder(const WavEncoder&) = delete;
    WavEncoder& operator=(const WavEncoder&) = delete;

    // False once the file could not be created or a write failed.
    bool active() const { return file_ != nullptr && !failed_; }
    void write(const void* data, size_t bytes);
    // False when any part of the file could not be written, the closing included.
    bool close();

private:
    void writeHeader(uint64_t dataBytes);

    FILE* file_ = nullptr;
    bool failed_ = false;
    uint32_t rate_;
    uint16_t channels_;
    uint64_t dataBytes_ = 0;
};

} // namespace sonbrook
