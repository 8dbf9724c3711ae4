// Opens a MIDI file for rendering: a decode stream at the chosen rate with the volume
// stage installed, after measuring the file's peak when normalising. The conversion
// core pulls the stream; the player's level analysis measures through the same stage.
#pragma once

#include "engine.h"
#include "volume_stage.h"

#include <atomic>
#include <functional>
#include <string>

namespace sonbrook {

// What the caller sees of the opening: it may dispatch its own events and ask for a
// stop while the peak is measured.
class RenderObserver {
public:
    virtual ~RenderObserver() = default;
    virtual void dispatch() {}
    virtual bool stopRequested() { return false; }
    virtual void started(int totalSeconds) { (void)totalSeconds; }
    virtual void measuringPeak() {}
};

// A stream of the MIDI file at `midiPath` that renders as `render` says; 0 when the synthesiser
// rejects the file or the settings (BASS_ErrorGetCode tells why).
HSTREAM openMidiStream(const std::string& midiPath, DWORD flags, DWORD rate, const BASS_MIDI_RENDER& render);

// The length of `bytes` of the stream in whole seconds, as the position slider counts.
int wholeSeconds(HSTREAM stream, QWORD bytes);

// Returns 0 when the synthesiser rejects the file (BASS_ErrorGetCode tells why). Otherwise
// `levels` holds the volume and the peak divisor and must outlive the stream; a stop
// requested during the peak measure leaves the measure unfinished, and the caller, who
// sees the stop itself, frees the stream. A long song's peak is measured in parts on up to
// `threads` synthesisers at once (render_parts.h), all rendering as `render` says. `sampleFlags`
// 0 gives 16-bit samples, BASS_SAMPLE_FLOAT floating-point ones.
HSTREAM openRenderStream(const std::string& midiPath, DWORD rate, const BASS_MIDI_RENDER& render, int volume,
                         bool normalize, VolumeLevels& levels, RenderObserver& observer, int threads = 1,
                         DWORD sampleFlags = 0);

// The peak of the MIDI file at `midiPath` (0 to 32767, 0 when it cannot be opened), as getpeak
// measures it; a long song is measured in parts on up to `threads` synthesisers at once, the
// calling thread measuring too. `carryOn` is asked on the calling thread only, after each
// second of audio it measures and every 50 ms while it waits for the others; false ends the
// measure early. `secondsMeasured`, when given, counts the seconds of
// audio measured so far on all the threads, for another thread to read.
int32_t measurePeak(const std::string& midiPath, const BASS_MIDI_RENDER& render, int threads,
                    const std::function<bool()>& carryOn = {}, std::atomic<int>* secondsMeasured = nullptr);

// A further decode stream of the same file with the volume stage of `levels`, whose volume and
// peak divisor the caller has set (from the first stream's): one more synthesiser, so that
// parts of the song render on several threads at once. 0 when the synthesiser rejects the file.
HSTREAM openPartStream(const std::string& midiPath, DWORD rate, const BASS_MIDI_RENDER& render, VolumeLevels& levels,
                       DWORD sampleFlags = 0);

} // namespace sonbrook
