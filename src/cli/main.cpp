// sonbrook-convert: renders MIDI files to audio files from the command line.
#include "engine.h"
#include "output_naming.h"
#include "render.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace sonbrook;

namespace {

volatile std::sig_atomic_t interruptRequested = 0;

void onInterrupt(int) { interruptRequested = 1; }

// Shows progress on a terminal and stops the rendering on Ctrl-C.
class TerminalProgress : public RenderObserver {
public:
    TerminalProgress(std::string label, HSTREAM& playstream)
        : label_(std::move(label)), playstream_(playstream), tty_(isatty(STDERR_FILENO)) {}
    ~TerminalProgress() override
    {
        if (tty_ && shown_) std::fprintf(stderr, "\r\033[K");
    }

    void dispatch() override
    {
        if (interruptRequested) BASS_StreamFree(playstream_);
    }
    void measuringPeak() override { show("measuring peak"); }
    void progress(int percent) override
    {
        if (percent != last_) show(std::to_string(percent) + " %");
        last_ = percent;
    }

private:
    void show(const std::string& state)
    {
        if (!tty_) return;
        std::fprintf(stderr, "\r\033[K%s: %s", label_.c_str(), state.c_str());
        std::fflush(stderr);
        shown_ = true;
    }

    std::string label_;
    HSTREAM& playstream_;
    bool tty_;
    bool shown_ = false;
    int last_ = -1;
};

std::string engineErrorText(int code)
{
    switch (code) {
    case BASS_ERROR_FILEOPEN: return "cannot open the file";
    case BASS_ERROR_FILEFORM: return "not a MIDI file";
    default: return "engine error " + std::to_string(code);
    }
}

// Moves the finished temporary file to the first free name; never replaces a file,
// even one that appeared while this file was rendering.
bool publish(const std::string& temp, const std::string& wanted, std::string& written)
{
    std::string target = wanted;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (::link(temp.c_str(), target.c_str()) == 0) {
            ::unlink(temp.c_str());
            written = target;
            return true;
        }
        if (errno != EEXIST) return false;
        target = getnewnameifoldisstillhere(target);
    }
    return false;
}

struct Options {
    std::string outputDir = ".";
    int rate = 44100;
    int volume = 100;
    bool normalize = false;
    std::string soundfont;
    std::vector<std::string> files;
};

bool convertOne(const Options& opt, const std::string& midi, const std::string& label)
{
    std::string temp = opt.outputDir + "/.sonbrook-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        std::fprintf(stderr, "sonbrook-convert: %s: cannot write in %s: %s\n", midi.c_str(), opt.outputDir.c_str(),
                     std::strerror(errno));
        return false;
    }
    ::close(fd);

    HSTREAM playstream = 0, peakstream = 0;
    HENCODE encoder = 0;
    TerminalProgress observer(label, playstream);
    const RenderOutcome outcome = renderMidiToWav(midi, DWORD(opt.rate), temp, opt.volume, opt.normalize,
                                                  {playstream, encoder, peakstream}, observer);
    const int engineError = BASS_ErrorGetCode();
    std::string written;
    bool ok = false;
    switch (outcome) {
    case RenderOutcome::Rendered:
        ok = publish(temp, givename(midi, opt.outputDir, ".wav"), written);
        if (!ok) std::fprintf(stderr, "sonbrook-convert: %s: cannot name the output: %s\n", midi.c_str(), std::strerror(errno));
        break;
    case RenderOutcome::CannotOpen:
        std::fprintf(stderr, "sonbrook-convert: %s: %s\n", midi.c_str(), engineErrorText(engineError).c_str());
        break;
    case RenderOutcome::CannotWrite:
        std::fprintf(stderr, "sonbrook-convert: %s: cannot write the output in %s\n", midi.c_str(), opt.outputDir.c_str());
        break;
    case RenderOutcome::Interrupted:
        std::fprintf(stderr, "sonbrook-convert: %s: interrupted\n", midi.c_str());
        break;
    }
    ::unlink(temp.c_str());
    if (ok) std::printf("%s\n", written.c_str());
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    Options opt;
    CLI::App app{"Renders MIDI files (.mid, .midi, .rmi, .kar) to 16-bit WAV files through a SoundFont.\n"
                 "Each output takes the MIDI file's name up to its first dot; an existing file is never\n"
                 "overwritten (song.wav, song_1.wav, ...). Prints the path of each file written.",
                 "sonbrook-convert"};
    app.add_option("-o,--output-dir", opt.outputDir, "Output folder")->check(CLI::ExistingDirectory)->capture_default_str();
    app.add_option("-r,--rate", opt.rate, "Sample rate in Hz")
        ->check(CLI::IsMember({11025, 22050, 32000, 44100, 48000}))
        ->capture_default_str();
    app.add_option("--volume", opt.volume, "Output volume in percent")->check(CLI::Range(0, 130))->capture_default_str();
    app.add_flag("--normalize", opt.normalize, "Bring the file's peak to the output volume");
    app.add_option("--soundfont", opt.soundfont, "SoundFont (.sf2); default: the system's General MIDI font")
        ->check(CLI::ExistingFile);
    app.add_option("FILE", opt.files, "MIDI files")->required();
    CLI11_PARSE(app, argc, argv);

    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    if (!opt.soundfont.empty()) {
        const HSOUNDFONT font = BASS_MIDI_FontInit(opt.soundfont.c_str(), 0);
        if (!font) {
            std::fprintf(stderr, "sonbrook-convert: %s: not a usable SoundFont\n", opt.soundfont.c_str());
            return 2;
        }
        const BASS_MIDI_FONT entry{font, -1, 0};
        BASS_MIDI_StreamSetFonts(0, &entry, 1);
    } else if (BASS_MIDI_StreamGetFonts(0, nullptr, 0) == 0) {
        std::fprintf(stderr, "sonbrook-convert: no SoundFont installed; pass --soundfont FILE\n");
        return 2;
    }

    int failures = 0;
    for (size_t i = 0; i < opt.files.size() && !interruptRequested; ++i) {
        const std::string label = "[" + std::to_string(i + 1) + "/" + std::to_string(opt.files.size()) + "] "
                                  + std::filesystem::path(opt.files[i]).filename().string();
        if (!convertOne(opt, opt.files[i], label)) ++failures;
    }
    return failures || interruptRequested ? 1 : 0;
}
