// sonbrook-convert: converts MIDI and WAV files to WAV, MP3, Ogg Vorbis, FLAC or Opus from the command line.
#include "batch.h"
#include "convert/conversion.h"
#include "convert/encoder_settings.h"
#include "input_list.h"
#include "job_plan.h"
#include "stop_signals.h"

#include "engine/engine.h"
#include "pipeline/bitrate_tables.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <span>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace sonbrook;

namespace {

constexpr int kUsageError = 2;

const char* const kDescription =
    "Converts MIDI files (.mid, .midi, .rmi, .kar) through a SoundFont, and WAV files, to WAV, MP3,\n"
    "Ogg Vorbis, FLAC or Opus. Folders given are walked for such files. Prints the path of each file\n"
    "written. Opus files are made at 48000 Hz: MIDI files are rendered at that rate.\n"
    "WAV inputs keep their rate where the output format takes it (MP3 8000 to 48000 Hz, Ogg Vorbis 8000\n"
    "to 192000 Hz, Opus 48000 Hz; other rates are resampled); samples of more than 16 bits or in floating\n"
    "point are reduced to 16 bits with TPDF dither, except that with --bits 24 a 24-bit input that needs\n"
    "no mixing nor resampling keeps its samples. WAV inputs of more than two channels are mixed down by their\n"
    "channel mask (5.1 and 7.1 as ITU-R BS.775: centre and surround at -3 dB, no LFE; without a mask\n"
    "the first two channels are the front pair and the others are spread over both sides), scaled so\n"
    "that the mix never clips. What a damaged input's output lacks is told as a warning.";

const char* const kRules = R"(
Output names:
  Single files (without --tree): an output takes its input's name up to the first dot, in the
  output folder: my.song.mid gives DIR/my.wav. Inputs of one run that share a name are numbered
  in the order of the list: x.wav, x_1.wav, ...
  A collection (--tree ROOT): ROOT/a/Track.N.x.mid gives DIR/a/Track.N.x.mp3, only the last
  extension replaced, folders made as needed, whatever else the list holds. An input outside
  ROOT is a usage error. Two inputs that would take one output (a.mid and a.kar beside it) are
  both reported as a clash and neither is converted, in every list, order and shard. A listed
  file of another kind (song.txt beside song.mid) is alone reported as a clash.
  A folder given as an input is walked for .mid, .midi, .kar, .rmi and .wav files (any case),
  in sorted order, following links but never into a folder twice; the output folder is not
  entered. With --tree, listed inputs inside an output folder below ROOT are passed over too.

An output that exists already:
  single files                  the next free numbered name (x_1.wav, ...); nothing is replaced
  --tree                        the input fails; the file is kept
  -n, --no-overwrite            the input fails; the file is kept
  -y, --overwrite               the file is replaced
  --skip-existing               the input is passed over if its output exists: with --tree the
                                file of its output name; for single files a file of its
                                numbered names whose recorded source (the extended attribute
                                user.sonbrook.source) is this input; otherwise as above
  Outputs appear whole or not at all: each is written into an unnamed file in the output folder
  and linked into place when complete; where the file system has no unnamed files, into a
  hidden .sonbrook-HOST-PID-* file, which a later run removes once its process is gone.

Shards:
  Shard K of N holds the inputs whose output path below the output folder hashes to K (64-bit
  FNV-1a, modulo N), so N runs on any machines, over lists in any order, convert every input
  of a collection once. Inputs of a clash fall into the same shard.

Report:
  The report gets one JSON object a line for each input, appended whole in one write, so that
  resumed runs and shards can share one file (on one machine, or on a file system whose appends
  are atomic; not NFS, where each machine should keep its own report). Fields: input, output,
  status (converted, skipped, failed, clash or interrupted), reason, duration (seconds of
  audio), elapsed (seconds taken), shard ("K/N"), peak (highest sample, 0 to 32767), and for
  a file converted from a damaged input, warnings (a list of what its audio lacks). A byte of
  a path that is not UTF-8 is written as the code point U+DC00 plus the byte (Python's
  surrogateescape), and the record says so: "escaped": {"as": "surrogateescape", "fields":
  [the fields that hold such bytes]}.

Signals:
  SIGINT, SIGTERM and SIGHUP stop the files in progress, which leave nothing, and start no
  other; the program then dies of that signal. A second one ends it at once. SIGPIPE is
  ignored. Only regular files are converted: a FIFO, a device or a socket is refused.

Exit status:
  0    every input converted or skipped
  1    an input failed or clashed, a folder could not be read, or the report or the paths
       could not be written
  2    a usage error: a bad option or list, an input outside --tree, settings that the format
       cannot take
  Stopped by SIGINT, SIGTERM or SIGHUP, the program dies of that signal (a shell shows 128 plus
  the signal's number).

Examples:
  sonbrook-convert -f mp3 song.mid
      song.mp3 in the current folder
  sonbrook-convert -f ogg --tree ~/midi -o ~/ogg ~/midi
      every MIDI and WAV file below ~/midi, in the same folders below ~/ogg
  find ~/midi -name '*.kar' -print0 | sonbrook-convert -0 --files-from - --tree ~/midi -o ~/wav --skip-existing
      the karaoke files only, passing over those converted before
  sonbrook-convert --shard 2/8 --tree /data/midi -o /data/mp3 -f mp3 --report /data/mp3/report.jsonl /data/midi
      the third of eight machines' share of a collection)";

// The values of the bit-rate flags, in the order of the writers' enumerations.
std::vector<std::string> kbpsNames(std::span<const int> kbps)
{
    std::vector<std::string> names;
    for (const int rate : kbps)
        names.push_back(std::to_string(rate));
    return names;
}
const std::vector<std::string> kMp3Rates = kbpsNames(MP3BitRatesKbps);
// "auto" names the encoder's quality mode, which has no rate.
const std::vector<std::string> kOggRates = [] {
    auto names = kbpsNames(VorbisBitRatesKbps);
    names.front() = "auto";
    return names;
}();

// The index of `value` in `names`, the order of the enumeration; -1 when it is none of them.
int indexOf(const std::vector<std::string>& names, const std::string& value)
{
    const auto found = std::find(names.begin(), names.end(), value);
    return found == names.end() ? -1 : int(found - names.begin());
}

// A check whose only text in the help is the option's value list.
CLI::Validator oneOf(std::vector<std::string> values)
{
    return CLI::Validator(
        [values](std::string& value) {
            for (const auto& v : values)
                if (v == value)
                    return std::string();
            return "'" + value + "' is not one of " + CLI::detail::join(values, ", ");
        },
        "");
}

// A SoundFont for the MIDI files among `files`; WAV files need none.
bool useSoundFont(const std::string& path, bool anyMidi)
{
    if (path.empty()) {
        if (!anyMidi || BASS_MIDI_StreamGetFonts(0, nullptr, 0) > 0)
            return true;
        std::fprintf(stderr, "sonbrook-convert: no SoundFont installed; pass --soundfont FILE\n");
        return false;
    }
    const HSOUNDFONT font = BASS_MIDI_FontInit(path.c_str(), 0);
    if (!font) {
        std::fprintf(stderr, "sonbrook-convert: %s: not a usable SoundFont\n", path.c_str());
        return false;
    }
    const BASS_MIDI_FONT entry{font, -1, 0};
    return BASS_MIDI_StreamSetFonts(0, &entry, 1);
}

// The --files-from list; an error text, empty when it was read.
std::string readListFile(const std::string& list, char separator, std::vector<std::string>& files)
{
    if (list == "-")
        return readList(STDIN_FILENO, separator, stopWakeFd(), files);
    // Not blocking on a FIFO until its writer comes: the stop signals must still end the wait.
    const int fd = ::open(list.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "cannot read " + list;
    std::string error = readList(fd, separator, stopWakeFd(), files);
    ::close(fd);
    return error.empty() ? error : list + ": " + error;
}

Shard parseShard(const std::string& text)
{
    char slash = 0;
    std::istringstream in(text);
    long k = -1, n = 0;
    if (!(in >> k >> slash >> n) || slash != '/' || !in.eof() || n < 1 || k < 0 || k >= n)
        throw CLI::ValidationError("--shard", "'" + text + "' is not K/N with 0 <= K < N");
    return {size_t(k), size_t(n)};
}

// The inputs named on the command line and in the list, folders walked in their place.
std::vector<std::string> expandFolders(const std::vector<std::string>& inputs, const std::string& outputFolder,
                                       std::vector<std::string>& errors)
{
    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        struct stat status {};
        if (::stat(input.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            walkFolder(input, outputFolder, files, errors);
        else
            files.push_back(input);
    }
    return files;
}

// Refuses settings that the encoder of the format would change or reject, naming the
// nearest ones that work.
void checkEncoderSettings(const ConversionOptions& options)
{
    const EncoderFit fit = encoderFit(options);
    if (fit.takes)
        return;
    const bool mp3 = options.format == OutputFormat::Mp3;
    const int kbps = mp3 ? MP3BitRatesKbps[options.mp3BitRate] : VorbisBitRatesKbps[options.oggNominal];
    std::string text = std::string(mp3 ? "MP3" : "Ogg Vorbis") + " cannot take " + std::to_string(renderRate(options))
                       + " Hz " + (options.stereo ? "stereo" : "mono") + " at " + std::to_string(kbps) + " kbps";
    std::vector<std::string> nearest;
    if (fit.bitRateKbps)
        nearest.push_back(std::string(mp3 ? "--mp3-bitrate " : "--ogg-bitrate ")
                          + (*fit.bitRateKbps ? std::to_string(*fit.bitRateKbps) : kOggRates.front()));
    if (fit.rate)
        nearest.push_back("-r " + std::to_string(*fit.rate));
    if (fit.otherChannelsTake)
        nearest.push_back(options.stereo ? "--mono" : "stereo (no --mono)");
    text += nearest.empty() ? "" : "; nearest that work: " + CLI::detail::join(nearest, ", or ");
    throw CLI::ValidationError(text);
}

} // namespace

int main(int argc, char** argv)
{
    installStopSignals();
    BatchSettings settings;
    ConversionOptions& opt = settings.options;
    opt.exactRate = true;
    std::string outputDir = ".", format = "wav", mp3Rate = "128", soundfont, oggBitRates, filesFrom, shardText,
                treeRoot;
    bool mono = false, nullSeparated = false, overwrite = false, noOverwrite = false;
    std::vector<std::string> inputs;
    settings.jobs = int(std::max(1u, std::thread::hardware_concurrency()));

    CLI::App app{kDescription, "sonbrook-convert"};
    app.footer(kRules);
    // Two spaces at least between an option and its text, which help2man needs to tell them apart.
    app.get_formatter()->column_width(34);
    app.set_version_flag("--version", std::string("sonbrook-convert ") + SONBROOK_VERSION);
    app.add_option("-o,--output-dir", outputDir, "Output folder")
        ->type_name("DIR")
        ->check(CLI::ExistingDirectory.description(""))
        ->capture_default_str();
    app.add_option("--tree", treeRoot,
                   "Name each output after the input's path below ROOT, in the same folders below DIR")
        ->type_name("ROOT")
        ->check(CLI::ExistingDirectory.description(""));
    app.add_option("-f,--format", format, "Output format")
        ->type_name("wav|mp3|ogg|flac|opus")
        ->check(oneOf({"wav", "mp3", "ogg", "flac", "opus"}))
        ->capture_default_str();
    auto* rateOption = app.add_option("-r,--rate", opt.rate,
                                      "Sample rate of MIDI renderings in Hz (WAV inputs keep theirs); MP3 holds 8000 "
                                      "to 48000 Hz, each with some bit rates only; Opus is always 48000 Hz")
                           ->type_name("8000..96000")
                           ->check(CLI::Range(8000, 96000).description(""))
                           ->capture_default_str();
    app.add_flag("--mono", mono, "One channel instead of two");
    app.add_option("--bits", opt.bits,
                   "Bits per sample of WAV and FLAC files; 24 keeps what the synthesiser computes, rounded once")
        ->type_name("16|24")
        ->check(CLI::IsMember({16, 24}).description(""))
        ->capture_default_str();
    app.add_option("--volume", opt.volume, "Output volume of MIDI renderings in percent")
        ->type_name("0..130")
        ->check(CLI::Range(0, 130).description(""))
        ->capture_default_str();
    app.add_flag("--normalize", opt.normalize, "Bring a MIDI file's peak to the output volume");
    app.add_option("--mp3-bitrate", mp3Rate, "MP3 bit rate in kbps: " + CLI::detail::join(kMp3Rates, " "))
        ->type_name("8..320")
        ->check(oneOf(kMp3Rates))
        ->capture_default_str();
    app.add_option("--ogg-quality", opt.oggCompression, "Ogg Vorbis quality when no bit rate is given")
        ->type_name("0..100")
        ->check(CLI::Range(0, 100).description(""))
        ->capture_default_str();
    app.add_option("--ogg-bitrate", oggBitRates,
                   "Ogg Vorbis bit rates in kbps, each auto or one of "
                       + CLI::detail::join(std::vector(kOggRates.begin() + 1, kOggRates.end()), " "))
        ->type_name("NOMINAL[,MAXIMUM[,MINIMUM]]");
    app.add_option("--flac-level", opt.flacCompression, "FLAC compression level: 0 fastest, 8 smallest")
        ->type_name("0..8")
        ->check(CLI::Range(TFlacOut::MinCompression, TFlacOut::MaxCompression).description(""))
        ->capture_default_str();
    app.add_option("--opus-bitrate", opt.opusBitRate, "Opus bit rate in kbps")
        ->type_name(std::to_string(TOpusOut::MinBitRateKbps) + ".." + std::to_string(TOpusOut::MaxBitRateKbps))
        ->check(CLI::Range(TOpusOut::MinBitRateKbps, TOpusOut::MaxBitRateKbps).description(""))
        ->capture_default_str();
    app.add_option("--soundfont", soundfont, "SoundFont (.sf2); default: the system's General MIDI font")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    app.add_option("-j,--jobs", settings.jobs, "Files converted at once; default: the number of cores")
        ->type_name("N")
        ->check(CLI::Range(1, 256).description(""));
    app.add_option("--files-from", filesFrom,
                   "Also convert the files listed in LIST, one path a line (- reads standard input)")
        ->type_name("LIST");
    app.add_flag("-0,--null", nullSeparated, "The paths of LIST end with a NUL byte, not a line end (find -print0)");
    app.add_option("--shard", shardText,
                   "Convert only the inputs of shard K of N (see Shards), so that N runs share a "
                   "collection")
        ->type_name("K/N");
    app.add_flag("-y,--overwrite", overwrite, "Replace an output that exists");
    app.add_flag("-n,--no-overwrite", noOverwrite,
                 "Never replace nor number an output: an input whose output exists fails");
    app.add_flag("--skip-existing", settings.skipExisting,
                 "Pass over an input whose output an earlier run wrote, so that an interrupted run resumes");
    app.add_option("--report", settings.reportPath,
                   "Append one JSON record a line for each input to FILE; - writes them to standard output in place "
                   "of the paths")
        ->type_name("FILE|-");
    app.add_option("--timeout", settings.timeout, "Fail a file whose conversion takes longer than SECONDS")
        ->type_name("SECONDS")
        ->check(CLI::PositiveNumber.description(""));
    app.add_flag("-q,--quiet", settings.quiet, "Show no progress and no line for each file, only errors");
    app.add_option("FILE", inputs, "MIDI or WAV files, or folders of them")->type_name("");

    Shard shard;
    std::vector<BatchJob> jobs;
    std::vector<std::string> walkErrors;
    bool anyMidi = false;
    try {
        app.parse(argc, argv);
        opt.format = format == "mp3"    ? OutputFormat::Mp3
                     : format == "ogg"  ? OutputFormat::Ogg
                     : format == "flac" ? OutputFormat::Flac
                     : format == "opus" ? OutputFormat::Opus
                                        : OutputFormat::Wav;
        if (opt.format == OutputFormat::Opus && rateOption->count() > 0 && opt.rate != kOpusRate)
            throw CLI::ValidationError("-r", "Opus files are made at " + std::to_string(kOpusRate) + " Hz only");
        if (opt.bits == 24 && opt.format != OutputFormat::Wav && opt.format != OutputFormat::Flac)
            throw CLI::ValidationError("--bits", "24 bits are for WAV and FLAC files");
        opt.stereo = !mono;
        opt.mp3BitRate = TMP3BitRate(indexOf(kMp3Rates, mp3Rate));
        if (overwrite && (noOverwrite || settings.skipExisting))
            throw CLI::ValidationError("-y", "replaces outputs; -n and --skip-existing keep them");
        settings.overwrite = overwrite ? Overwrite::Always : noOverwrite ? Overwrite::Never : Overwrite::Default;
        settings.tree = !treeRoot.empty();
        if (!oggBitRates.empty()) {
            TVorbisBitRate* targets[] = {&opt.oggNominal, &opt.oggMaximum, &opt.oggMinimum};
            std::stringstream list(oggBitRates);
            std::string item;
            for (size_t i = 0; std::getline(list, item, ','); ++i) {
                const int index = indexOf(kOggRates, item);
                if (i >= 3 || index < 0)
                    throw CLI::ValidationError("--ogg-bitrate",
                                               "'" + oggBitRates + "' is not NOMINAL[,MAXIMUM[,MINIMUM]]");
                *targets[i] = TVorbisBitRate(index);
            }
        }
        if (!shardText.empty()) {
            shard = parseShard(shardText);
            settings.shard = shardText;
        }
        if (!filesFrom.empty()) {
            if (const std::string error = readListFile(filesFrom, nullSeparated ? '\0' : '\n', inputs); !error.empty())
                throw CLI::ValidationError("--files-from", error);
        } else if (nullSeparated) {
            throw CLI::ValidationError("-0", "needs --files-from");
        }
        if (stopSignal())
            dieOfStopSignal();
        // An empty list is a collection with nothing to do (find found nothing), not a mistake.
        if (inputs.empty() && filesFrom.empty())
            throw CLI::RequiredError("FILE (or --files-from LIST)");
        std::error_code ignored;
        if (settings.tree && opt.format == OutputFormat::Wav
            && std::filesystem::equivalent(treeRoot, outputDir, ignored))
            throw CLI::ValidationError("-o", "WAV outputs in the --tree folder itself would be taken for inputs");
        // "out/" and "./out/." name their outputs as "out" does, in the report too.
        outputDir = std::filesystem::path(outputDir).lexically_normal().string();
        if (outputDir.size() > 1 && outputDir.back() == '/')
            outputDir.pop_back();
        const std::vector<std::string> files = expandFolders(inputs, outputDir, walkErrors);
        const JobPlan plan = planJobs(
            files, {outputDir, extensionOf(opt.format), settings.tree ? std::optional(treeRoot) : std::nullopt}, shard);
        if (!plan.usageError.empty())
            throw CLI::ValidationError("--tree", plan.usageError);
        jobs = plan.jobs;
        anyMidi = std::any_of(files.begin(), files.end(), [](const std::string& f) { return !isWaveFile(f); });
        if (anyMidi)
            checkEncoderSettings(opt);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : kUsageError;
    }
    for (const std::string& error : walkErrors)
        std::fprintf(stderr, "sonbrook-convert: cannot read the folder %s\n", error.c_str());

    // The pipeline's writers deliver their events through Qt's event loops.
    int qtArgc = 1;
    QCoreApplication qt(qtArgc, argv);
    if (!useSoundFont(soundfont, anyMidi))
        return kUsageError;
    const int status = runBatch(jobs, settings);
    dieOfStopSignal();
    return walkErrors.empty() ? status : 1;
}
