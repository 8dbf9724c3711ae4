// Converts one MIDI file for sonbrook-convert, following the desktop program's chain
// for each format, but feeding the writers straight from the synthesiser.
#pragma once

#include "pipeline/mp3_out.h"
#include "pipeline/vorbis_bitrate.h"

#include <csignal>
#include <string>

enum class OutputFormat { Wav, Mp3, Ogg };

struct ConversionOptions {
    std::string outputDir = ".";
    int rate = 44100;
    int volume = 100;
    bool normalize = false;
    OutputFormat format = OutputFormat::Wav;
    bool mono = false;
    TMP3BitRate mp3BitRate = br128;
    int oggQuality = 20; // 0 to 100
    TVorbisBitRate oggNominal = bbrAutoSelect, oggMaximum = bbrAutoSelect, oggMinimum = bbrAutoSelect;
};

// Set by SIGINT or SIGTERM: the file in progress stops and nothing is written.
extern volatile std::sig_atomic_t interruptRequested;

// Writes the output file beside the others, under a name that no existing file has;
// prints its path on success and one error line on failure.
bool convertFile(const ConversionOptions& options, const std::string& midiPath, const std::string& label);
