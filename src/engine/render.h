// Renders a MIDI file into a 16-bit stereo WAV file through the volume stage, optionally
// normalised to the file's peak. The desktop program and the command-line converter share it.
#pragma once

#include "engine.h"

#include <string>

namespace sonbrook {

// What the caller sees of a rendering: it may dispatch its own events between reads
// (and free `playstream` to stop it), and shows progress.
class RenderObserver {
public:
    virtual ~RenderObserver() = default;
    virtual void dispatch() {}
    virtual void started(int totalSeconds) { (void)totalSeconds; }
    virtual void measuringPeak() {}
    virtual void progress(int percent) { (void)percent; }
};

// Handles that the caller owns, so that it can end the rendering from a handler by
// freeing `playstream`.
struct RenderHandles {
    HSTREAM& playstream;
    HENCODE& encoder;
    HSTREAM& peakstream;
};

enum class RenderOutcome {
    Rendered, // the decoder reached the end of the MIDI data
    CannotOpen, // the synthesiser rejected the MIDI file
    CannotWrite, // the WAV file could not be created or written
    Interrupted, // the stream was freed by someone else (a stop)
};

// Opens a decode stream of the MIDI file at `rate` with the volume stage installed, after
// measuring the file's peak when normalising (in `peakstream`, freed again). Returns 0
// when the synthesiser rejects the file.
HSTREAM openRenderStream(const std::string& midiPath, DWORD rate, int volume, bool normalize, HSTREAM& peakstream,
                         RenderObserver& observer);

RenderOutcome renderMidiToWav(const std::string& midiPath, DWORD rate, const std::string& wavPath, int volume,
                              bool normalize, RenderHandles handles, RenderObserver& observer);

} // namespace sonbrook
