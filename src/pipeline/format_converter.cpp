/*
 * Converts a PCM input to 16-bit mono or stereo, optionally at a new rate. BeginReading validates
 * Input's format and fixes the plan: a mix matrix when the channel count changes, and a Resampler
 * when the rate does. ReadAudio hands out Out and calls Refill when Out is spent. Refill reads a
 * chunk, converts its whole frames along one of three paths, and keeps any partial frame for the
 * next chunk. Resampled or mixed audio goes through floats and dithered quantisation, while the
 * other path converts the samples directly. At the end of a resampled input, the output is trimmed
 * or padded to the length the read frames imply.
 */
#include "pipeline/format_converter.h"

#include "common/little_endian.h"
#include "pipeline/downmix.h"
#include "pipeline/pipeline_exception.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Bytes asked from Input for one refill.
constexpr int32_t ChunkBytes = 16384;

} // namespace

// One libsamplerate state per stage: a stage takes ratios up to 256 either way.
struct TFormatConverter::Resampler {
    struct Stage {
        SRC_STATE* State = nullptr;
        double Ratio = 1;
    };
    std::vector<Stage> Stages;
    int Channels;

    Resampler(double Ratio, int Channels) : Channels(Channels)
    {
        // The stage count is ceil(|ln Ratio| / ln 256), at least 1. A ratio of 300 needs 2 stages
        // of about 17.3 each. The 1e-9 keeps an exact ratio of 256 in one stage when rounding puts
        // the quotient just above 1.
        const int count = std::max(1, int(std::ceil(std::abs(std::log(Ratio)) / std::log(256.0) - 1e-9)));
        for (int i = 0; i < count; ++i) {
            int error = 0;
            SRC_STATE* state = src_new(SRC_SINC_MEDIUM_QUALITY, Channels, &error);
            if (!state)
                throw EACSException(std::string("The audio cannot be resampled: ") + src_strerror(error));
            Stages.push_back({state, std::pow(Ratio, 1.0 / count)});
        }
    }
    ~Resampler()
    {
        for (Stage& s : Stages)
            src_delete(s.State);
    }
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Passes In (whole frames) through every stage; Last flushes them.
    std::vector<float> Process(std::vector<float> In, bool Last)
    {
        for (Stage& stage : Stages) {
            // Each stage takes the previous stage's output as its input, so the frame count is
            // recomputed for every stage.
            const long frames = long(In.size()) / Channels;
            std::vector<float> out;
            long used = 0;
            do {
                // The space is the remaining input scaled by the ratio plus 256 frames of slack,
                // because a call may produce a little more than the ratio predicts.
                const long room = long(std::ceil(double(frames - used) * stage.Ratio)) + 256;
                const size_t at = out.size();
                out.resize(at + size_t(room) * size_t(Channels));
                SRC_DATA data{};
                // libsamplerate flushes nothing from a null input, even an empty one.
                static const float none = 0;
                data.data_in = In.empty() ? &none : In.data() + used * Channels;
                data.input_frames = frames - used;
                data.data_out = out.data() + at;
                data.output_frames = room;
                data.end_of_input = Last ? 1 : 0;
                data.src_ratio = stage.Ratio;
                if (int error = src_process(stage.State, &data))
                    throw EACSException(std::string("The audio cannot be resampled: ") + src_strerror(error));
                // src_process may take only part of the input, so the loop continues from the
                // frames already used and appends its output after what was generated before.
                used += data.input_frames_used;
                out.resize(at + size_t(data.output_frames_gen) * size_t(Channels));
                // At the end, the stage gives what it holds until it gives nothing.
                if (used >= frames && (!Last || data.output_frames_gen == 0))
                    break;
            } while (true);
            In = std::move(out);
        }
        return In;
    }
};

TFormatConverter::TFormatConverter(QObject* Owner) : TACSConverter(Owner) {}

TFormatConverter::~TFormatConverter()
{
    NotifyRemoval();
}

namespace {

// The channels delivered for Input's.
int ChannelsFor(int InputChannels, int DownmixChannels)
{
    // Mono and stereo keep their channels. Wider input goes to mono only when DownmixChannels is
    // 1, and any other value gives stereo; for example, 6 channels with DownmixChannels 1 give 1.
    return InputChannels <= 2 ? InputChannels : DownmixChannels == 1 ? 1 : 2;
}

} // namespace

int TFormatConverter::ChannelCount()
{
    return ChannelsFor(AssignedInput().ChannelCount(), DownmixChannels);
}

int TFormatConverter::SamplesPerSecond()
{
    // A TargetRate of 0 or less passes Input's rate through.
    return TargetRate > 0 ? TargetRate : AssignedInput().SamplesPerSecond();
}

void TFormatConverter::BeginReading()
{
    InputOf.WithGuard([this] {
        TACSInput& input = AssignedInput();
        input.BeginReading();
        InChannels = input.ChannelCount();
        const int bits = input.SampleBits();
        const int rate = input.SamplesPerSecond();
        // Input's cycle has already begun here, so it is ended before refusing, and again below
        // when the resampler cannot be created.
        if (InChannels < 1 || bits < 8 || bits > 32 || bits % 8 != 0 || rate < 1) {
            input.EndReading();
            throw EACSException("Audio of " + std::to_string(bits) + " bits at " + std::to_string(rate)
                                + " Hz is not converted");
        }
        OutChannels = ChannelsFor(InChannels, DownmixChannels);
        Mix = InChannels != OutChannels ? DownmixMatrix(InChannels, input.ChannelMask(), OutChannels)
                                        : std::vector<float>();
        InputBytes = bits / 8;
        const int outputRate = TargetRate > 0 ? TargetRate : rate;
        Ratio = double(outputRate) / rate;
        Resample.reset();
        if (outputRate != rate) {
            try {
                Resample = std::make_unique<Resampler>(Ratio, OutChannels);
            } catch (...) {
                input.EndReading();
                throw;
            }
        }
        const int64_t total = input.TotalBytes();
        const int64_t frames = total < 0 ? -1 : total / (int64_t(InputBytes) * InChannels);
        // For example, 24-bit 6-channel audio at 48000 Hz converted to stereo at 44100 Hz:
        // 28,800,000 bytes are 1,600,000 frames, which become 1,470,000 frames, so 5,880,000 bytes
        // are announced.
        const int64_t bytes = frames < 0 ? -1 : std::llround(double(frames) * Ratio) * 2 * OutChannels;
        FTotalBytes = bytes <= std::numeric_limits<int32_t>::max() ? int32_t(bytes) : -1;
        FBytesDelivered = 0;
        BufferNext = 0;
        BufferLast = 0;
        Drained = false;
        FramesIn = 0;
        FramesOut = 0;
        Gathered.clear();
        // The xorshift must not start from zero, or it stays at zero. A fixed seed gives each run
        // the same dither sequence.
        NoiseState = 0x9E3779B97F4A7C15ull;
        FReading = true;
    });
}

void TFormatConverter::EndReading()
{
    InputOf.WithGuard([this] {
        FReading = false;
        Resample.reset();
        AssignedInput().EndReading();
    });
}

int32_t TFormatConverter::ReadAudio(void* Buffer, int32_t BufferSize)
{
    if (!FReading)
        throw EACSException("The Stream is not opened");
    // A refill can leave Out empty while the resampler fills its history, so refills repeat until
    // audio appears or the input is spent, in which case 0 is returned.
    while (BufferNext >= BufferLast)
        if (!Refill())
            return 0;
    int32_t count = HandOut(reinterpret_cast<const uint8_t*>(Out.data()), Buffer, BufferSize);
    FBytesDelivered += count;
    return count;
}

bool TFormatConverter::Refill()
{
    BufferNext = 0;
    BufferLast = 0;
    Out.clear();
    if (Drained)
        return false;
    const size_t frameBytes = size_t(InputBytes) * size_t(InChannels);
    // Gathered may still hold the bytes of a partial frame from the previous read, and the new
    // chunk is appended after them.
    const size_t kept = Gathered.size();
    Gathered.resize(kept + ChunkBytes);
    int32_t got = 0;
    InputOf.WithGuard([&] { got = AssignedInput().ReadAudio(Gathered.data() + kept, ChunkBytes); });
    Gathered.resize(kept + size_t(std::max(got, 0)));
    Drained = got <= 0;
    // Only whole frames are converted, and the partial tail stays in Gathered for the next refill.
    const size_t whole = Gathered.size() / frameBytes * frameBytes;
    const size_t samples = whole / size_t(InputBytes);
    if (Resample) {
        Normalise(Gathered.data(), samples, Floats);
        Downmix(Floats);
        // When Drained is set, this call also flushes the frames each stage still holds.
        std::vector<float> out = Resample->Process(std::move(Floats), Drained);
        Quantise(out.data(), out.size());
        Floats = {};
    } else if (!Mix.empty()) {
        Normalise(Gathered.data(), samples, Floats);
        Downmix(Floats);
        Quantise(Floats.data(), Floats.size());
    } else {
        ConvertWithoutResampling(Gathered.data(), samples);
    }
    Gathered.erase(Gathered.begin(), Gathered.begin() + int64_t(whole));
    FramesIn += int64_t(whole / frameBytes);
    if (Drained && Resample) {
        // The length of what was read at the new rate, neither more nor less: the
        // resampler's last frames are cut, or silence completes them.
        const int64_t last = std::llround(double(FramesIn) * Ratio) - FramesOut;
        Out.resize(size_t(std::max<int64_t>(last, 0)) * size_t(OutChannels), 0);
    }
    FramesOut += int64_t(Out.size() / size_t(OutChannels));
    BufferLast = int32_t(Out.size() * sizeof(int16_t));
    // The refill reports more to come unless the input is spent and this refill produced nothing.
    return BufferLast > 0 || !Drained;
}

void TFormatConverter::Normalise(const uint8_t* Bytes, size_t Samples, std::vector<float>& Floats) const
{
    Floats.resize(Samples);
    for (size_t i = 0; i < Samples; ++i) {
        const uint8_t* p = Bytes + i * size_t(InputBytes);
        switch (InputBytes) {
        case 1:
            // 8-bit samples are unsigned around 128, so 0 maps to -1.0 and 255 maps to 0.9921875.
            Floats[i] = float(int(p[0]) - 128) / 128.0f;
            break;
        case 2:
            Floats[i] = float(int16_t(GetLE16(p))) / 32768.0f;
            break;
        case 3:
            // The three bytes sit in the top of a 32-bit word, so the sign is kept. Dividing by
            // 256 returns the value to 24-bit units before it is scaled to full scale 1.0.
            Floats[i] =
                float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) / 256) / 8388608.0f;
            break;
        default:
            Floats[i] = float(double(int32_t(GetLE32(p))) / 2147483648.0);
            break;
        }
    }
}

void TFormatConverter::Downmix(std::vector<float>& Floats) const
{
    if (Mix.empty())
        return;
    const size_t in = size_t(InChannels), out = size_t(OutChannels);
    const size_t frames = Floats.size() / in;
    // Frame f is written at f x out, never past what frame f and those before it held.
    for (size_t f = 0; f < frames; ++f) {
        const float* frame = Floats.data() + f * in;
        // Both outputs are summed before the copy, because writing frame f may overwrite samples
        // of frame f that the sums still need.
        float mixed[2] = {0, 0};
        for (size_t o = 0; o < out; ++o)
            for (size_t i = 0; i < in; ++i)
                mixed[o] += Mix[o * in + i] * frame[i];
        std::copy_n(mixed, out, Floats.data() + f * out);
    }
    Floats.resize(frames * out);
}

double TFormatConverter::TriangularNoise()
{
    // Two uniform values in [0, 1) from a 64-bit xorshift; their difference is
    // triangular on (-1, 1).
    auto next = [this] {
        NoiseState ^= NoiseState << 13;
        NoiseState ^= NoiseState >> 7;
        NoiseState ^= NoiseState << 17;
        // The top 53 bits divided by 2^53 fill a double's mantissa exactly and give a value in [0,
        // 1).
        return double(NoiseState >> 11) / 9007199254740992.0;
    };
    const double a = next();
    return a - next();
}

void TFormatConverter::Quantise(const float* Samples, size_t Count)
{
    for (size_t i = 0; i < Count; ++i) {
        // For example, 0.5 becomes 16384, and adding the noise and rounding gives 16383, 16384 or
        // 16385. Full scale +1.0 would be 32768, so the clamp keeps the result within int16.
        const double value = std::round(double(Samples[i]) * 32768.0 + TriangularNoise());
        Out.push_back(static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0)));
    }
}

void TFormatConverter::ConvertWithoutResampling(const uint8_t* Bytes, size_t Samples)
{
    if (InputBytes <= 2) {
        for (size_t i = 0; i < Samples; ++i)
            Out.push_back(InputBytes == 1 ? int16_t((int(Bytes[i]) - 128) * 256) : int16_t(GetLE16(Bytes + 2 * i)));
        return;
    }
    // This path runs only without mixing or resampling, so the input has one or two channels here.
    for (size_t i = 0; i < Samples; ++i) {
        const uint8_t* p = Bytes + i * size_t(InputBytes);
        // The sample in units of the 16-bit LSB, its bits below that as a fraction.
        const int32_t top = int32_t(uint32_t(p[InputBytes - 3]) << 8 | uint32_t(p[InputBytes - 2]) << 16
                                    | uint32_t(p[InputBytes - 1]) << 24);
        // For 24-bit input, the top two bytes form the 16-bit value and the lowest byte gives a
        // fraction in 1/256 steps. For 32-bit input, the lowest byte adds a further 1/65536 step.
        double value = double(top) / 65536.0;
        if (InputBytes == 4)
            value += double(p[0]) / 65536.0;
        const double dithered = std::round(value + TriangularNoise());
        Out.push_back(static_cast<int16_t>(std::clamp(dithered, -32768.0, 32767.0)));
    }
}
