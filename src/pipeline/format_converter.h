// TFormatConverter: turns integer PCM of 8, 16, 24 or 32 bits into 16-bit mono or
// stereo PCM at a chosen rate, for the writers that take only that. Audio of more
// than two channels is mixed down (downmix.h). Depths above 16 bits, and mixed or
// resampled audio, are reduced to 16 bits with TPDF dither (triangular noise of
// +-1 LSB, so that the rounding error does not follow the signal); 8 and 16 bits of
// one or two channels are carried exactly. Resampling is libsamplerate's windowed
// sinc, in stages where the ratio goes beyond what one stage takes.
//
// The frames delivered are those read, at the new rate, rounded to the nearest.
#pragma once

#include "pipeline/converter.h"

#include <cstdint>
#include <memory>
#include <vector>

class TFormatConverter final : public TACSConverter {
    Q_OBJECT

public:
    explicit TFormatConverter(QObject* Owner = nullptr);
    ~TFormatConverter() override;

    int SampleBits() override { return 16; }
    int ChannelCount() override;
    int SamplesPerSecond() override;
    int32_t ReadAudio(void* Buffer, int32_t BufferSize) override;
    void BeginReading() override;
    void EndReading() override;

    // The rate delivered; 0 keeps Input's. Read when reading begins.
    int TargetRate = 0;
    // The channels that audio of more than two channels is mixed down to, 1 or 2;
    // mono and stereo keep theirs. Read when reading begins.
    int DownmixChannels = 2;

private:
    struct Resampler;

    // Converts the next chunk of Input into Out (which may stay empty while the
    // resampler fills); false when nothing is left.
    bool Refill();
    // Stored samples to floats of full scale 1.0.
    void Normalise(const uint8_t* Bytes, size_t Samples, std::vector<float>& Out) const;
    // Mixes the whole frames of Floats down to OutChannels, in place.
    void Downmix(std::vector<float>& Floats) const;
    // Appends Samples (full scale 1.0) to Out as dithered 16-bit samples.
    void Quantise(const float* Samples, size_t Count);
    // 8 and 16 bits become 16 bits exactly; deeper samples are dithered.
    void ConvertWithoutResampling(const uint8_t* Bytes, size_t Samples);
    double TriangularNoise();

    // The channels of Input, and those delivered.
    int InChannels = 0;
    int OutChannels = 0;
    // OutChannels rows of InChannels coefficients; empty when the channels are kept.
    std::vector<float> Mix;
    int InputBytes = 0;
    // Input has ended and everything it gave has been converted.
    bool Drained = false;
    double Ratio = 1;
    int64_t FramesIn = 0;
    int64_t FramesOut = 0;
    std::vector<uint8_t> Gathered;
    std::vector<float> Floats;
    std::vector<int16_t> Out;
    std::unique_ptr<Resampler> Resample;
    uint64_t NoiseState = 0;
};
