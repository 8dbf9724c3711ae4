/*
 * Copies conversion options onto the MP3, Vorbis, FLAC and Opus writers. To learn whether a rate
 * fits, it builds throwaway MP3 and Vorbis writers with those settings and asks them. When the
 * chosen setting does not fit, encoderFit tries each bit rate, each common rate and the other
 * channel count. writerRate picks the rate a writer is given, trying the nearest held rate at or
 * above the source's first. WAV, FLAC and Opus always count as fitting.
 */
#include "convert/core/encoder_settings.h"

#include "pipeline/bitrate_tables.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace sonbrook {

void applyMp3Settings(TMP3Out& writer, const ConversionOptions& options)
{
    writer.BitRate = options.mp3BitRate;
    writer.Mode = options.stereo ? TMP3Mode::STEREO : TMP3Mode::MONO;
    writer.KeepInputRate = options.exactRate;
}

void applyVorbisSettings(TVorbisOut& writer, const ConversionOptions& options)
{
    // The 0 to 100 option becomes a fraction: 20 gives 0.2.
    writer.Compression = float(options.oggCompression) / 100;
    // The nominal rate first: the other two setters depend on it.
    writer.SetDesiredNominalBitrate(options.oggNominal);
    writer.SetDesiredMaximumBitrate(options.oggMaximum);
    writer.SetMinimumBitrate(options.oggMinimum);
}

void applyFlacSettings(TFlacOut& writer, const ConversionOptions& options)
{
    writer.CompressionLevel = options.flacCompression;
}

void applyOpusSettings(TOpusOut& writer, const ConversionOptions& options)
{
    writer.BitRateKbps = options.opusBitRate;
}

namespace {

// Only these rates are tried for MP3 in writerRate.
constexpr int kMpegRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// Builds a writer with every setting applied and asks its encoder; formats other than MP3 and Ogg
// count as taking any rate.
bool takesAt(const ConversionOptions& options, int rate)
{
    if (options.format == OutputFormat::Mp3) {
        TMP3Out writer;
        applyMp3Settings(writer, options);
        return writer.Takes(rate);
    }
    if (options.format == OutputFormat::Ogg) {
        TVorbisOut writer;
        applyVorbisSettings(writer, options);
        return writer.Takes(options.stereo ? 2 : 1, rate);
    }
    return true;
}

bool takes(const ConversionOptions& options)
{
    // The check uses renderRate, so Ogg without exactRate is checked at 44100 Hz.
    return takesAt(options, renderRate(options));
}

// Of the settings `vary` makes from each value, the one whose value is nearest to `wanted`
// among those the encoder takes; ties go to the higher value.
template <typename Values, typename Vary>
std::optional<int> nearest(const Values& values, int wanted, const ConversionOptions& options, Vary vary)
{
    std::optional<int> best;
    for (size_t i = 0; i < std::size(values); ++i) {
        ConversionOptions other = options;
        vary(other, i);
        // Zero entries are skipped. With <=, a later entry at the same distance replaces an
        // earlier one: wanted 40000 gives 48000 over 32000.
        if (values[i] > 0 && (!best || std::abs(values[i] - wanted) <= std::abs(*best - wanted)) && takes(other))
            best = values[i];
    }
    return best;
}

} // namespace

EncoderFit encoderFit(const ConversionOptions& options)
{
    EncoderFit fit;
    fit.takes = takes(options);
    if (fit.takes)
        return fit;
    if (options.format == OutputFormat::Mp3)
        fit.bitRateKbps = nearest(MP3BitRatesKbps, MP3BitRatesKbps[options.mp3BitRate], options,
                                  [](ConversionOptions& other, size_t i) { other.mp3BitRate = TMP3BitRate(i); });
    else
        fit.bitRateKbps = nearest(VorbisBitRatesKbps, VorbisBitRatesKbps[options.oggNominal], options,
                                  [](ConversionOptions& other, size_t i) { other.oggNominal = TVorbisBitRate(i); });
    if (!fit.bitRateKbps && options.format == OutputFormat::Ogg) {
        // Where no bit rate fits the rate and channels (8000 Hz mono), the quality mode may.
        ConversionOptions other = options;
        // Nominal index 0 is tried, and a success is reported as 0 kbps.
        other.oggNominal = TVorbisBitRate(0);
        if (takes(other))
            fit.bitRateKbps = 0;
    }
    // Bit rate and channels stay as chosen; only the rate varies.
    fit.rate = nearest(kCommonRates, renderRate(options), options,
                       [](ConversionOptions& other, size_t i) { other.rate = kCommonRates[i]; });
    ConversionOptions other = options;
    // Reports whether switching between mono and stereo alone would fit.
    other.stereo = !options.stereo;
    fit.otherChannelsTake = takes(other);
    return fit;
}

int writerRate(const ConversionOptions& options, int rate)
{
    // WAV and FLAC get the source rate unchanged.
    if (options.format == OutputFormat::Wav || options.format == OutputFormat::Flac)
        return rate;
    if (options.format == OutputFormat::Opus)
        return kOpusRate;
    std::vector<int> candidates;
    if (options.format == OutputFormat::Mp3)
        candidates.assign(std::begin(kMpegRates), std::end(kMpegRates));
    else {
        candidates.assign(std::begin(kCommonRates), std::end(kCommonRates));
        // The source's own rate, held to 8000 to 192000, joins the list so it is tried first. For
        // example, 37800 sorts between 32000 and 44100, and 200000 becomes 192000.
        candidates.push_back(std::clamp(rate, 8000, 192000));
        std::sort(candidates.begin(), candidates.end());
    }
    // This finds the first candidate at or above the rate. For MP3 at 50000 it is the end, so only
    // the downward loop runs and tries 48000 first.
    const auto above = std::lower_bound(candidates.begin(), candidates.end(), rate);
    for (auto it = above; it != candidates.end(); ++it)
        if (takesAt(options, *it))
            return *it;
    for (auto it = above; it != candidates.begin();)
        if (takesAt(options, *--it))
            return *it;
    // Nothing holds it: the writer says why.
    return above != candidates.end() ? *above : candidates.back();
}

} // namespace sonbrook
