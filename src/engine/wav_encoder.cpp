#include "wav_encoder.h"

#include "common/wav_header.h"

#include <algorithm>

namespace sonbrook {

WavEncoder::WavEncoder(const std::string& path, uint32_t rate, uint16_t channels) : rate_(rate), channels_(channels)
{
    file_ = std::fopen(path.c_str(), "wb");
    if (file_)
        writeHeader(0);
}

WavEncoder::~WavEncoder()
{
    close();
}

void WavEncoder::writeHeader(uint64_t dataBytes)
{
    // Sizes beyond 4 GiB cannot be expressed; they saturate rather than wrap.
    const uint32_t data = uint32_t(std::min<uint64_t>(dataBytes, 0xFFFFFFFFu - 36));
    const auto h = pcmWavHeader(channels_, rate_, 16, data);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), h.size(), 1, file_) != 1)
        failed_ = true;
}

void WavEncoder::write(const void* data, size_t bytes)
{
    if (!active() || bytes == 0)
        return;
    if (std::fwrite(data, 1, bytes, file_) != bytes)
        failed_ = true;
    dataBytes_ += bytes;
}

bool WavEncoder::close()
{
    if (!file_)
        return !failed_;
    writeHeader(dataBytes_);
    // Buffered data reaches the disk here: a full disk shows only now.
    if (std::fclose(file_) != 0)
        failed_ = true;
    file_ = nullptr;
    return !failed_;
}

} // namespace sonbrook
