#include "audio_decoders.h"

#include "wav_file.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

namespace sonbrook::test {

Decoded decodeMp3(const std::string& path)
{
    Decoded d;
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    if (!h)
        return d;
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    if (mpg123_open(h, path.c_str()) == MPG123_OK) {
        int encoding = 0;
        mpg123_getformat(h, &d.Rate, &d.Channels, &encoding);
        mpg123_format_none(h);
        mpg123_format(h, d.Rate, d.Channels, MPG123_ENC_SIGNED_16);
        unsigned char buffer[16384];
        size_t done = 0;
        int result;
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
    vorbis_info* vi = ov_info(&vf, -1);
    d.Rate = vi->rate;
    d.Channels = vi->channels;
    char buffer[16384];
    int section = 0;
    long got;
    while ((got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
        const auto* s = reinterpret_cast<const int16_t*>(buffer);
        d.Samples.insert(d.Samples.end(), s, s + got / 2);
    }
    ov_clear(&vf);
    return d;
}

Decoded decodeOutput(const std::string& path)
{
    if (path.ends_with(".mp3"))
        return decodeMp3(path);
    if (path.ends_with(".ogg"))
        return decodeOgg(path);
    const WavFile wav = readWav(path);
    if (!wav.valid)
        return {};
    return {long(wav.rate), wav.channels, wav.samples};
}

} // namespace sonbrook::test
