/*
 * Turns encoded audio into interleaved 16-bit samples for tests, either in process through
 * libmpg123 and libvorbisfile or by running external programs through the shell. decodeOutput
 * picks the decoder by file extension. The flac and opus paths run the program into a temporary
 * WAV file and read it back with readWav. Every path spliced into a command goes through quoted,
 * and output collects a command's standard output through a pipe for ffmpeg and ffprobe. A file
 * that cannot be opened, or a command that fails, gives an empty result rather than an error.
 */
#include "audio_decoders.h"

#include "wav_file.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace sonbrook::test {

namespace {

// Collects the command's whole standard output in 64 KiB reads. It returns an empty string when
// the pipe cannot be opened, and the command's exit status is ignored.
std::string output(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 65536> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

// Runs `decoder` (its command up to the output file name) into a temporary WAV file and reads it.
Decoded decodeThrough(const std::string& decoder)
{
    // mkstemp replaces the XXXXXX in place and creates the file. The descriptor is closed at once
    // because only the name is handed to the decoder.
    char name[] = "/tmp/sonbrook-decoded-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return {};
    close(fd);
    Decoded d;
    // The temporary name is appended last, so `decoder` must end with whatever takes the output
    // file name.
    if (run(decoder + " " + quoted(name)) == 0) {
        const WavFile wav = readWav(name);
        // Only 16-bit WAVs are accepted, since Decoded holds int16_t samples; anything else leaves
        // d empty.
        if (wav.valid && wav.bits == 16)
            d = {long(wav.rate), wav.channels, wav.samples};
    }
    // Runs on every path after mkstemp succeeds, so no temporary file is left behind.
    unlink(name);
    return d;
}

} // namespace

// Wraps the text in single quotes and turns each quote inside it into '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s'.
std::string quoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int run(const std::string& command)
{
    // system returns a wait status. A normal exit gives its exit code, and a command ended by a
    // signal gives -1.
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Decoded decodeFlac(const std::string& path)
{
    return decodeThrough("flac -d -s -f " + quoted(path) + " -o");
}

Decoded decodeOpus(const std::string& path)
{
    return decodeThrough("opusdec --quiet --force-wav " + quoted(path));
}

std::vector<int32_t> decode32(const std::string& path)
{
    const std::string raw = output("ffmpeg -v error -i " + quoted(path) + " -f s32le -");
    // Any trailing bytes short of a whole 4-byte sample are dropped.
    std::vector<int32_t> samples(raw.size() / 4);
    std::memcpy(samples.data(), raw.data(), samples.size() * 4);
    return samples;
}

std::map<std::string, std::string> probe(const std::string& path)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(output("ffprobe -v error -select_streams a:0 -show_entries stream:format=format_name -of "
                                    "default=noprint_wrappers=1 "
                                    + quoted(path)));
    // Splits each line at its first '=', so a value may itself contain '='. emplace keeps the
    // first of any repeated key.
    for (std::string line; std::getline(lines, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            fields.emplace(line.substr(0, eq), line.substr(eq + 1));
    return fields;
}

std::map<std::string, std::string> probeTags(const std::string& path)
{
    std::map<std::string, std::string> tags;
    std::string last;
    std::istringstream lines(
        output("ffprobe -v error -show_entries format_tags:stream_tags -of default=nw=1 " + quoted(path)));
    for (std::string line; std::getline(lines, line);) {
        // A line without the "TAG:" prefix continues the previous tag's value; such lines before
        // any tag are dropped.
        if (line.rfind("TAG:", 0) != 0) {
            if (!last.empty())
                tags[last] += "\n" + line; // a value of several lines
            continue;
        }
        const size_t equals = line.find('=');
        // Strips the four-character "TAG:" prefix. Lower-casing the name merges container and
        // stream tags that differ only in case, and the later one wins.
        last = line.substr(4, equals - 4);
        std::transform(last.begin(), last.end(), last.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        tags[last] = line.substr(equals + 1);
    }
    return tags;
}

Decoded decodeMp3(const std::string& path)
{
    Decoded d;
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    if (!h)
        return d;
    // With MPG123_GAPLESS, the encoder's delay and padding are trimmed, so frame counts can match
    // the source.
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    if (mpg123_open(h, path.c_str()) == MPG123_OK) {
        int encoding = 0;
        // Takes the stream's own rate and channels, then limits output to exactly those in signed
        // 16-bit, so the buffer can be read as int16_t.
        mpg123_getformat(h, &d.Rate, &d.Channels, &encoding);
        mpg123_format_none(h);
        mpg123_format(h, d.Rate, d.Channels, MPG123_ENC_SIGNED_16);
        unsigned char buffer[16384];
        size_t done = 0;
        int result;
        // The last read, ending in done or an error, may still have filled bytes, so they are
        // appended before the result is tested. done / 2 counts 16-bit samples.
        do {
            result = mpg123_read(h, buffer, sizeof buffer, &done);
            const auto* s = reinterpret_cast<const int16_t*>(buffer);
            d.Samples.insert(d.Samples.end(), s, s + done / 2);
        } while (result == MPG123_OK || result == MPG123_NEW_FORMAT);
        mpg123_close(h);
    }
    mpg123_delete(h);
    return d;
}

Decoded decodeOgg(const std::string& path)
{
    Decoded d;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0)
        return d;
    // Index -1 asks for the info of the current logical bitstream.
    vorbis_info* vi = ov_info(&vf, -1);
    d.Rate = vi->rate;
    d.Channels = vi->channels;
    char buffer[16384];
    int section = 0;
    long got;
    // The arguments ask for little-endian, 2-byte, signed words. ov_read returns the number of
    // bytes, 0 at the end and a negative value on error, and either of the last two ends the loop.
    while ((got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
        const auto* s = reinterpret_cast<const int16_t*>(buffer);
        d.Samples.insert(d.Samples.end(), s, s + got / 2);
    }
    ov_clear(&vf);
    return d;
}

Decoded decodeOutput(const std::string& path)
{
    // The extension match is case-sensitive; any other name is read as a WAV file.
    if (path.ends_with(".mp3"))
        return decodeMp3(path);
    if (path.ends_with(".ogg"))
        return decodeOgg(path);
    if (path.ends_with(".flac"))
        return decodeFlac(path);
    if (path.ends_with(".opus"))
        return decodeOpus(path);
    const WavFile wav = readWav(path);
    if (!wav.valid)
        return {};
    return {long(wav.rate), wav.channels, wav.samples};
}

} // namespace sonbrook::test
