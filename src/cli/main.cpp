// sonbrook-convert: converts MIDI and WAV files to WAV, MP3, Ogg Vorbis, FLAC or Opus from the command line.
#include "batch.h"
#include "command_line.h"
#include "stop_signals.h"

#include "engine/engine.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

using namespace sonbrook;

namespace {

// The SoundFonts for the MIDI files among `files`, stacked: the first has its presets heard, the
// next fill in the presets it lacks. WAV files need none.
bool useSoundFonts(const std::vector<std::string>& paths, bool anyMidi)
{
    if (paths.empty()) {
        if (!anyMidi || BASS_MIDI_StreamGetFonts(0, nullptr, 0) > 0)
            return true;
        std::fprintf(stderr, "sonbrook-convert: no SoundFont installed; pass --soundfont FILE\n");
        return false;
    }
    std::vector<BASS_MIDI_FONT> fonts;
    for (const std::string& path : paths) {
        const HSOUNDFONT font = BASS_MIDI_FontInit(path.c_str(), 0);
        if (!font) {
            std::fprintf(stderr, "sonbrook-convert: %s: not a usable SoundFont\n", path.c_str());
            return false;
        }
        fonts.push_back({font, -1, 0});
    }
    return BASS_MIDI_StreamSetFonts(0, fonts.data(), DWORD(fonts.size()));
}

} // namespace

int main(int argc, char** argv)
{
    installStopSignals();
    const std::variant<Run, int> parsed = parseCommandLine(argc, argv);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const Run& run = std::get<Run>(parsed);
    for (const std::string& folder : run.unreadFolders)
        std::fprintf(stderr, "sonbrook-convert: cannot read the folder %s\n", folder.c_str());

    // The pipeline's writers deliver their events through Qt's event loops.
    int qtArgc = 1;
    QCoreApplication qt(qtArgc, argv);
    if (!useSoundFonts(run.soundfonts, run.anyMidi))
        return kUsageError;
    const int status = runBatch(run.jobs, run.settings);
    dieOfStopSignal();
    return run.unreadFolders.empty() ? status : 1;
}
