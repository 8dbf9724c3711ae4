// TLoudnessConverter: hands 16- or 24-bit mono or stereo PCM on unchanged and measures it, for
// the ReplayGain tags of the file it goes to; given a gain, it applies it in floating point,
// with a look-ahead limiter that keeps the true peaks (between the samples too) under a
// ceiling, and rounds the result to the input's depth. The gain's path runs on a thread of its
// own, a few blocks ahead of the reader: it comes after the whole input was measured, so the
// writer's encoder would otherwise wait for it. An input assigned during such a read cycle
// follows the blocks already read ahead from the one before.
#pragma once

#include "common/peak_limiter.h"
#include "pipeline/converter.h"
#include "pipeline/loudness_meter.h"
#include "pipeline/true_peak_detector.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TLoudnessConverter final : public TACSConverter {
    Q_OBJECT

public:
    explicit TLoudnessConverter(QObject* Owner = nullptr);
    ~TLoudnessConverter() override;

    int SampleBits() override;
    int ChannelCount() override;
    int SamplesPerSecond() override;
    int32_t ReadAudio(void* Buffer, int32_t BufferSize) override;
    void BeginReading() override;
    void EndReading() override;

    // dB; 0 passes the samples unchanged. Set between read cycles.
    void SetGainDb(double Value) { Gain = Value; }
    double GainDb() const { return Gain; }
    // The highest true peak let through with a gain, in dBTP.
    void SetCeilingDb(double Value) { CeilingDb = Value; }
    // Stereo is measured as the mono file that the writer makes of it.
    void SetMeasureAsMono(bool Value) { MeasureAsMono = Value; }
    // What the last read cycle handed out; null before the first. Its results wait until
    // everything handed out is measured.
    LoudnessMeter* Measured() { return Meter.get(); }

private:
    bool Refill();
    bool Gather(int& Frames);
    void Limit(int Frames, bool Flush, std::vector<uint8_t>& Block);
    void RunAhead();
    void StopAhead();

    double Gain = 0; // dB
    double CeilingDb = -2.0;
    bool MeasureAsMono = false;
    int Channels = 2;
    int FrameBytes = 4;
    bool EndOfInput = false;
    std::unique_ptr<LoudnessMeter> Meter;
    // The gain's path: what the detector and the limiter hold back is dropped at the start
    // and flushed with silence at the end, so the output is as long as the input.
    std::unique_ptr<sonbrook::PeakLimiter> Limiter;
    TruePeakDetector Detector;
    float Ceiling = 1; // full scale 1.0
    int Skip = 0;
    std::vector<float> Left, Right, Peaks;
    std::vector<uint8_t> Samples; // read from the input
    std::vector<uint8_t> Out;     // handed out

    // The gain's path's thread and the blocks it has ready, oldest first.
    std::thread Ahead;
    std::mutex AheadMutex;
    std::condition_variable AheadChanged;
    std::deque<std::vector<uint8_t>> Ready;
    std::vector<std::vector<uint8_t>> Spare;
    bool AheadDone = false; // its last block is in Ready
    bool AheadQuit = false;
    std::exception_ptr AheadError; // what ended it, raised once Ready is handed out
};
