/*
 * Measures a source's loudness while copying its PCM into a scratch file, then replays that copy
 * as an input of its own. Keep runs one whole read cycle of the source on the caller's thread,
 * giving whole frames to the forecast and every byte to the file. The format fields Keep sets are
 * what the getters report, and BeginReading, ReadAudio and EndReading then hand the kept bytes out
 * again in 64 KiB blocks.
 */
#include "kept_audio.h"

#include "pipeline/pipeline_exception.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int32_t kKeptBlockBytes = 64 * 1024;
} // namespace

TKeptAudioIn::TKeptAudioIn(QObject* Owner) : TACSInput(Owner) {}

TKeptAudioIn::~TKeptAudioIn()
{
    NotifyRemoval();
}

TKeptAudioIn::Measure TKeptAudioIn::Keep(TACSInput& Source, bool AsMono, const std::function<bool()>& CarryOn)
{
    Source.BeginReading();
    Measure measure;
    try {
        Bits = Source.SampleBits();
        Channels = Source.ChannelCount();
        Rate = Source.SamplesPerSecond();
        Seconds = Source.DurationSeconds();
        if ((Bits != 16 && Bits != 24) || Channels < 1 || Channels > 2)
            throw EACSException("The loudness measure takes 16- or 24-bit mono or stereo PCM only");
        measure.Forecast = std::make_unique<LoudnessForecast>(Channels, Rate, Bits, AsMono);
        Block.resize(kKeptBlockBytes);
        // Bytes left over form part of a frame: with 24-bit stereo (6-byte frames) a full
        // 65536-byte read gives whole = 65532, so 4 bytes move to the front and the next read
        // lands after them.
        const int32_t frameBytes = Bits / 8 * Channels;
        int32_t carried = 0; // bytes of a frame split between two reads
        for (;;) {
            const int32_t got = Source.ReadAudio(Block.data() + carried, kKeptBlockBytes - carried);
            if (got == 0)
                break;
            const int32_t whole = (carried + got) / frameBytes * frameBytes;
            measure.Forecast->Add(Block.data(), size_t(whole / frameBytes));
            // The carried bytes were kept with the read before.
            if (!Kept.Append(Block.data() + carried, size_t(got)))
                throw EACSException("The audio could not be kept in the temporary folder for the loudness measure");
            KeptBytes += uint64_t(got);
            carried = carried + got - whole;
            std::copy_n(Block.data() + whole, carried, Block.data());
            // A stop still ends the read cycle normally, but Complete stays false and Lufs stays
            // unset.
            if (CarryOn && !CarryOn()) {
                Source.EndReading();
                return measure;
            }
        }
        measure.Complete = true;
        measure.Lufs = measure.Forecast->IntegratedLufs();
    } catch (...) {
        Source.AbandonReading();
        throw;
    }
    Source.EndReading();
    return measure;
}

void TKeptAudioIn::BeginReading()
{
    ReadBytes = 0;
    // A kept length beyond the int32 range is reported as -1.
    FTotalBytes = KeptBytes <= uint64_t(std::numeric_limits<int32_t>::max()) ? int32_t(KeptBytes) : -1;
    FBytesDelivered = 0;
    BufferNext = BufferLast = 0;
    FReading = true;
}

void TKeptAudioIn::EndReading()
{
    FReading = false;
}

int32_t TKeptAudioIn::ReadAudio(void* Buffer, int32_t BufferSize)
{
    if (!FReading)
        throw EACSException("The Stream is not opened");
    // The file is read again only once the previous block is used up; a count of 0 means every
    // kept byte is out.
    if (BufferNext >= BufferLast) {
        const auto count = int32_t(std::min<uint64_t>(kKeptBlockBytes, KeptBytes - ReadBytes));
        if (count == 0)
            return 0;
        Block.resize(kKeptBlockBytes);
        if (!Kept.ReadAt(ReadBytes, Block.data(), size_t(count)))
            throw EACSException("The audio kept in the temporary folder could not be read back");
        ReadBytes += uint64_t(count);
        BufferNext = 0;
        BufferLast = count;
    }
    const int32_t n = HandOut(Block.data(), Buffer, BufferSize);
    FBytesDelivered += n;
    return n;
}
