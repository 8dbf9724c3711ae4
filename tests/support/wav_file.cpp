#include "wav_file.h"

#include "midi_builder.h"

#include <cstring>

namespace sonbrook::test {

namespace {
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
} // namespace

WavFile readWav(const std::string& path)
{
    WavFile w;
    const auto bytes = readFile(path);
    if (bytes.size() < 44) return w;
    const uint8_t* h = bytes.data();
    if (std::memcmp(h, "RIFF", 4) || std::memcmp(h + 8, "WAVEfmt ", 8) || le32(h + 16) != 16 || std::memcmp(h + 36, "data", 4))
        return w;
    w.riffSize = le32(h + 4);
    w.format = le16(h + 20);
    w.channels = le16(h + 22);
    w.rate = le32(h + 24);
    w.byteRate = le32(h + 28);
    w.bits = le16(h + 34);
    w.dataSize = le32(h + 40);
    if (w.dataSize > bytes.size() - 44) return w;
    w.samples.resize(w.dataSize / 2);
    std::memcpy(w.samples.data(), h + 44, w.samples.size() * 2);
    w.valid = true;
    return w;
}

} // namespace sonbrook::test
