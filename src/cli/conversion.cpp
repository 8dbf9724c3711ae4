#include "conversion.h"

#include "engine_input.h"
#include "output_naming.h"
#include "render.h"

#include "pipeline/ms_converter.h"
#include "pipeline/vorbis_out.h"
#include "pipeline/wave_out.h"

#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace sonbrook;

volatile std::sig_atomic_t interruptRequested = 0;

namespace {

// Shows progress on a terminal; stops a rendering when interrupted.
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

const char* extensionOf(OutputFormat format)
{
    switch (format) {
    case OutputFormat::Mp3: return ".mp3";
    case OutputFormat::Ogg: return ".ogg";
    default: return ".wav";
    }
}

std::string engineErrorText(int code)
{
    switch (code) {
    case BASS_ERROR_FILEOPEN: return "cannot open the file";
    case BASS_ERROR_FILEFORM: return "not a MIDI file";
    default: return "engine error " + std::to_string(code);
    }
}

// Runs a writer to the end of its input, waiting in 100 ms slices of the event loop that
// delivers its events. Returns the writer's error, empty when it finished.
std::string runWriter(TACSOutput& writer, TerminalProgress& progress)
{
    std::mutex mutex;
    std::string error;
    QEventLoop loop;
    writer.SetOnProgress([&](QObject*) { progress.progress(writer.PercentDone()); });
    writer.SetOnDone([&](QObject*) { loop.quit(); });
    writer.SetOnThreadException([&](QObject*, const std::exception& e) {
        std::lock_guard lock(mutex);
        error = e.what();
    });
    writer.Start();
    while (writer.State() == osRunning) {
        if (interruptRequested) writer.RequestStop();
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    std::lock_guard lock(mutex);
    return error;
}

// Encodes a decode stream through the pipeline into `target`.
std::string encode(const ConversionOptions& opt, HSTREAM stream, const std::string& target, TerminalProgress& progress)
{
    TEngineIn engine(stream);
    TMSConverter toMono;
    toMono.AssignInput(&engine);
    std::unique_ptr<TACSFileOut> writer;
    if (opt.format == OutputFormat::Mp3) {
        // Rendered in stereo; the encoder's mode makes it mono.
        auto mp3 = std::make_unique<TMP3Out>();
        mp3->BitRate = opt.mp3BitRate;
        mp3->Mode = opt.mono ? TMP3Mode::MONO : TMP3Mode::STEREO;
        mp3->AssignInput(&engine);
        writer = std::move(mp3);
    } else if (opt.format == OutputFormat::Ogg) {
        auto ogg = std::make_unique<TVorbisOut>();
        ogg->Compression = float(opt.oggQuality) / 100;
        // The nominal rate first: the other two setters depend on it.
        ogg->SetDesiredNominalBitrate(opt.oggNominal);
        ogg->SetDesiredMaximumBitrate(opt.oggMaximum);
        ogg->SetMinimumBitrate(opt.oggMinimum);
        ogg->AssignInput(opt.mono ? static_cast<TACSInput*>(&toMono) : &engine);
        writer = std::move(ogg);
    } else {
        auto wav = std::make_unique<TWaveOut>();
        wav->AssignInput(&toMono);
        writer = std::move(wav);
    }
    writer->SetFileName(QString::fromStdString(target));
    try {
        std::string error = runWriter(*writer, progress);
        if (error.empty() && interruptRequested) error = "interrupted";
        return error;
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Moves the finished temporary file to the first free name; never replaces a file,
// even one that appeared while this file was converting.
bool publish(const std::string& temp, const std::string& wanted, std::string& written)
{
    std::string target = wanted;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (::link(temp.c_str(), target.c_str()) == 0) {
            written = target;
            return true;
        }
        if (errno != EEXIST) return false;
        target = getnewnameifoldisstillhere(target);
    }
    return false;
}

void fail(const std::string& midi, const std::string& why)
{
    std::fprintf(stderr, "sonbrook-convert: %s: %s\n", midi.c_str(), why.c_str());
}

// Renders into `temp`; returns the error text, empty on success.
std::string convertTo(const ConversionOptions& opt, const std::string& midi, const std::string& temp, TerminalProgress& progress,
                      HSTREAM& playstream)
{
    HSTREAM peakstream = 0;
    HENCODE encoder = 0;
    if (opt.format == OutputFormat::Wav && !opt.mono) {
        switch (renderMidiToWav(midi, DWORD(opt.rate), temp, opt.volume, opt.normalize, {playstream, encoder, peakstream},
                                progress)) {
        case RenderOutcome::Rendered: return {};
        case RenderOutcome::CannotOpen: return engineErrorText(BASS_ErrorGetCode());
        case RenderOutcome::CannotWrite: return "cannot write the output in " + opt.outputDir;
        case RenderOutcome::Interrupted: return "interrupted";
        }
    }
    // Ogg Vorbis is always rendered at 44100 Hz.
    const DWORD rate = opt.format == OutputFormat::Ogg ? 44100 : DWORD(opt.rate);
    playstream = openRenderStream(midi, rate, opt.volume, opt.normalize, peakstream, progress);
    if (!playstream) return engineErrorText(BASS_ErrorGetCode());
    std::string error = encode(opt, playstream, temp, progress);
    BASS_StreamFree(playstream);
    playstream = 0;
    return error;
}

} // namespace

bool convertFile(const ConversionOptions& opt, const std::string& midi, const std::string& label)
{
    // A private temporary file in the output folder: the final name is taken only once it is complete.
    std::string temp = opt.outputDir + "/.sonbrook-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        fail(midi, "cannot write in " + opt.outputDir + ": " + std::strerror(errno));
        return false;
    }
    // mkstemp keeps the file private; the output gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);

    HSTREAM playstream = 0;
    std::string error;
    {
        TerminalProgress progress(label, playstream);
        error = convertTo(opt, midi, temp, progress, playstream);
    }
    std::string written;
    if (error.empty() && !publish(temp, givename(midi, opt.outputDir, extensionOf(opt.format)), written))
        error = std::string("cannot name the output: ") + std::strerror(errno);
    ::unlink(temp.c_str());
    if (!error.empty()) {
        fail(midi, error);
        return false;
    }
    std::printf("%s\n", written.c_str());
    std::fflush(stdout);
    return true;
}
