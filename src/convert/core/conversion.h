// The conversion of one file, shared by the desktop program and sonbrook-convert: a MIDI
// file rendered by the synthesiser, or a WAV file read by the pipeline, written as WAV,
// MP3, Ogg Vorbis, FLAC or Opus by the pipeline's writers, straight from the source without an
// intermediate file. The caller sees it through an observer, as the rendering reports.
#pragma once

#include "convert/core/conversion_options.h"
#include "convert/core/output_placing.h"

#include "engine/render.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sonbrook {

// What the writer does to the audio; the texts of the status bar follow it.
enum class ConversionStage {
    Rendering, // a stereo WAV file: the rendering is written as it is
    ToMono,    // a mono WAV file through the channel converter
    ToMp3,
    ToOgg,
    ToFlac,
    ToOpus,
};

class ConversionObserver : public RenderObserver {
public:
    // Waits about `milliseconds` while the writer runs; the caller handles its events here.
    virtual void wait(int milliseconds) = 0;
    // The writer ended its run; a wait in progress may end early.
    virtual void writerDone() {}
    virtual void stage(ConversionStage stage) { (void)stage; }
    // Percent of the source written, 0 to 100.
    virtual void progress(int percent) { (void)percent; }
};

enum class ConversionStatus {
    Converted,
    Stopped,     // the observer asked for a stop: nothing was written
    CannotOpen,  // the synthesiser or the WAV reader rejected the source, or reading it failed
    CannotWrite, // the output could not be created, written or named
};

struct ConversionResult {
    ConversionStatus status = ConversionStatus::Converted;
    std::string output;       // the file written
    std::string error;        // what went wrong, in English, for logs and the terminal
    int32_t peak = -1;        // highest sample magnitude written, -1 when not measured
    int seconds = 0;          // length of the source in whole seconds
    bool targetTaken = false; // CannotWrite because a file has the target's name (Placing::KeepExisting)
    // What the reader had to leave out of a converted file's audio, in English (a change
    // of format inside MPEG audio, audio lost to damage); the file holds the rest.
    std::vector<std::string> warnings;
};

// A WAV file by its name or its header; anything else is taken for a MIDI file. Only a
// regular file's header is read.
bool isWaveFile(const std::string& path);

// Converts `source` into `target` (its folder must exist) with `options`. The source must
// be a regular file; the output records it (kSourceAttribute).
ConversionResult convertFile(const ConversionOptions& options, const std::string& source, const SeriesName& target,
                             Placing placing, ConversionObserver& observer);

} // namespace sonbrook
