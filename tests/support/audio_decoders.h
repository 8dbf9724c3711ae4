// Real decoders that tests check encoded files with: libmpg123 (gapless) and libvorbisfile,
// and the reference programs flac and opusdec (which applies the pre-skip and the end
// trimming), ffprobe and ffmpeg.
#pragma once

#include <cstdint>
#include <map>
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
// 16-bit samples through `flac -d` and `opusdec`.
Decoded decodeFlac(const std::string& path);
Decoded decodeOpus(const std::string& path);
// Any output of the program, by its extension (.mp3, .ogg, .flac, .opus, else WAV); empty
// when unreadable.
Decoded decodeOutput(const std::string& path);

// The samples of any file ffmpeg reads, at full depth: 24-bit samples in the upper three
// bytes of each 32-bit value.
std::vector<int32_t> decode32(const std::string& path);

// ffprobe's fields of the first audio stream (codec_name, sample_rate, channels,
// bits_per_raw_sample, bits_per_sample, ...) and of the container (format_name).
std::map<std::string, std::string> probe(const std::string& path);
// The tags ffprobe reads from a file (the container's and the stream's), by their names in
// lower case; the lines of a value that holds several are joined by "\n".
std::map<std::string, std::string> probeTags(const std::string& path);

// The exit status of a shell command, its output dropped.
int run(const std::string& command);
// The shell's quoting of `text`.
std::string quoted(const std::string& text);

} // namespace sonbrook::test
