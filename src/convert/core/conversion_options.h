// The options of a conversion, whoever fills them: the options dialog in the desktop
// program, the flags in sonbrook-convert.
#pragma once

#include "pipeline/mp3_out.h"
#include "pipeline/vorbis_bitrate.h"

#include <string>
#include <vector>

namespace sonbrook {

enum class OutputFormat { Wav, Mp3, Ogg };

struct ConversionOptions {
    OutputFormat format = OutputFormat::Wav;
    bool stereo = true;
    int rate = 44100; // of the rendering; Ogg Vorbis is rendered at 44100 Hz unless exactRate
    int volume = 100; // percent, 0 to 130
    bool normalize = false;
    TMP3BitRate mp3BitRate = br128;
    int oggCompression = 20; // 0 to 100: the Ogg writer's quality in hundredths
    TVorbisBitRate oggNominal = bbrAutoSelect, oggMaximum = bbrAutoSelect, oggMinimum = bbrAutoSelect;
    // Synthesisers that render parts of one long MIDI file at once; 0: one per core. A batch
    // that converts as many files at once as there are cores sets 1.
    int renderThreads = 0;
    // sonbrook-convert: Ogg Vorbis is rendered at `rate` too, and an MP3 file keeps the rate
    // and bit rate it is given (the format must hold them) rather than the encoder's choice.
    bool exactRate = false;
};

// ".wav", ".mp3" or ".ogg".
const char* extensionOf(OutputFormat format);

// The rate a MIDI file is rendered at for these options.
int renderRate(const ConversionOptions& options);

// The option lists of the options dialog: an index outside the list (nothing selected)
// falls back to the first entry.
TMP3BitRate mp3BitRateAt(int index);
TVorbisBitRate vorbisBitRateAt(int index);

// The rate from the captions of the rate buttons that are checked, in the buttons' order:
// the last one wins; none checked, or a caption that is no number, gives 44100 Hz.
int rateFromCheckedCaptions(const std::vector<std::string>& checkedCaptions);

} // namespace sonbrook
