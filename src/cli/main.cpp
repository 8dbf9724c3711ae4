// sonbrook-convert: converts MIDI files to WAV, MP3 or Ogg Vorbis from the command line.
#include "conversion.h"
#include "engine.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

namespace {

// The option's values, in the order of the enumeration.
template <typename Enum, size_t N>
std::map<std::string, Enum> choices(const std::array<const char*, N>& names)
{
    std::map<std::string, Enum> map;
    for (size_t i = 0; i < N; ++i) map[names[i]] = Enum(i);
    return map;
}

const std::array<const char*, 18> kMp3Rates = {"8", "16", "24", "32", "40", "48", "56", "64", "80",
                                               "96", "112", "128", "144", "160", "192", "224", "256", "320"};
const std::array<const char*, 16> kOggRates = {"auto", "45", "48", "56", "64", "80", "96", "112",
                                               "128", "144", "160", "192", "224", "256", "320", "499"};

bool useSoundFont(const std::string& path)
{
    if (path.empty()) {
        if (BASS_MIDI_StreamGetFonts(0, nullptr, 0) > 0) return true;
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

} // namespace

int main(int argc, char** argv)
{
    ConversionOptions opt;
    std::string soundfont, oggBitRates;
    std::vector<std::string> files;

    CLI::App app{"Converts MIDI files (.mid, .midi, .rmi, .kar) to WAV, MP3 or Ogg Vorbis through a SoundFont.\n"
                 "Each output takes the MIDI file's name up to its first dot; an existing file is never\n"
                 "overwritten (song.wav, song_1.wav, ...). Prints the path of each file written.",
                 "sonbrook-convert"};
    app.add_option("-o,--output-dir", opt.outputDir, "Output folder")->check(CLI::ExistingDirectory)->capture_default_str();
    app.add_option("-f,--format", opt.format, "Output format")
        ->transform(CLI::CheckedTransformer(std::map<std::string, OutputFormat>{
            {"wav", OutputFormat::Wav}, {"mp3", OutputFormat::Mp3}, {"ogg", OutputFormat::Ogg}}))
        ->default_str("wav");
    app.add_option("-r,--rate", opt.rate, "Sample rate in Hz (Ogg Vorbis is always 44100)")
        ->check(CLI::IsMember({11025, 22050, 32000, 44100, 48000}))
        ->capture_default_str();
    app.add_flag("--mono", opt.mono, "One channel instead of two");
    app.add_option("--volume", opt.volume, "Output volume in percent")->check(CLI::Range(0, 130))->capture_default_str();
    app.add_flag("--normalize", opt.normalize, "Bring the file's peak to the output volume");
    app.add_option("--mp3-bitrate", opt.mp3BitRate, "MP3 bit rate in kbps")
        ->transform(CLI::CheckedTransformer(choices<TMP3BitRate>(kMp3Rates)))
        ->default_str("128");
    app.add_option("--ogg-quality", opt.oggQuality, "Ogg Vorbis quality, 0 to 100, when no bit rate is given")
        ->check(CLI::Range(0, 100))
        ->capture_default_str();
    app.add_option("--ogg-bitrate", oggBitRates,
                   "Ogg Vorbis NOMINAL[,MAXIMUM[,MINIMUM]] bit rates in kbps, each auto or one of "
                   "45 48 56 64 80 96 112 128 144 160 192 224 256 320 499");
    app.add_option("--soundfont", soundfont, "SoundFont (.sf2); default: the system's General MIDI font")
        ->check(CLI::ExistingFile);
    app.add_option("FILE", files, "MIDI files")->required();
    try {
        app.parse(argc, argv);
        if (!oggBitRates.empty()) {
            const auto rates = choices<TVorbisBitRate>(kOggRates);
            TVorbisBitRate* targets[] = {&opt.oggNominal, &opt.oggMaximum, &opt.oggMinimum};
            std::stringstream list(oggBitRates);
            std::string item;
            for (size_t i = 0; std::getline(list, item, ','); ++i) {
                if (i >= 3 || !rates.count(item))
                    throw CLI::ValidationError("--ogg-bitrate", "'" + oggBitRates + "' is not NOMINAL[,MAXIMUM[,MINIMUM]]");
                *targets[i] = rates.at(item);
            }
        }
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }

    std::signal(SIGINT, [](int) { interruptRequested = 1; });
    std::signal(SIGTERM, [](int) { interruptRequested = 1; });
    // The pipeline's writers deliver their events through Qt's loop; a stereo WAV needs none.
    int qtArgc = 1;
    std::unique_ptr<QCoreApplication> qt;
    if (opt.format != OutputFormat::Wav || opt.mono) qt = std::make_unique<QCoreApplication>(qtArgc, argv);

    if (!useSoundFont(soundfont)) return 2;
    int failures = 0;
    for (size_t i = 0; i < files.size() && !interruptRequested; ++i) {
        const std::string label = "[" + std::to_string(i + 1) + "/" + std::to_string(files.size()) + "] "
                                  + std::filesystem::path(files[i]).filename().string();
        if (!convertFile(opt, files[i], label)) ++failures;
    }
    return failures || interruptRequested ? 1 : 0;
}
