#include "pipeline/loudness_converter.h"

#include "pipeline/pipeline_exception.h"
#include "pipeline/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {
constexpr int kBlockFrames = 4096;
constexpr int kHeldBack = TruePeakDetector::kDelay + sonbrook::PeakLimiter::kDelay;
} // namespace

TruePeakDetector::TruePeakDetector()
{
    // A windowed sinc: the value at k/4 after frame i from frames i - kDelay + 1 to i + kDelay.
    constexpr double kHalfWidth = kDelay + 0.5;
    for (int k = 1; k <= 3; ++k)
        for (int j = 0; j < kTaps; ++j) {
            const double t = k / 4.0 - (j - (kDelay - 1));
            const double sinc = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            const double window = 0.5 * (1 + std::cos(std::numbers::pi * t / kHalfWidth));
            Phases[size_t(k - 1)][size_t(j)] = float(sinc * window);
        }
}

void TruePeakDetector::Push(float Left, float Right, float& DelayedLeft, float& DelayedRight, float& Peak)
{
    std::memmove(History.data(), History.data() + 2, (History.size() - 2) * sizeof(float));
    History[History.size() - 2] = Left;
    History[History.size() - 1] = Right;
    constexpr size_t kFrame = 2 * (kDelay - 1); // the frame handed out, kDelay before the newest
    float interval = 0;                         // between it and the frame after
    for (size_t c = 0; c < 2; ++c) {
        interval = std::max({interval, std::fabs(History[kFrame + c]), std::fabs(History[kFrame + 2 + c])});
        for (const auto& phase : Phases) {
            float value = 0;
            for (size_t j = 0; j < phase.size(); ++j)
                value += phase[j] * History[2 * j + c];
            interval = std::max(interval, std::fabs(value));
        }
    }
    DelayedLeft = History[kFrame];
    DelayedRight = History[kFrame + 1];
    Peak = std::max(PreviousInterval, interval);
    PreviousInterval = interval;
}

TLoudnessConverter::TLoudnessConverter(QObject* Owner) : TACSConverter(Owner) {}

TLoudnessConverter::~TLoudnessConverter()
{
    NotifyRemoval();
}

int TLoudnessConverter::ChannelCount()
{
    return AssignedInput().ChannelCount();
}

int TLoudnessConverter::SamplesPerSecond()
{
    return AssignedInput().SamplesPerSecond();
}

void TLoudnessConverter::BeginReading()
{
    InputOf.WithGuard([this] {
        TACSInput& input = AssignedInput();
        input.BeginReading();
        Channels = input.ChannelCount();
        if (input.SampleBits() != 16 || Channels < 1 || Channels > 2) {
            input.EndReading();
            throw EACSException("The loudness stage takes 16-bit mono or stereo PCM only");
        }
        const int rate = input.SamplesPerSecond();
        Meter = std::make_unique<LoudnessMeter>(Channels, rate, MeasureAsMono);
        Samples.resize(size_t(kBlockFrames * Channels));
        Out.clear();
        if (GainDb != 0) {
            Limiter = std::make_unique<sonbrook::PeakLimiter>(uint32_t(rate), float(std::pow(10.0, CeilingDb / 20)));
            Detector = TruePeakDetector();
            Skip = kHeldBack;
            Left.resize(kBlockFrames + kHeldBack);
            Right.resize(kBlockFrames + kHeldBack);
            Peaks.resize(kBlockFrames + kHeldBack);
        } else {
            Limiter.reset();
        }
        FTotalBytes = input.TotalBytes();
        FBytesDelivered = 0;
        BufferNext = BufferLast = 0;
        EndOfInput = false;
        FReading = true;
    });
}

void TLoudnessConverter::EndReading()
{
    InputOf.WithGuard([this] {
        FReading = false;
        AssignedInput().EndReading();
    });
}

int32_t TLoudnessConverter::ReadAudio(void* Buffer, int32_t BufferSize)
{
    if (!FReading)
        throw EACSException("The Stream is not opened");
    while (BufferNext >= BufferLast)
        if (!Refill())
            return 0;
    const int32_t count = HandOut(reinterpret_cast<const uint8_t*>(Out.data()), Buffer, BufferSize);
    FBytesDelivered += count;
    return count;
}

// Gathers one block from the input and passes it through; false once everything is handed out.
bool TLoudnessConverter::Refill()
{
    BufferNext = BufferLast = 0;
    if (EndOfInput && !Limiter)
        return false;
    if (EndOfInput && Skip < 0)
        return false; // the held-back frames are out too
    int32_t gathered = 0;
    const int32_t want = int32_t(Samples.size() * sizeof(int16_t));
    if (!EndOfInput)
        InputOf.WithGuard([&] {
            TACSInput& input = AssignedInput();
            int32_t last = 0;
            do {
                last = input.ReadAudio(reinterpret_cast<uint8_t*>(Samples.data()) + gathered, want - gathered);
                gathered += last;
            } while (last > 0 && gathered < want);
            if (last == 0)
                EndOfInput = true;
        });
    const int frames = gathered / int32_t(sizeof(int16_t)) / Channels;
    if (!Limiter) {
        Out.assign(Samples.begin(), Samples.begin() + frames * Channels);
    } else {
        Limit(Samples.data(), frames, EndOfInput);
    }
    Meter->Add(Out.data(), Out.size() / size_t(Channels));
    BufferLast = int32_t(Out.size() * sizeof(int16_t));
    return BufferLast > 0 || !EndOfInput;
}

// The gain, the detector and the limiter over `Frames` frames; at the end of the input, the
// frames they still hold follow, pushed out by silence.
void TLoudnessConverter::Limit(const int16_t* Input, int Frames, bool Flush)
{
    const float gain = float(std::pow(10.0, GainDb / 20) / 32768.0);
    const int total = Frames + (Flush ? kHeldBack : 0);
    for (int i = 0; i < total; ++i) {
        float left = 0, right = 0;
        if (i < Frames) {
            left = Input[i * Channels] * gain;
            right = Channels == 2 ? Input[i * Channels + 1] * gain : left;
        }
        Detector.Push(left, right, Left[size_t(i)], Right[size_t(i)], Peaks[size_t(i)]);
    }
    Limiter->process(Left.data(), Right.data(), Peaks.data(), total);
    const int first = std::min(Skip, total);
    Skip -= first;
    if (Flush)
        Skip = -1; // nothing is held back any more
    Out.clear();
    for (int i = first; i < total; ++i) {
        Out.push_back(int16_t(std::clamp(std::lround(Left[size_t(i)] * 32768.0f), -32768L, 32767L)));
        if (Channels == 2)
            Out.push_back(int16_t(std::clamp(std::lround(Right[size_t(i)] * 32768.0f), -32768L, 32767L)));
    }
}
