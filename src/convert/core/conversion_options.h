// The options of a conversion, whoever fills them: the options dialog in the desktop
// program, the flags in sonbrook-convert.
#pragma once

#include "engine/engine.h"
#include "pipeline/mp3_out.h"
#include "pipeline/vorbis_bitrate.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonbrook {

enum class OutputFormat { Wav, Mp3, Ogg, Flac, Opus };

struct ConversionOptions {
    OutputFormat format = OutputFormat::Wav;
    bool stereo = true;
    int rate = 44100; // of the rendering; Ogg Vorbis is rendered at 44100 Hz unless exactRate, Opus at 48000 Hz
    int volume = 100; // percent, 0 to 130
    bool normalize = false;
    // An integrated loudness to reach, in LUFS (EBU R128), in place of `normalize` and the
    // volume: the audio is measured first, then brought to it, its true peaks under -1 dBTP.
    std::optional<double> loudness;
    TMP3BitRate mp3BitRate = br128;
    int oggCompression = 20; // 0 to 100: the Ogg writer's quality in hundredths
    TVorbisBitRate oggNominal = bbrAutoSelect, oggMaximum = bbrAutoSelect, oggMinimum = bbrAutoSelect;
    // How MIDI files render: effects, polyphony, interpolation, transposition, tempo, channels.
    BASS_MIDI_RENDER rendering;
    int flacCompression = 5; // libFLAC's level, 0 to 8
    int opusBitRate = 128;   // kbps, 6 to 510
    // Bits per sample of a WAV or FLAC file, 16 or 24; the other formats take 16-bit audio.
    // At 24 bits a rendering keeps what the synthesiser computes, rounded once.
    int bits = 16;
    // Synthesisers that render parts of one long MIDI file at once; 0: one per core. A batch
    // that converts as many files at once as there are cores sets 1.
    int renderThreads = 0;
    // sonbrook-convert: Ogg Vorbis is rendered at `rate` too, and an MP3 file keeps the rate
    // and bit rate it is given (the format must hold them) rather than the encoder's choice.
    bool exactRate = false;
    // The tags: the SoundFont named by the comment (its path; empty: the system's General MIDI
    // font), and KEY=VALUE pairs of the user's, which replace the program's of the same key.
    std::string soundFont;
    std::vector<std::pair<std::string, std::string>> tags;
    // An .lrc file of a MIDI file's lyrics beside the output, of the output's base name.
    bool lrc = false;
};

// ".wav", ".mp3", ".ogg", ".flac" or ".opus".
const char* extensionOf(OutputFormat format);

// The rate a MIDI file is rendered at for these options.
int renderRate(const ConversionOptions& options);

// Opus runs at this rate only: its audio is made at it rather than resampled.
inline constexpr int kOpusRate = 48000;

// The loudness targets a conversion takes, in LUFS.
inline constexpr int kLeastLoudnessLufs = -70;
inline constexpr int kMostLoudnessLufs = -5;

// The bits per sample a file of these options holds.
int outputBits(const ConversionOptions& options);

// The option lists of the options dialog: an index outside the list (nothing selected)
// falls back to the first entry.
TMP3BitRate mp3BitRateAt(int index);
TVorbisBitRate vorbisBitRateAt(int index);

// The rate from the captions of the rate buttons that are checked, in the buttons' order:
// the last one wins; none checked, or a caption that is no number, gives 44100 Hz.
int rateFromCheckedCaptions(const std::vector<std::string>& checkedCaptions);

} // namespace sonbrook
