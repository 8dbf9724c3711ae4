// The options of sonbrook-convert as one table that CLI11 is configured from, and the checks
// that need several of them at once.
#include "command_line.h"

#include "common/usable_cores.h"
#include "convert/core/conversion.h"
#include "convert/core/encoder_settings.h"
#include "convert/core/output_tags.h"
#include "input_list.h"
#include "rendering_options.h"
#include "stop_signals.h"

#include "pipeline/bitrate_tables.h"
#include "pipeline/flac_out.h"
#include "pipeline/opus_out.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <span>
#include <sstream>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

using namespace sonbrook;

namespace {

// The help's opening text, passed as the CLI::App description.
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

// The help's closing text, attached with app.footer after the option list.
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
    // The names keep the order of the rates, so a name's index is its enumeration value.
    std::vector<std::string> names;
    for (const int rate : kbps)
        names.push_back(std::to_string(rate));
    return names;
}
const std::vector<std::string> kMp3Rates = kbpsNames(MP3BitRatesKbps);
// "auto" names the encoder's quality mode, which has no rate.
const std::vector<std::string> kOggRates = [] {
    // After the rename, indexOf(kOggRates, "auto") gives 0, the first value of the enumeration.
    auto names = kbpsNames(VorbisBitRatesKbps);
    names.front() = "auto";
    return names;
}();

// The index of `value` in `names`, the order of the enumeration; -1 when it is none of them.
int indexOf(const std::vector<std::string>& names, const std::string& value)
{
    // The position is taken as the enumeration value, so the name lists must follow the
    // enumeration's order.
    const auto found = std::find(names.begin(), names.end(), value);
    return found == names.end() ? -1 : int(found - names.begin());
}

// A check whose only text in the help is the option's value list.
CLI::Validator oneOf(std::vector<std::string> values)
{
    // An empty return string is CLI11's success; the empty description keeps the help to the
    // option's type name.
    return CLI::Validator(
        [values](std::string& value) {
            for (const auto& v : values)
                if (v == value)
                    return std::string();
            // "wma" for --format gives "'wma' is not one of wav, mp3, ogg, flac, opus".
            return "'" + value + "' is not one of " + CLI::detail::join(values, ", ");
        },
        "");
}

// The --files-from list; an error text, empty when it was read.
std::string readListFile(const std::string& list, char separator, std::vector<std::string>& files)
{
    // Standard input is read as it is; stopWakeFd lets a stop signal end the wait.
    if (list == "-")
        return readList(STDIN_FILENO, separator, stopWakeFd(), files);
    // Not blocking on a FIFO until its writer comes: the stop signals must still end the wait.
    const int fd = ::open(list.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A missing or unreadable list file yields this text, which planRun turns into a --files-from
    // usage error.
    if (fd < 0)
        return "cannot read " + list;
    std::string error = readList(fd, separator, stopWakeFd(), files);
    ::close(fd);
    // The list's name is put before the reader's error, for example "l.txt: " followed by that
    // error.
    return error.empty() ? error : list + ": " + error;
}

Shard parseShard(const std::string& text)
{
    // "2/8" gives shard 2 of 8. "8/8" fails on k >= n, "2/8x" fails on eof, "2-8" fails on the
    // slash, and "0/0" fails on n < 1.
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
        // stat follows links, so a link to a folder is walked; a path that stat cannot read is
        // kept as a file for the later steps.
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
    // A fitting format returns at once; formats other than MP3 reach the text below as Ogg Vorbis.
    if (fit.takes)
        return;
    const bool mp3 = options.format == OutputFormat::Mp3;
    // The rate index is read from the options, which readSettings has already filled.
    const int kbps = mp3 ? MP3BitRatesKbps[options.mp3BitRate] : VorbisBitRatesKbps[options.oggNominal];
    std::string text = std::string(mp3 ? "MP3" : "Ogg Vorbis") + " cannot take " + std::to_string(renderRate(options))
                       + " Hz " + (options.stereo ? "stereo" : "mono") + " at " + std::to_string(kbps) + " kbps";
    std::vector<std::string> nearest;
    // A suggested rate of 0 is named by the first Ogg name, "auto", the quality mode.
    if (fit.bitRateKbps)
        nearest.push_back(std::string(mp3 ? "--mp3-bitrate " : "--ogg-bitrate ")
                          + (*fit.bitRateKbps ? std::to_string(*fit.bitRateKbps) : kOggRates.front()));
    if (fit.rate)
        nearest.push_back("-r " + std::to_string(*fit.rate));
    if (fit.otherChannelsTake)
        nearest.push_back(options.stereo ? "--mono" : "stereo (no --mono)");
    // The suggestions are joined with ", or "; with none, only the refusal is thrown.
    text += nearest.empty() ? "" : "; nearest that work: " + CLI::detail::join(nearest, ", or ");
    throw CLI::ValidationError(text);
}

// What the options are read into; the options that are fields of the batch go there at once.
struct Values {
    // CLI11 writes into these fields while parsing; readSettings and planRun then turn them into
    // the batch's settings.
    BatchSettings settings;
    std::string outputDir = ".", format = "wav", mp3Rate = "128", oggBitRates, filesFrom, shardText, treeRoot;
    bool mono = false, nullSeparated = false, overwrite = false, noOverwrite = false;
    // Set after parsing from app.count, because the rate's default must not be taken as a request
    // for a non-Opus rate.
    bool rateGiven = false; // Opus takes only its own rate
    std::vector<std::string> inputs, soundfonts, tagPairs;
    std::optional<double> loudness;
    RenderingFlags rendering;

    Values()
    {
        // Defaults set before parsing: the number of jobs shown in the help is the number of
        // usable cores.
        settings.options.exactRate = true;
        settings.jobs = usableCores();
    }
};

// Where an option's value goes; a bool makes it a flag.
using Target = std::variant<bool*, int*, double*, std::optional<double>*, std::string*, std::vector<std::string>*>;

// Shown makes CLI11 print the field's value before parsing as the option's default.
enum class Default { Hidden, Shown };
// An option given again adds a value; each time it takes one, so the inputs after it stay inputs.
enum class Repeat { No, Yes };

// One row of the option table; addOption turns each row into a CLI11 option.
struct OptionRow {
    // CLI11's comma-separated names; the one without a dash is the positional one.
    std::string names;    // CLI11's "-o,--output-dir"; a name without a dash is the positional one
    std::string typeName; // the value's form in the help; none for a flag
    std::string help;
    // The bool* alternative makes the row a flag, and every other alternative an option with a
    // value.
    Target target;
    std::optional<CLI::Validator> check = std::nullopt;
    Default initial = Default::Hidden;
    Repeat repeat = Repeat::No;
    // Passed to CLI11's excludes, so giving both options is a parse error.
    std::string excludes = {}; // an earlier option that cannot be given with this one
};

// A check that adds no text to the help, where the type name already says what it takes.
CLI::Validator silent(CLI::Validator check)
{
    // The validator's check stays; only its description is emptied.
    return check.description("");
}

// Every option, in the order of the help.
std::vector<OptionRow> optionTable(Values& v)
{
    // The rows hold pointers into v, so v must outlive the CLI::App they are added to.
    ConversionOptions& opt = v.settings.options;
    BatchSettings& batch = v.settings;
    // The list shown in the help leaves out the first name, "auto", which the help text names on
    // its own.
    const std::string oggRates = CLI::detail::join(std::vector(kOggRates.begin() + 1, kOggRates.end()), " ");
    return {
        {"-o,--output-dir", "DIR", "Output folder", &v.outputDir, silent(CLI::ExistingDirectory), Default::Shown},
        {"--tree", "ROOT", "Name each output after the input's path below ROOT, in the same folders below DIR",
         &v.treeRoot, silent(CLI::ExistingDirectory)},
        {"-f,--format", "wav|mp3|ogg|flac|opus", "Output format", &v.format,
         oneOf({"wav", "mp3", "ogg", "flac", "opus"}), Default::Shown},
        {"-r,--rate", "8000..96000",
         "Sample rate of MIDI renderings in Hz (WAV inputs keep theirs); MP3 holds 8000 to 48000 Hz, each with some "
         "bit rates only; Opus is always 48000 Hz",
         &opt.rate, silent(CLI::Range(8000, 96000)), Default::Shown},
        {"--bits", "16|24",
         "Bits per sample of WAV and FLAC files; 24 keeps what the synthesiser computes, rounded once", &opt.bits,
         silent(CLI::IsMember({16, 24})), Default::Shown},
        {"--flac-level", "0..8", "FLAC compression level: 0 fastest, 8 smallest", &opt.flacCompression,
         silent(CLI::Range(TFlacOut::MinCompression, TFlacOut::MaxCompression)), Default::Shown},
        {"--opus-bitrate", std::to_string(TOpusOut::MinBitRateKbps) + ".." + std::to_string(TOpusOut::MaxBitRateKbps),
         "Opus bit rate in kbps", &opt.opusBitRate,
         silent(CLI::Range(TOpusOut::MinBitRateKbps, TOpusOut::MaxBitRateKbps)), Default::Shown},
        {"--mono", "", "One channel instead of two", &v.mono},
        {"--volume", "0..130", "Output volume of MIDI renderings in percent", &opt.volume, silent(CLI::Range(0, 130)),
         Default::Shown},
        {"--normalize", "", "Bring a MIDI file's peak to the output volume", &opt.normalize},
        {"--loudness", "LUFS",
         "Bring each output's integrated loudness (EBU R128) to LUFS, true peaks under -1 dBTP, in place of "
         "--normalize and --volume",
         &v.loudness, silent(CLI::Range(double(kLeastLoudnessLufs), double(kMostLoudnessLufs))), Default::Hidden,
         Repeat::No, "--normalize"},
        {"--mp3-bitrate", "8..320", "MP3 bit rate in kbps: " + CLI::detail::join(kMp3Rates, " "), &v.mp3Rate,
         oneOf(kMp3Rates), Default::Shown},
        {"--ogg-quality", "0..100", "Ogg Vorbis quality when no bit rate is given", &opt.oggCompression,
         silent(CLI::Range(0, 100)), Default::Shown},
        {"--ogg-bitrate", "NOMINAL[,MAXIMUM[,MINIMUM]]",
         "Ogg Vorbis bit rates in kbps, each auto or one of " + oggRates, &v.oggBitRates},
        {"--soundfont", "FILE",
         "SoundFont (.sf2 or .sf3); given again, the fonts stack: each preset comes from the first font that has "
         "it. Default: the system's General MIDI font",
         &v.soundfonts, silent(CLI::ExistingFile), Default::Hidden, Repeat::Yes},
        {"-j,--jobs", "N", "Files converted at once; default: the number of cores", &batch.jobs,
         silent(CLI::Range(1, 256))},
        {"--files-from", "LIST", "Also convert the files listed in LIST, one path a line (- reads standard input)",
         &v.filesFrom},
        {"-0,--null", "", "The paths of LIST end with a NUL byte, not a line end (find -print0)", &v.nullSeparated},
        {"--shard", "K/N", "Convert only the inputs of shard K of N (see Shards), so that N runs share a collection",
         &v.shardText},
        {"-y,--overwrite", "", "Replace an output that exists", &v.overwrite},
        {"-n,--no-overwrite", "", "Never replace nor number an output: an input whose output exists fails",
         &v.noOverwrite},
        {"--skip-existing", "",
         "Pass over an input whose output an earlier run wrote, so that an interrupted run resumes",
         &batch.skipExisting},
        {"--report", "FILE|-",
         "Append one JSON record a line for each input to FILE; - writes them to standard output in place of the paths",
         &batch.reportPath},
        {"--timeout", "SECONDS", "Fail a file whose conversion takes longer than SECONDS", &batch.timeout,
         silent(CLI::PositiveNumber)},
        {"--tag", "KEY=VALUE",
         "Add the tag KEY with VALUE to every output (repeatable); it replaces the program's own tag of that key "
         "(TITLE, COPYRIGHT, COMMENT, ...)",
         &v.tagPairs, std::nullopt, Default::Hidden, Repeat::Yes},
        {"--lrc", "",
         "Also write the lyrics of a MIDI file that has some as an .lrc file beside its output, of the same name; an "
         "existing one is kept unless -y",
         &opt.lrc},
        {"-q,--quiet", "", "Show no progress and no line for each file, only errors", &batch.quiet},
        {"FILE", "", "MIDI or WAV files, or folders of them", &v.inputs},
    };
}

void addOption(CLI::App& app, const OptionRow& row)
{
    // The visitor's type picks add_flag for bool* and add_option with the row's type name for
    // everything else.
    CLI::Option* option = std::visit(
        [&](auto* target) {
            if constexpr (std::is_same_v<decltype(target), bool*>)
                return app.add_flag(row.names, *target, row.help);
            else
                return app.add_option(row.names, *target, row.help)->type_name(row.typeName);
        },
        row.target);
    if (row.check)
        option->check(*row.check);
    // capture_default_str records the field's present value, the one set by Values or the field's
    // initialiser.
    if (row.initial == Default::Shown)
        option->capture_default_str();
    // take_all with no extra arguments: each -x VALUE adds one value, and later positionals stay
    // inputs.
    if (row.repeat == Repeat::Yes)
        option->allow_extra_args(false)->take_all();
    if (!row.excludes.empty())
        option->excludes(row.excludes);
}

// The bit rates of --ogg-bitrate into the options.
void readOggBitRates(const std::string& text, ConversionOptions& opt)
{
    // The position in the list chooses the field: nominal, then maximum, then minimum.
    TVorbisBitRate* targets[] = {&opt.oggNominal, &opt.oggMaximum, &opt.oggMinimum};
    std::stringstream list(text);
    std::string item;
    // "128,192" sets nominal and maximum and leaves minimum unchanged; "auto" stores index 0.
    for (size_t i = 0; std::getline(list, item, ','); ++i) {
        const int index = indexOf(kOggRates, item);
        // The count is checked before targets[i] is written, so a fourth item throws instead of
        // writing past the array.
        if (i >= 3 || index < 0)
            throw CLI::ValidationError("--ogg-bitrate", "'" + text + "' is not NOMINAL[,MAXIMUM[,MINIMUM]]");
        *targets[i] = TVorbisBitRate(index);
    }
}

// The options whose values are words, and those that are checked against each other, into
// the batch's settings.
void readSettings(Values& v)
{
    BatchSettings& settings = v.settings;
    ConversionOptions& opt = settings.options;
    // The validator allows only the five words, so the last branch is "wav".
    opt.format = v.format == "mp3"    ? OutputFormat::Mp3
                 : v.format == "ogg"  ? OutputFormat::Ogg
                 : v.format == "flac" ? OutputFormat::Flac
                 : v.format == "opus" ? OutputFormat::Opus
                                      : OutputFormat::Wav;
    // This applies only when -r was given; the -r default is not compared with Opus's rate.
    if (opt.format == OutputFormat::Opus && v.rateGiven && opt.rate != kOpusRate)
        throw CLI::ValidationError("-r", "Opus files are made at " + std::to_string(kOpusRate) + " Hz only");
    // 24 bits are kept only for WAV and FLAC; other formats with --bits 24 throw here.
    if (opt.bits == 24 && opt.format != OutputFormat::Wav && opt.format != OutputFormat::Flac)
        throw CLI::ValidationError("--bits", "24 bits are for WAV and FLAC files");
    opt.stereo = !v.mono;
    opt.mp3BitRate = TMP3BitRate(indexOf(kMp3Rates, v.mp3Rate));
    opt.loudness = v.loudness;
    // Only the first font goes into the options; the whole stack goes into Run.
    opt.soundFont = v.soundfonts.empty() ? std::string() : v.soundfonts.front();
    for (const std::string& pair : v.tagPairs) {
        // The split is at the first '=', so "A=b=c" gives key A and value "b=c".
        const size_t equals = pair.find('=');
        if (equals == std::string::npos || !isTagKey(pair.substr(0, equals)))
            throw CLI::ValidationError("--tag", "'" + pair + "' is not KEY=VALUE with a KEY of printable ASCII");
        if (!isTagValue(pair.substr(equals + 1)))
            throw CLI::ValidationError("--tag", "the value of " + pair.substr(0, equals) + " is not valid UTF-8");
        opt.tags.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    }
    opt.rendering = renderingOf(v.rendering);
    // -y with -n, or -y with --skip-existing, is refused; -n with --skip-existing is allowed.
    if (v.overwrite && (v.noOverwrite || settings.skipExisting))
        throw CLI::ValidationError("-y", "replaces outputs; -n and --skip-existing keep them");
    // -y wins here, but only -n alone reaches Never, because -y with -n has already thrown.
    settings.overwrite = v.overwrite ? Overwrite::Always : v.noOverwrite ? Overwrite::Never : Overwrite::Default;
    settings.tree = !v.treeRoot.empty();
    if (!v.oggBitRates.empty())
        readOggBitRates(v.oggBitRates, opt);
    if (!v.shardText.empty())
        settings.shard = v.shardText;
}

// The run the parsed values ask for: the list read, the folders walked, the jobs planned.
Run planRun(Values& v)
{
    readSettings(v);
    // parseShard throws a CLI::ValidationError, which parseCommandLine's catch turns into a usage
    // error like the others.
    const Shard shard = v.shardText.empty() ? Shard{} : parseShard(v.shardText);
    if (!v.filesFrom.empty()) {
        // The listed paths are appended after the inputs from the command line.
        if (const std::string error = readListFile(v.filesFrom, v.nullSeparated ? '\0' : '\n', v.inputs);
            !error.empty())
            throw CLI::ValidationError("--files-from", error);
    } else if (v.nullSeparated) {
        throw CLI::ValidationError("-0", "needs --files-from");
    }
    // A stop signal during a long list read ends the program here, before any folder is walked.
    if (stopSignal())
        dieOfStopSignal();
    // An empty list is a collection with nothing to do (find found nothing), not a mistake.
    if (v.inputs.empty() && v.filesFrom.empty())
        throw CLI::RequiredError("FILE (or --files-from LIST)");
    const ConversionOptions& opt = v.settings.options;
    std::error_code ignored;
    // An error from equivalent (a path that does not exist yet) counts as not the same folder.
    if (v.settings.tree && opt.format == OutputFormat::Wav
        && std::filesystem::equivalent(v.treeRoot, v.outputDir, ignored))
        throw CLI::ValidationError("-o", "WAV outputs in the --tree folder itself would be taken for inputs");
    // "out/" and "./out/." name their outputs as "out" does, in the report too.
    std::string outputDir = std::filesystem::path(v.outputDir).lexically_normal().string();
    if (outputDir.size() > 1 && outputDir.back() == '/')
        outputDir.pop_back();

    Run run{v.settings, {}, v.soundfonts, false, {}};
    const std::vector<std::string> files = expandFolders(v.inputs, outputDir, run.unreadFolders);
    JobPlan plan = planJobs(
        files, {outputDir, extensionOf(opt.format), run.settings.tree ? std::optional(v.treeRoot) : std::nullopt},
        shard);
    if (!plan.usageError.empty())
        throw CLI::ValidationError("--tree", plan.usageError);
    run.jobs = std::move(plan.jobs);
    // The encoder check runs only when some input is not WAV, since the rates it checks are those
    // of MIDI renderings.
    run.anyMidi = std::any_of(files.begin(), files.end(), [](const std::string& f) { return !isWaveFile(f); });
    if (run.anyMidi)
        checkEncoderSettings(opt);
    return run;
}

} // namespace

std::variant<Run, int> parseCommandLine(int argc, char** argv)
{
    Values values;
    CLI::App app{kDescription, "sonbrook-convert"};
    app.footer(kRules);
    // Two spaces at least between an option and its text, which help2man needs to tell them apart.
    app.get_formatter()->column_width(34);
    app.set_version_flag("--version", std::string("sonbrook-convert ") + SONBROOK_VERSION);
    // Rows are added in the table's order, which is their order in the help; the rendering options
    // follow them.
    for (const OptionRow& row : optionTable(values))
        addOption(app, row);
    addRenderingOptions(app, values.rendering);
    try {
        app.parse(argc, argv);
        // The count is taken right after parsing, because readSettings needs to know whether -r
        // was given.
        values.rateGiven = app.count("--rate") > 0;
        return planRun(values);
    } catch (const CLI::ParseError& e) {
        // Help and version also arrive as ParseErrors, for which app.exit returns 0. Every other
        // error, including those thrown in planRun, becomes kUsageError.
        const int status = app.exit(e);
        return status == 0 ? 0 : kUsageError;
    }
}
