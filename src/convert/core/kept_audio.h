// The first pass of a loudness target: the audio a writer would get, read to its end and
// measured, kept meanwhile in an unnamed file in the temporary folder; then handed out again,
// as an input, for the second pass that applies the gain. The source is synthesised or
// decoded once.
#pragma once

#include "pipeline/input.h"
#include "pipeline/loudness_forecast.h"
#include "scratch_file.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TKeptAudioIn final : public TACSInput {
    Q_OBJECT

public:
    explicit TKeptAudioIn(QObject* Owner = nullptr);
    ~TKeptAudioIn() override;

    struct Measure {
        bool Complete = false;                      // false: `CarryOn` ended it
        std::optional<double> Lufs;                 // none for audio too short or too quiet to measure
        std::unique_ptr<LoudnessForecast> Forecast; // and what a limiter would take at a gain
    };
    // Reads 16- or 24-bit mono or stereo `Source` through a whole read cycle on the calling
    // thread, measuring (stereo as mono with `AsMono`) and keeping it. `CarryOn` is asked after
    // every block; false ends the measure. Raises the source's errors, and an EACSException
    // when the temporary folder cannot take the audio.
    Measure Keep(TACSInput& Source, bool AsMono, const std::function<bool()>& CarryOn);

    int SampleBits() override { return Bits; }
    int ChannelCount() override { return Channels; }
    int SamplesPerSecond() override { return Rate; }
    int DurationSeconds() override { return Seconds; }
    int32_t ReadAudio(void* Buffer, int32_t BufferSize) override;
    void BeginReading() override;
    void EndReading() override;

private:
    ScratchFile Kept;
    uint64_t KeptBytes = 0, ReadBytes = 0;
    int Bits = 16, Channels = 2, Rate = 44100, Seconds = 0;
    std::vector<uint8_t> Block;
};
