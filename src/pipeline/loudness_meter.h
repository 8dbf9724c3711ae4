// The integrated loudness of 16-bit PCM as EBU R128 measures it (libebur128), and its
// highest sample: what a loudness target and the ReplayGain tags of a file need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class LoudnessMeter {
public:
    // Interleaved frames of `channels` channels at `rate`. With `asMono`, stereo is measured
    // as the mono file it becomes (the two channels averaged), as the MP3 encoder makes it.
    LoudnessMeter(int channels, int rate, bool asMono = false);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void Add(const int16_t* samples, size_t frames);
    // LUFS; none for audio too short or too quiet to measure (the gates hold nothing).
    std::optional<double> Integrated() const;
    // The highest sample magnitude, full scale 1.0.
    double SamplePeak() const { return Peak / 32768.0; }

private:
    struct Measure; // libebur128's state
    std::unique_ptr<Measure> State;
    int Channels;
    bool AsMono;
    int32_t Peak = 0;
};

// The gain that brings audio of `lufs` to the ReplayGain level (-18 LUFS), in dB.
double replayGainDb(double lufs);
