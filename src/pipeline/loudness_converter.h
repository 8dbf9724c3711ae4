// TLoudnessConverter: hands 16-bit mono or stereo PCM on unchanged and measures it, for the
// ReplayGain tags of the file it goes to; given a gain, it applies it in floating point, with
// a look-ahead limiter that keeps the true peaks (between the samples too) under a ceiling.
#pragma once

#include "common/peak_limiter.h"
#include "pipeline/converter.h"
#include "pipeline/loudness_meter.h"

#include <array>
#include <memory>
#include <vector>

// The true peaks of a stereo signal, four times oversampled: each frame comes out some
// frames later with the highest level the signal reaches on either side of it.
class TruePeakDetector {
public:
    static constexpr int kDelay = 6; // frames

    TruePeakDetector();
    // Takes one frame; hands out the frame of kDelay frames before and its true peak.
    void Push(float Left, float Right, float& DelayedLeft, float& DelayedRight, float& Peak);

private:
    static constexpr int kTaps = 2 * kDelay;        // input frames each interpolated value reads
    std::array<std::array<float, kTaps>, 3> Phases; // values at 1/4, 2/4 and 3/4 between frames
    std::array<float, 2 * kTaps> History{};         // the last kTaps frames, interleaved, oldest first
    float PreviousInterval = 0;                     // the peak between the last frame handed out and the one before
};

class TLoudnessConverter final : public TACSConverter {
    Q_OBJECT

public:
    explicit TLoudnessConverter(QObject* Owner = nullptr);
    ~TLoudnessConverter() override;

    int SampleBits() override { return 16; }
    int ChannelCount() override;
    int SamplesPerSecond() override;
    int32_t ReadAudio(void* Buffer, int32_t BufferSize) override;
    void BeginReading() override;
    void EndReading() override;

    // dB; 0 passes the samples unchanged. Set between read cycles.
    void SetGainDb(double Value) { GainDb = Value; }
    // The highest true peak let through with a gain, in dBTP.
    void SetCeilingDb(double Value) { CeilingDb = Value; }
    // Stereo is measured as the mono file that the writer makes of it.
    void SetMeasureAsMono(bool Value) { MeasureAsMono = Value; }
    // What the last read cycle handed out; null before the first.
    const LoudnessMeter* Measured() const { return Meter.get(); }

private:
    bool Refill();
    void Limit(const int16_t* Samples, int Frames, bool Flush);

    double GainDb = 0;
    double CeilingDb = -2.0;
    bool MeasureAsMono = false;
    int Channels = 2;
    bool EndOfInput = false;
    std::unique_ptr<LoudnessMeter> Meter;
    // The gain's path: what the detector and the limiter hold back is dropped at the start
    // and flushed with silence at the end, so the output is as long as the input.
    std::unique_ptr<sonbrook::PeakLimiter> Limiter;
    TruePeakDetector Detector;
    int Skip = 0;
    std::vector<float> Left, Right, Peaks;
    std::vector<int16_t> Samples; // read from the input
    std::vector<int16_t> Out;     // handed out
};
