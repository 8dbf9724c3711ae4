#include "wav_encoder.h"

#include <algorithm>
#include <cstring>

namespace sonbrook {

namespace {
void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { put16(p, uint16_t(v)); put16(p + 2, uint16_t(v >> 16)); }
} // namespace

WavEncoder::WavEncoder(const std::string& path, uint32_t rate, uint16_t channels) : rate_(rate), channels_(channels)
{
    file_ = std::fopen(path.c_str(), "wb");
    if (file_) writeHeader(0);
}

WavEncoder::~WavEncoder() { close(); }

void WavEncoder::writeHeader(uint64_t dataBytes)
{
    // Sizes beyond 4 GiB cannot be expressed; they saturate rather than wrap.
    const uint32_t data = uint32_t(std::min<uint64_t>(dataBytes, 0xFFFFFFFFu - 36));
    const uint16_t blockAlign = uint16_t(channels_ * 2);
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, channels_);
    put32(h + 24, rate_);
    put32(h + 28, rate_ * blockAlign);
    put16(h + 32, blockAlign);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, sizeof h, 1, file_) != 1) failed_ = true;
}

void WavEncoder::write(const void* data, size_t bytes)
{
    if (!active() || bytes == 0) return;
    if (std::fwrite(data, 1, bytes, file_) != bytes) failed_ = true;
    dataBytes_ += bytes;
}

bool WavEncoder::close()
{
    if (!file_) return !failed_;
    writeHeader(dataBytes_);
    // Buffered data reaches the disk here: a full disk shows only now.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

} // namespace sonbrook
