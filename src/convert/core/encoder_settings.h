// The settings of the MP3 and Ogg Vorbis writers for a conversion, and whether their
// encoders can hold a rendering with them: asked of the encoders themselves, so the
// answer is the libraries' own limits.
#pragma once

#include "convert/core/conversion_options.h"

#include "pipeline/flac_out.h"
#include "pipeline/opus_out.h"
#include "pipeline/vorbis_out.h"

#include <optional>

namespace sonbrook {

void applyMp3Settings(TMP3Out& writer, const ConversionOptions& options);
void applyVorbisSettings(TVorbisOut& writer, const ConversionOptions& options);
void applyFlacSettings(TFlacOut& writer, const ConversionOptions& options);
void applyOpusSettings(TOpusOut& writer, const ConversionOptions& options);

// The rates offered as alternatives, in Hz.
inline constexpr int kCommonRates[] = {8000,  11025, 12000, 16000, 22050, 24000,
                                       32000, 44100, 48000, 64000, 88200, 96000};

// What the writer of the options' format can do with a rendering at renderRate(options).
struct EncoderFit {
    bool takes = true;
    // When it does not: the nearest that works with everything else kept.
    std::optional<int> bitRateKbps; // the MP3 bit rate, or the Ogg Vorbis nominal bit rate (0: the quality mode)
    std::optional<int> rate;        // one of kCommonRates
    bool otherChannelsTake = false; // mono for stereo, or stereo for mono
};
EncoderFit encoderFit(const ConversionOptions& options);

// The rate the writer of the options' format takes audio of `rate` at: WAV and FLAC files any
// rate; Opus 48000 Hz;
// MP3 and Ogg Vorbis the source's own where their encoder holds it with the options' bit
// rate and channels, else the nearest rate above it that it holds, else the nearest below.
int writerRate(const ConversionOptions& options, int rate);

} // namespace sonbrook
