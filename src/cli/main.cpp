// sonbrook-convert: converts MIDI and WAV files to WAV, MP3 or Ogg Vorbis from the command line.
#include "batch.h"
#include "conversion.h"
#include "output_naming.h"

#include "engine/engine.h"
#include "pipeline/bitrate_tables.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace sonbrook;

namespace {

constexpr int kUsageError = 2;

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
bool useSoundFont(const std::string& path, const std::vector<std::string>& files)
{
    if (path.empty()) {
        if (BASS_MIDI_StreamGetFonts(0, nullptr, 0) > 0)
            return true;
        if (std::all_of(files.begin(), files.end(), isWaveFile))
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

// One path a line; blank lines are passed over.
bool readList(const std::string& list, std::vector<std::string>& files)
{
    std::ifstream file;
    if (list != "-") {
        file.open(list);
        if (!file)
            return false;
    }
    std::istream& in = list == "-" ? std::cin : file;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            files.push_back(line);
    }
    return true;
}

struct Shard {
    size_t index = 0, count = 1;
};

Shard parseShard(const std::string& text)
{
    Shard shard;
    char slash = 0;
    std::istringstream in(text);
    long k = -1, n = 0;
    if (!(in >> k >> slash >> n) || slash != '/' || !in.eof() || n < 1 || k < 0 || k >= n)
        throw CLI::ValidationError("--shard", "'" + text + "' is not K/N with 0 <= K < N");
    shard.index = size_t(k);
    shard.count = size_t(n);
    return shard;
}

} // namespace

int main(int argc, char** argv)
{
    BatchSettings settings;
    ConversionOptions& opt = settings.options;
    std::string outputDir = ".", format = "wav", mp3Rate = "128", soundfont, oggBitRates, filesFrom, shardText;
    bool mono = false;
    std::vector<std::string> files;
    settings.jobs = int(std::max(1u, std::thread::hardware_concurrency()));

    CLI::App app{"Converts MIDI files (.mid, .midi, .rmi, .kar) through a SoundFont, and WAV files, to WAV, MP3 or\n"
                 "Ogg Vorbis. Each output takes the input's name up to its first dot; an existing file is never\n"
                 "overwritten (song.wav, song_1.wav, ...). Prints the path of each file written.",
                 "sonbrook-convert"};
    app.set_version_flag("--version", std::string("sonbrook-convert ") + SONBROOK_VERSION);
    app.add_option("-o,--output-dir", outputDir, "Output folder")
        ->type_name("DIR")
        ->check(CLI::ExistingDirectory.description(""))
        ->capture_default_str();
    app.add_option("-f,--format", format, "Output format")
        ->type_name("wav|mp3|ogg")
        ->check(oneOf({"wav", "mp3", "ogg"}))
        ->capture_default_str();
    app.add_option("-r,--rate", opt.rate,
                   "Sample rate of MIDI renderings in Hz (Ogg Vorbis is always 44100; WAV inputs keep theirs)")
        ->type_name("11025|22050|32000|44100|48000")
        ->check(oneOf({"11025", "22050", "32000", "44100", "48000"}))
        ->capture_default_str();
    app.add_flag("--mono", mono, "One channel instead of two");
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
    app.add_option("--soundfont", soundfont, "SoundFont (.sf2); default: the system's General MIDI font")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    app.add_option("-j,--jobs", settings.jobs, "Files converted at once; default: the number of cores")
        ->type_name("N")
        ->check(CLI::Range(1, 256).description(""));
    app.add_option("--files-from", filesFrom,
                   "Also convert the files listed in LIST, one path a line (- reads standard input)")
        ->type_name("LIST");
    app.add_option(
           "--shard", shardText,
           "Convert only every N-th file, starting with file K (counting from 0), so that N runs share a collection")
        ->type_name("K/N");
    app.add_flag("--skip-existing", settings.skipExisting,
                 "Pass over an input whose output name already exists, so that an interrupted run resumes");
    app.add_option("--report", settings.reportPath, "Write one JSON record a line for each input into FILE.jsonl")
        ->type_name("FILE.jsonl");
    app.add_flag("-q,--quiet", settings.quiet, "Show no progress and no line for each file, only errors");
    app.add_option("FILE", files, "MIDI or WAV files")->type_name("");

    Shard shard;
    try {
        app.parse(argc, argv);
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
        if (!shardText.empty())
            shard = parseShard(shardText);
        if (!filesFrom.empty() && !readList(filesFrom, files))
            throw CLI::ValidationError("--files-from", "cannot read " + filesFrom);
        if (files.empty())
            throw CLI::RequiredError("FILE (or --files-from LIST)");
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : kUsageError;
    }
    opt.format = format == "mp3" ? OutputFormat::Mp3 : format == "ogg" ? OutputFormat::Ogg : OutputFormat::Wav;
    opt.stereo = !mono;
    opt.mp3BitRate = TMP3BitRate(indexOf(kMp3Rates, mp3Rate));

    std::signal(SIGINT, [](int) { interruptRequested = true; });
    std::signal(SIGTERM, [](int) { interruptRequested = true; });
    // The pipeline's writers deliver their events through Qt's event loops.
    int qtArgc = 1;
    QCoreApplication qt(qtArgc, argv);
    if (!useSoundFont(soundfont, files))
        return kUsageError;

    // Names come from the whole list, so that every share of it names a file alike.
    const std::vector<SeriesName> names = batchNames(files, outputDir, extensionOf(opt.format));
    std::vector<BatchJob> jobs;
    for (size_t i = shard.index; i < files.size(); i += shard.count)
        jobs.push_back({files[i], names[i]});
    return runBatch(jobs, settings);
}
