/*
 * Derives the values a conversion needs from its options: the file extension, the rate a MIDI file
 * renders at and the bits per sample. It also turns dialog list indexes into MP3 and Vorbis
 * bit-rate values, and the checked rate buttons' captions into a rate in Hz. Where the input does
 * not fit, most of these give a fixed default.
 */
#include "convert/core/conversion_options.h"

#include <charconv>

namespace sonbrook {

const char* extensionOf(OutputFormat format)
{
    switch (format) {
    case OutputFormat::Mp3:
        return ".mp3";
    case OutputFormat::Ogg:
        return ".ogg";
    case OutputFormat::Flac:
        return ".flac";
    case OutputFormat::Opus:
        return ".opus";
    case OutputFormat::Wav:
        break;
    }
    return ".wav";
}

int renderRate(const ConversionOptions& options)
{
    if (options.format == OutputFormat::Opus)
        return kOpusRate;
    // Ogg Vorbis renders at 44100 Hz whatever `rate` says, unless exactRate; a rate of 48000 gives
    // 44100.
    return options.format == OutputFormat::Ogg && !options.exactRate ? 44100 : options.rate;
}

int outputBits(const ConversionOptions& options)
{
    const bool deep = options.format == OutputFormat::Wav || options.format == OutputFormat::Flac;
    // Only WAV and FLAC keep 24 bits: 24 with MP3 gives 16, and 20 with WAV gives 16 too.
    return deep && options.bits == 24 ? 24 : 16;
}

TMP3BitRate mp3BitRateAt(int index)
{
    // Indexes 1 to br320 are cast as they stand; anything else, such as -1 for no selection, gives
    // br8.
    return index >= 1 && index <= int(br320) ? TMP3BitRate(index) : br8;
}

TVorbisBitRate vorbisBitRateAt(int index)
{
    return index >= 1 && index <= int(bbr499) ? TVorbisBitRate(index) : bbrAutoSelect;
}

int rateFromCheckedCaptions(const std::vector<std::string>& checkedCaptions)
{
    constexpr int kDefault = 44100;
    if (checkedCaptions.empty())
        return kDefault;
    const std::string& text = checkedCaptions.back();
    int rate = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
    // The whole caption must parse to a positive number: "48000" gives 48000, while "48 kHz" stops
    // early and "0" is not positive, so both give 44100.
    return error == std::errc() && end == text.data() + text.size() && rate > 0 ? rate : kDefault;
}

} // namespace sonbrook
