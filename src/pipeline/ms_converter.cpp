#include "pipeline/ms_converter.h"

#include "pipeline/pipeline_exception.h"
#include "pipeline/rounding.h"

#include <limits>

TMSConverter::TMSConverter(QObject* Owner) : TACSConverter(Owner) {}

TMSConverter::~TMSConverter()
{
    NotifyRemoval();
}

int TMSConverter::ChannelCount()
{
    return AssignedInput().ChannelCount() == 1 ? 2 : 1;
}

int TMSConverter::SamplesPerSecond()
{
    return AssignedInput().SamplesPerSecond();
}

void TMSConverter::BeginReading()
{
    InputOf.WithGuard([this] {
        TACSInput& input = AssignedInput();
        input.BeginReading();
        int channels = input.ChannelCount();
        // Other input would be converted as if it were 16-bit mono or stereo.
        if (input.SampleBits() != 16 || channels < 1 || channels > 2) {
            input.EndReading();
            throw EACSException("The channel converter takes 16-bit mono or stereo PCM only");
        }
        // Doubled, a size may pass what TotalBytes can announce: it is then unknown.
        const int64_t total = input.TotalBytes();
        const int64_t converted = total < 0 ? -1 : channels == 2 ? total / 2 : total * 2;
        FTotalBytes = converted <= std::numeric_limits<int32_t>::max() ? int32_t(converted) : -1;
        ChunkBytes = channels == 2 ? ConversionBufferSize : ConversionBufferSize / 2;
        FBytesDelivered = 0;
        BufferNext = 0;
        BufferLast = 0;
        EndOfInput = false;
        FReading = true;
    });
}

void TMSConverter::EndReading()
{
    InputOf.WithGuard([this] {
        FReading = false;
        AssignedInput().EndReading();
    });
}

int32_t TMSConverter::ReadAudio(void* Buffer, int32_t BufferSize)
{
    if (!FReading)
        throw EACSException("The Stream is not opened");
    if (BufferNext >= BufferLast && !Refill())
        return 0;
    int32_t count = HandOut(reinterpret_cast<const uint8_t*>(Samples.data()), Buffer, BufferSize);
    // Progress follows the input's, including what has been read ahead of the
    // consumer; without an announced input size it counts what was handed out.
    InputOf.WithGuard([&] {
        TACSInput* input = Input();
        int32_t inputTotal = input ? input->TotalBytes() : 0;
        if (inputTotal > 0 && FTotalBytes > 0)
            FBytesDelivered =
                static_cast<int32_t>(RoundHalfEven(double(FTotalBytes) / inputTotal * input->BytesDelivered()));
        else
            FBytesDelivered += count;
    });
    return count;
}

bool TMSConverter::Refill()
{
    BufferNext = 0;
    BufferLast = 0;
    if (EndOfInput)
        return false;
    int32_t gathered = 0;
    int channels = 0;
    // The guard is held for the whole refill, so a chunk never mixes two inputs
    // nor is converted by the channel count of another.
    InputOf.WithGuard([&] {
        TACSInput& input = AssignedInput();
        channels = input.ChannelCount();
        ChunkBytes = channels == 2 ? ConversionBufferSize : ConversionBufferSize / 2;
        auto* bytes = reinterpret_cast<uint8_t*>(Samples.data());
        int32_t last = 0;
        do {
            last = input.ReadAudio(bytes + gathered, ChunkBytes - gathered);
            gathered += last;
        } while (last > 0 && gathered < ChunkBytes);
        if (last == 0)
            EndOfInput = true;
    });
    if (gathered == 0)
        return false;
    BufferLast = channels == 2 ? MixDown(gathered) : Expand(gathered);
    return BufferLast > 0;
}

int32_t TMSConverter::MixDown(int32_t Bytes)
{
    int32_t frames = Bytes / 4;
    for (int32_t i = 0; i < frames; ++i) {
        // The sum in 32 bits, the quotient rounded toward zero: (-1 + 0) / 2 is 0.
        int32_t sum = int32_t(Samples[2 * i]) + Samples[2 * i + 1];
        Samples[i] = static_cast<int16_t>(sum / 2);
    }
    return frames * 2;
}

int32_t TMSConverter::Expand(int32_t Bytes)
{
    int32_t count = Bytes / 2;
    TMSConverterMode mode = FMode;
    // From the last sample to the first, so that each sample is read before its
    // frame overwrites it.
    for (int32_t i = count - 1; i >= 0; --i) {
        int16_t sample = Samples[i];
        Samples[2 * i] = mode == msmMonoToLeft ? 0 : sample;
        Samples[2 * i + 1] = mode == msmMonoToRight ? 0 : sample;
    }
    return count * 4;
}
