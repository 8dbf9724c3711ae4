/*
 * Reads a WAV file by checking fixed offsets of the 44-byte header. Any short file or header
 * mismatch returns a WavFile whose valid stays false.
 */
#include "wav_file.h"

#include "midi_builder.h"

#include "common/little_endian.h"

#include <cstring>

namespace sonbrook::test {

WavFile readWav(const std::string& path)
{
    WavFile w;
    const auto bytes = readFile(path);
    if (bytes.size() < 44)
        return w;
    const uint8_t* h = bytes.data();
    if (std::memcmp(h, "RIFF", 4) || std::memcmp(h + 8, "WAVEfmt ", 8) || GetLE32(h + 16) != 16
        || std::memcmp(h + 36, "data", 4))
        return w;
    w.riffSize = GetLE32(h + 4);
    w.format = GetLE16(h + 20);
    w.channels = GetLE16(h + 22);
    w.rate = GetLE32(h + 24);
    w.byteRate = GetLE32(h + 28);
    w.bits = GetLE16(h + 34);
    w.dataSize = GetLE32(h + 40);
    // Since the size is at least 44, this subtraction cannot wrap. An odd dataSize drops its last
    // byte.
    if (w.dataSize > bytes.size() - 44)
        return w;
    w.samples.resize(w.dataSize / 2);
    // Raw bytes are copied, so samples take host byte order.
    std::memcpy(w.samples.data(), h + 44, w.samples.size() * 2);
    w.valid = true;
    return w;
}

} // namespace sonbrook::test
