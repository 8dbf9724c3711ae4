#include "convert/core/conversion.h"

#include "common/usable_cores.h"
#include "convert/core/encoder_settings.h"
#include "convert/core/engine_input.h"
#include "convert/core/kept_audio.h"
#include "convert/core/lrc_file.h"
#include "convert/core/song_tags.h"
#include "convert/core/source_file.h"

#include "pipeline/format_converter.h"
#include "pipeline/loudness_converter.h"
#include "pipeline/ms_converter.h"
#include "pipeline/pipeline_exception.h"
#include "pipeline/vorbis_out.h"
#include "pipeline/wave_in.h"
#include "pipeline/wave_out.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sonbrook {

namespace {

std::string engineErrorText(int code)
{
    switch (code) {
    case BASS_ERROR_FILEOPEN:
        return "cannot open the file";
    case BASS_ERROR_FILEFORM:
        return "not a MIDI file";
    case BASS_ERROR_SONGLENGTH:
        return "the song lasts more than " + std::to_string(kMaxSongHours) + " hours";
    default:
        return "engine error " + std::to_string(code);
    }
}

bool endsWithWav(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string end = path.substr(path.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return end == ".wav";
}

// `source` through the converters the writer of the options' format needs: `format` for
// 16-bit samples at a rate the writer takes, `channels` for the channel count.
TACSInput& converted(const ConversionOptions& options, TACSInput& source, TFormatConverter& format,
                     TMSConverter& channels)
{
    // An MP3 file is made mono by the encoder's mode; every other change of channels by the converter.
    const bool encoderMakesMono = options.format == OutputFormat::Mp3 && !options.stereo;
    const int channelsWanted = options.stereo ? 2 : 1;
    TACSInput* input = &source;
    const int rate = source.SamplesPerSecond();
    const int targetRate = writerRate(options, rate);
    // 24-bit audio that needs no other change goes to a writer that holds 24 bits as it is.
    const bool keepsDepth = source.SampleBits() == 24 && outputBits(options) == 24 && targetRate == rate
                            && source.ChannelCount() == channelsWanted;
    if (!keepsDepth && (source.SampleBits() != 16 || targetRate != rate || source.ChannelCount() > 2)) {
        format.TargetRate = targetRate;
        // More than two channels are mixed down straight to what the output holds.
        format.DownmixChannels = channelsWanted;
        format.AssignInput(input);
        input = &format;
    }
    if (input->ChannelCount() != channelsWanted && !encoderMakesMono) {
        channels.SetMode(msmMonoToBoth);
        channels.AssignInput(input);
        input = &channels;
    }
    return *input;
}

// The writer of the options' format.
std::unique_ptr<TACSFileOut> makeWriter(const ConversionOptions& options, ConversionStage& stage)
{
    switch (options.format) {
    case OutputFormat::Mp3: {
        auto mp3 = std::make_unique<TMP3Out>();
        applyMp3Settings(*mp3, options);
        stage = ConversionStage::ToMp3;
        return mp3;
    }
    case OutputFormat::Ogg: {
        auto ogg = std::make_unique<TVorbisOut>();
        applyVorbisSettings(*ogg, options);
        stage = ConversionStage::ToOgg;
        return ogg;
    }
    case OutputFormat::Flac: {
        auto flac = std::make_unique<TFlacOut>();
        applyFlacSettings(*flac, options);
        stage = ConversionStage::ToFlac;
        return flac;
    }
    case OutputFormat::Opus: {
        auto opus = std::make_unique<TOpusOut>();
        applyOpusSettings(*opus, options);
        stage = ConversionStage::ToOpus;
        return opus;
    }
    case OutputFormat::Wav:
        break;
    }
    stage = options.stereo ? ConversionStage::Rendering : ConversionStage::ToMono;
    return std::make_unique<TWaveOut>();
}

TagContainer tagContainerOf(OutputFormat format)
{
    switch (format) {
    case OutputFormat::Mp3:
        return TagContainer::Mpeg;
    case OutputFormat::Ogg:
        return TagContainer::OggVorbis;
    case OutputFormat::Flac:
        return TagContainer::Flac;
    case OutputFormat::Opus:
        return TagContainer::OggOpus;
    case OutputFormat::Wav:
        break;
    }
    return TagContainer::Wave;
}

// What ended a writer's run early: its text, and whether reading the source failed
// (rather than writing the target).
struct WriterError {
    std::string text;
    bool reading = false;
};

// Runs the writer into `file` to the end of its source, or until the observer asks for a
// stop. Returns the writer's error, an empty text when it finished.
WriterError runWriter(TACSFileOut& writer, const std::string& file, ConversionObserver& observer)
{
    std::mutex mutex;
    WriterError error;
    writer.SetFileName(QString::fromStdString(file));
    writer.SetOnProgress([&](QObject*) { observer.progress(std::clamp(writer.PercentDone(), 0, 100)); });
    writer.SetOnDone([&](QObject*) { observer.writerDone(); });
    writer.SetOnThreadException([&](QObject*, const std::exception& e) {
        std::lock_guard lock(mutex);
        error = {e.what(), dynamic_cast<const EACSReadError*>(&e) != nullptr};
    });
    writer.Start();
    // Polling State on this thread also hands over the writer's pending events, so the wait
    // ends even while the caller dispatches nothing after a stop.
    while (writer.State() != osIdle) {
        if (observer.stopRequested())
            writer.RequestStop();
        observer.wait(100);
    }
    std::lock_guard lock(mutex);
    return error;
}

// The highest true peak a loudness target lets through: under -1 dBTP, with room for the
// meters that read high tones higher (ffmpeg's reads a tone at a quarter of the rate 0.5 dB
// high) and, in a lossy file, for what the encoder adds to the peaks.
double truePeakCeilingDb(OutputFormat format)
{
    return format == OutputFormat::Wav ? -2.0 : -3.0;
}

// The gain that brings audio of `lufs` to `target` LUFS: the difference of loudness, raised by
// what the limiter will take back from the peaks over the ceiling, as `limiting` foresees it
// (`lossScale` times). The limiter's loss grows slower than the gain: the steps shrink fast.
double gainTo(double target, double lufs, const LoudnessForecast& limiting, double ceilingDb, double lossScale = 1)
{
    const double first = target - lufs;
    constexpr int kSteps = 8;
    constexpr double kMostAdded = 6.0; // dB
    double gain = first;
    for (int step = 0; step < kSteps; ++step)
        gain = std::min(first + lossScale * limiting.LossDb(gain, ceilingDb), first + kMostAdded);
    return gain;
}

// The loudness of what a writer wrote, for the ReplayGain tags.
struct Loudness {
    std::optional<double> lufs;
    double peak = 0; // full scale 1.0
};

// Writes `source` into `file` with the writer of the options; fills the result's status. With
// a loudness target the audio is read and measured first, as the peak Normaliser measures
// before it renders, then written with the gain that brings it to the target.
Loudness write(const ConversionOptions& options, TACSInput& source, const std::string& file,
               ConversionObserver& observer, ConversionResult& result)
{
    Loudness written;
    try {
        TFormatConverter format;
        TMSConverter channels;
        TKeptAudioIn kept;
        TLoudnessConverter loudness;
        TACSInput* input = &converted(options, source, format, channels);
        const bool asMono = options.format == OutputFormat::Mp3 && !options.stereo;
        loudness.SetMeasureAsMono(asMono);
        TKeptAudioIn::Measure measure;
        double ceiling = 0;
        if (options.loudness) {
            observer.measuringPeak();
            const auto carryOn = [&] {
                observer.dispatch();
                return !observer.stopRequested();
            };
            measure = kept.Keep(*input, asMono, carryOn);
            if (!measure.Complete)
                return written; // stopped: the caller sees it
            ceiling = truePeakCeilingDb(options.format);
            if (measure.Lufs) // silence keeps its level
                loudness.SetGainDb(gainTo(*options.loudness, *measure.Lufs, *measure.Forecast, ceiling));
            loudness.SetCeilingDb(ceiling);
            input = &kept;
        }
        loudness.AssignInput(input);
        // A forecast that missed the target by more than this gets one more pass, its loss
        // scaled by what the written file showed.
        constexpr double kCloseEnough = 0.15; // LU
        for (bool again = measure.Lufs.has_value();;) {
            ConversionStage stage = ConversionStage::Rendering;
            const std::unique_ptr<TACSFileOut> writer = makeWriter(options, stage);
            writer->AssignInput(&loudness);
            observer.stage(stage);
            const WriterError error = runWriter(*writer, file, observer);
            if (!error.text.empty()) {
                result.status = error.reading ? ConversionStatus::CannotOpen : ConversionStatus::CannotWrite;
                result.error = error.text;
                break;
            }
            LoudnessMeter& meter = *loudness.Measured();
            written = {meter.Integrated(), meter.SamplePeak()};
            if (!again || !written.lufs || std::abs(*options.loudness - *written.lufs) <= kCloseEnough
                || observer.stopRequested())
                break;
            const double foreseen = measure.Forecast->LossDb(loudness.GainDb(), ceiling);
            const double lost = *measure.Lufs + loudness.GainDb() - *written.lufs;
            loudness.SetGainDb(
                foreseen > 0.01 ? gainTo(*options.loudness, *measure.Lufs, *measure.Forecast, ceiling, lost / foreseen)
                                : loudness.GainDb() + *options.loudness - *written.lufs);
            again = false;
        }
    } catch (const EACSReadError& e) {
        result.status = ConversionStatus::CannotOpen;
        result.error = e.what();
    } catch (const std::exception& e) {
        result.status = ConversionStatus::CannotWrite;
        result.error = e.what();
    }
    return written;
}

// The most audio a conversion writes: 4 GiB of samples as the output holds them, 6 h 12 min of
// 16-bit stereo at 48000 Hz. Real songs are far shorter, but a few bytes of a hostile file can
// ask for hours, which would fill the disk.
constexpr uint64_t kMaxRenderBytes = uint64_t(4) << 30;

// Why the rendering of `midi` would be too large for `options`' output, before anything is
// rendered; empty when it is not. The engine's error code when it cannot even read the song.
std::string renderTooLarge(const std::string& midi, const ConversionOptions& options, int& error)
{
    const auto rate = DWORD(renderRate(options));
    const HSTREAM probe = openMidiStream(midi, BASS_STREAM_DECODE, rate, options.rendering);
    if (!probe) {
        error = BASS_ErrorGetCode();
        return {};
    }
    const QWORD length = BASS_ChannelGetLength(probe, BASS_POS_BYTE) / 4; // frames of 16-bit stereo
    const QWORD frames = length + BASS_ChannelSeconds2Bytes(probe, kMaxTailSeconds) / 4;
    BASS_StreamFree(probe);
    const QWORD bytes = frames * QWORD(options.bits / 8) * (options.stereo ? 2 : 1);
    if (bytes <= kMaxRenderBytes)
        return {};
    const uint64_t minutes = length / rate / 60;
    return "the rendering would take up to " + std::to_string(bytes) + " bytes (" + std::to_string(minutes / 60) + " h "
           + std::to_string(minutes % 60) + " min at " + std::to_string(rate) + " Hz), more than the "
           + std::to_string(kMaxRenderBytes) + " a conversion writes";
}

Loudness convertMidi(const ConversionOptions& options, const std::string& midi, const std::string& file,
                     ConversionObserver& observer, ConversionResult& result, SongTags& song)
{
    int error = BASS_OK;
    if (std::string tooLarge = renderTooLarge(midi, options, error); !tooLarge.empty() || error != BASS_OK) {
        result.status = ConversionStatus::CannotOpen;
        result.error = error != BASS_OK ? engineErrorText(error) : std::move(tooLarge);
        return {};
    }
    const int threads = options.renderThreads > 0 ? options.renderThreads : usableCores();
    VolumeLevels levels; // read by the volume stage while the stream renders: it outlives the stream
    // A loudness target sets the level itself, after the rendering. At 24 bits the synthesiser's
    // floating-point samples go to the writer, rounded once.
    const bool deep = outputBits(options) == 24;
    const DWORD sampleFlags = deep ? BASS_SAMPLE_FLOAT : 0;
    const HSTREAM stream =
        openRenderStream(midi, DWORD(renderRate(options)), options.rendering, options.loudness ? 100 : options.volume,
                         options.normalize && !options.loudness, levels, observer, threads, sampleFlags);
    if (!stream) {
        result.status = ConversionStatus::CannotOpen;
        result.error = engineErrorText(BASS_ErrorGetCode());
        return {};
    }
    song = songTags(stream);
    result.seconds = wholeSeconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    if (const char* damage = BASS_ChannelGetTags(stream, BASS_TAG_MIDI_DAMAGE))
        result.warnings.push_back(damage);
    const std::vector<RenderPart> parts =
        planRenderParts(midi, uint32_t(renderRate(options)), threads, options.rendering.tempo);
    // The part streams of each renderer have a volume stage of their own with the first one's gain.
    std::vector<std::unique_ptr<VolumeLevels>> partLevels;
    for (int worker = 0; worker < std::min<int>(threads, int(parts.size())); ++worker) {
        partLevels.push_back(std::make_unique<VolumeLevels>());
        partLevels.back()->outputvolume = levels.outputvolume.load();
        partLevels.back()->peaklevel = levels.peaklevel.load();
    }
    Loudness written;
    if (!observer.stopRequested()) {
        // Its renderers and the streams they opened are gone before the stream is freed.
        TEngineIn engine(stream, parts, threads, [&](int worker) {
            return openPartStream(midi, DWORD(renderRate(options)), options.rendering, *partLevels[size_t(worker)],
                                  sampleFlags);
        });
        if (deep) {
            engine.Bits = 24;
            engine.Channels = options.stereo ? 2 : 1;
        }
        written = write(options, engine, file, observer, result);
    }
    BASS_StreamFree(stream);
    result.peak = levels.outputpeak;
    for (const auto& part : partLevels)
        result.peak = std::max(result.peak, part->outputpeak.load());
    return written;
}

Loudness convertWave(const ConversionOptions& options, const std::string& wav, const std::string& file,
                     ConversionObserver& observer, ConversionResult& result)
{
    TWaveIn reader;
    reader.SetFileName(QString::fromStdString(wav)); // a name of the descriptor: ASCII
    std::string problem;
    try {
        reader.OpenSource(); // reads the header, so that a file that is no WAV is told as such
        problem = reader.UnreadableReason();
        result.seconds = reader.DurationSeconds();
        reader.CloseSource();
    } catch (const std::exception& e) {
        problem = e.what();
    }
    if (!problem.empty()) {
        result.status = ConversionStatus::CannotOpen;
        result.error = "not a readable WAV file: " + problem;
        return {};
    }
    observer.started(result.seconds);
    const Loudness written = write(options, reader, file, observer, result);
    result.warnings = reader.Warnings();
    return written;
}

} // namespace

bool isWaveFile(const std::string& path)
{
    if (endsWithWav(path))
        return true;
    const SourceFile file(path);
    return file.opened() && file.startsAsWave();
}

ConversionResult convertFile(const ConversionOptions& options, const std::string& source, const SeriesName& target,
                             Placing placing, ConversionObserver& observer)
{
    ConversionResult result;
    const SourceFile input(source);
    if (!input.opened()) {
        result.status = ConversionStatus::CannotOpen;
        result.error = input.error();
        return result;
    }
    PrivateOutputFile file(folderOf(target.base));
    if (!file.created()) {
        result.status = ConversionStatus::CannotWrite;
        result.error = file.error();
        return result;
    }
    std::optional<SongTags> song;
    const Loudness written = endsWithWav(source) || input.startsAsWave()
                                 ? convertWave(options, input.path(), file.path(), observer, result)
                                 : convertMidi(options, input.path(), file.path(), observer, result, song.emplace());
    // A stop wins over the errors it may cause (a stream freed under the writer).
    if (observer.stopRequested()) {
        result.status = ConversionStatus::Stopped;
        result.error.clear();
        return result;
    }
    if (result.status != ConversionStatus::Converted)
        return result;
    OutputTags tags = outputTags(source, song ? &*song : nullptr, options);
    if (written.lufs)
        tags.replayGainDb = replayGainDb(*written.lufs);
    tags.replayGainPeak = written.peak;
    if (options.loudness) // the peak the file holds, after the gain
        result.peak = int32_t(std::min(32767L, std::lround(written.peak * 32768)));
    for (std::string& problem : writeTags(file.path(), tagContainerOf(options.format), tags))
        result.warnings.push_back(std::move(problem));
    file.setSource(std::filesystem::absolute(source).lexically_normal().string());
    result.output = file.place(target, placing);
    if (result.output.empty()) {
        result.status = ConversionStatus::CannotWrite;
        result.error = file.error();
        result.targetTaken = file.targetTaken();
        return result;
    }
    if (options.lrc && song && !song->lines.empty())
        if (std::string problem = writeLrcBeside(result.output, lrcText(tags.title, song->lines), placing);
            !problem.empty())
            result.warnings.push_back(std::move(problem));
    return result;
}

} // namespace sonbrook
