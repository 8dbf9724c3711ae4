#include "pipeline/loudness_converter.h"

#include "pipeline/pipeline_exception.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace {
constexpr int kLoudnessBlockFrames = 4096;
constexpr size_t kBlocksAhead = 8; // 0.7 s at 48000 Hz: room for the reader's bursts
constexpr int kHeldBack = TruePeakDetector::kDelay + sonbrook::PeakLimiter::kDelay;

// Full scale of a depth: the magnitude of its lowest sample.
float fullScale(int bytesPerSample)
{
    return bytesPerSample == 2 ? 32768.0f : 8388608.0f;
}

// `Frames` frames of `Channels` interleaved little-endian samples of `Bytes` bytes at `In`,
// times `Gain`, into the two channels (a mono one into both).
template <int Bytes>
void takeFrames(const uint8_t* In, float* Left, float* Right, int Channels, int Frames, float Gain)
{
    const auto sample = [](const uint8_t* p) {
        if constexpr (Bytes == 2)
            return float(int16_t(uint16_t(p[0] | p[1] << 8)));
        return float(int32_t(uint32_t(p[0] << 8 | p[1] << 16 | p[2] << 24)) >> 8);
    };
    for (int i = 0; i < Frames; ++i, In += Channels * Bytes) {
        Left[i] = sample(In) * Gain;
        Right[i] = Channels == 2 ? sample(In + Bytes) * Gain : Left[i];
    }
}

// Four samples side by side: the rounding has no branches, so it runs on vectors.
using Floats = float __attribute__((vector_size(16)));
using Ints = int32_t __attribute__((vector_size(16)));

Floats loadFloats(const float* From)
{
    Floats values;
    std::memcpy(&values, From, sizeof values);
    return values;
}

// Samples of full scale 1.0 as integers of full scale `Scale`: rounded to the nearest, halves
// away from zero, and clipped to [-Scale, Scale - 1].
Ints rounded(Floats Values, float Scale)
{
    const Floats low = Floats{} - Scale, high = Floats{} + (Scale - 1);
    Floats scaled = Values * Scale;
    scaled = scaled < low ? low : scaled;
    scaled = scaled > high ? high : scaled;
    const Ints half = (std::bit_cast<Ints>(scaled) & INT32_MIN) | std::bit_cast<Ints>(Floats{} + 0.5f);
    return __builtin_convertvector(scaled + std::bit_cast<Floats>(half), Ints);
}

// Frames [First, Total) of the limited channels as samples of `Bytes` bytes, interleaved at
// `Out`.
template <int Bytes>
void putFrames(uint8_t* Out, const float* Left, const float* Right, int Channels, int First, int Total)
{
    constexpr float kScale = Bytes == 2 ? 32768.0f : 8388608.0f;
    constexpr int kLanes = int(sizeof(Floats) / sizeof(float));
    int i = First;
    if constexpr (Bytes == 2 && std::endian::native == std::endian::little) {
        // Whole vectors of 16-bit samples, interleaved by a shuffle: the stores of single bytes
        // below take twice as long.
        using Shorts = int16_t __attribute__((vector_size(8)));
        for (; i + kLanes <= Total; i += kLanes, Out += kLanes * Channels * Bytes) {
            const Ints left = rounded(loadFloats(Left + i), kScale);
            if (Channels == 1) {
                const auto samples = __builtin_convertvector(left, Shorts);
                std::memcpy(Out, &samples, sizeof samples);
                continue;
            }
            const Ints right = rounded(loadFloats(Right + i), kScale);
            const auto first = __builtin_convertvector(__builtin_shuffle(left, right, Ints{0, 4, 1, 5}), Shorts);
            const auto second = __builtin_convertvector(__builtin_shuffle(left, right, Ints{2, 6, 3, 7}), Shorts);
            std::memcpy(Out, &first, sizeof first);
            std::memcpy(Out + sizeof first, &second, sizeof second);
        }
    }
    const auto put = [&Out](int32_t sample) {
        Out[0] = uint8_t(sample);
        Out[1] = uint8_t(sample >> 8);
        if constexpr (Bytes == 3)
            Out[2] = uint8_t(sample >> 16);
        Out += Bytes;
    };
    const auto putLanes = [&](const Floats& left, const Floats& right, int lanes) {
        const Ints l = rounded(left, kScale), r = rounded(right, kScale);
        for (int j = 0; j < lanes; ++j) {
            put(l[j]);
            if (Channels == 2)
                put(r[j]);
        }
    };
    for (; i + kLanes <= Total; i += kLanes)
        putLanes(loadFloats(Left + i), loadFloats(Right + i), kLanes);
    for (; i < Total; ++i)
        putLanes(Floats{Left[i]}, Floats{Right[i]}, 1);
}
} // namespace

TLoudnessConverter::TLoudnessConverter(QObject* Owner) : TACSConverter(Owner) {}

TLoudnessConverter::~TLoudnessConverter()
{
    NotifyRemoval();
    StopAhead();
}

int TLoudnessConverter::SampleBits()
{
    return AssignedInput().SampleBits();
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
    StopAhead();
    InputOf.WithGuard([this] {
        TACSInput& input = AssignedInput();
        input.BeginReading();
        Channels = input.ChannelCount();
        const int bits = input.SampleBits();
        if ((bits != 16 && bits != 24) || Channels < 1 || Channels > 2) {
            input.EndReading();
            throw EACSException("The loudness stage takes 16- or 24-bit mono or stereo PCM only");
        }
        FrameBytes = Channels * bits / 8;
        const int rate = input.SamplesPerSecond();
        Meter = std::make_unique<LoudnessMeter>(Channels, rate, bits, MeasureAsMono);
        Samples.resize(size_t(kLoudnessBlockFrames * FrameBytes));
        Out.clear();
        if (Gain != 0) {
            Ceiling = float(std::pow(10.0, CeilingDb / 20));
            Limiter = std::make_unique<sonbrook::PeakLimiter>(uint32_t(rate), Ceiling);
            Detector = TruePeakDetector();
            Skip = kHeldBack;
            Left.resize(kLoudnessBlockFrames + kHeldBack);
            Right.resize(kLoudnessBlockFrames + kHeldBack);
            Peaks.resize(kLoudnessBlockFrames + kHeldBack);
        } else {
            Limiter.reset();
        }
        FTotalBytes = input.TotalBytes();
        FBytesDelivered = 0;
        BufferNext = BufferLast = 0;
        EndOfInput = false;
        FReading = true;
    });
    if (Limiter) {
        Ready.clear();
        AheadDone = AheadQuit = false;
        AheadError = nullptr;
        Ahead = std::thread([this] { RunAhead(); });
    }
}

void TLoudnessConverter::EndReading()
{
    StopAhead(); // before the guard, which its reads take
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
    const int32_t count = HandOut(Out.data(), Buffer, BufferSize);
    FBytesDelivered += count;
    return count;
}

// The next block to hand out; false once everything is handed out.
bool TLoudnessConverter::Refill()
{
    BufferNext = BufferLast = 0;
    if (Limiter) {
        std::unique_lock lock(AheadMutex);
        AheadChanged.wait(lock, [this] { return !Ready.empty() || AheadDone; });
        if (Ready.empty()) {
            if (AheadError)
                std::rethrow_exception(AheadError);
            return false;
        }
        Spare.push_back(std::move(Out));
        Out = std::move(Ready.front());
        Ready.pop_front();
        lock.unlock();
        AheadChanged.notify_all();
    } else {
        if (EndOfInput)
            return false;
        int frames = 0;
        EndOfInput = Gather(frames);
        Out.swap(Samples); // handed out as read
        Out.resize(size_t(frames * FrameBytes));
        Samples.resize(size_t(kLoudnessBlockFrames * FrameBytes));
        if (frames == 0)
            return false;
    }
    Meter->Add(Out.data(), Out.size() / size_t(FrameBytes));
    BufferLast = int32_t(Out.size());
    return true;
}

// Fills Samples from the input with whole frames, `Frames` of them; true at the input's end.
bool TLoudnessConverter::Gather(int& Frames)
{
    int32_t gathered = 0;
    const auto want = int32_t(Samples.size());
    bool end = false;
    InputOf.WithGuard([&] {
        TACSInput& input = AssignedInput();
        int32_t last = 0;
        do {
            last = input.ReadAudio(Samples.data() + gathered, want - gathered);
            gathered += last;
        } while (last > 0 && gathered < want);
        end = last == 0;
    });
    Frames = gathered / FrameBytes;
    return end;
}

// The gain's path: gathers, limits and rounds blocks while fewer than kBlocksAhead wait, until
// the input ends, fails or the reading does.
void TLoudnessConverter::RunAhead()
{
    try {
        for (bool end = false; !end;) {
            std::vector<uint8_t> block;
            {
                std::unique_lock lock(AheadMutex);
                AheadChanged.wait(lock, [this] { return AheadQuit || Ready.size() < kBlocksAhead; });
                if (AheadQuit)
                    return;
                if (!Spare.empty()) {
                    block = std::move(Spare.back());
                    Spare.pop_back();
                }
            }
            int frames = 0;
            end = Gather(frames);
            Limit(frames, end, block);
            {
                std::lock_guard lock(AheadMutex);
                Ready.push_back(std::move(block));
                AheadDone = end;
            }
            AheadChanged.notify_all();
        }
    } catch (...) {
        {
            std::lock_guard lock(AheadMutex);
            AheadError = std::current_exception();
            AheadDone = true;
        }
        AheadChanged.notify_all();
    }
}

void TLoudnessConverter::StopAhead()
{
    if (!Ahead.joinable())
        return;
    {
        std::lock_guard lock(AheadMutex);
        AheadQuit = true;
    }
    AheadChanged.notify_all();
    Ahead.join();
}

// The gain, the detector and the limiter over `Frames` frames of Samples, rounded into `Block`;
// at the end of the input, the frames they still hold follow, pushed out by silence.
void TLoudnessConverter::Limit(int Frames, bool Flush, std::vector<uint8_t>& Block)
{
    const int bytes = FrameBytes / Channels;
    const float gain = float(std::pow(10.0, Gain / 20)) / fullScale(bytes);
    const int total = Frames + (Flush ? kHeldBack : 0);
    (bytes == 2 ? takeFrames<2> : takeFrames<3>)(Samples.data(), Left.data(), Right.data(), Channels, Frames, gain);
    std::fill(Left.begin() + Frames, Left.begin() + total, 0.0f);
    std::fill(Right.begin() + Frames, Right.begin() + total, 0.0f);
    Detector.Process(Left.data(), Right.data(), Peaks.data(), total, Ceiling);
    Limiter->process(Left.data(), Right.data(), Peaks.data(), total);
    const int first = std::min(Skip, total);
    Skip -= first;
    Block.resize(size_t((total - first) * FrameBytes));
    (bytes == 2 ? putFrames<2> : putFrames<3>)(Block.data(), Left.data(), Right.data(), Channels, first, total);
}
