#include "engine_input.h"

#include "pipeline/pipeline_exception.h"

#include <cstdint>
#include <limits>

TEngineIn::TEngineIn(HSTREAM Stream, QObject* Owner) : TACSInput(Owner), Stream(Stream) {}

TEngineIn::~TEngineIn() { NotifyRemoval(); }

int TEngineIn::SamplesPerSecond() { return int(BASS_ChannelSeconds2Bytes(Stream, 1.0) / 4); }

int TEngineIn::DurationSeconds() { return int(BASS_ChannelBytes2Seconds(Stream, BASS_ChannelGetLength(Stream, BASS_POS_BYTE))); }

void TEngineIn::BeginReading()
{
    const QWORD length = BASS_ChannelGetLength(Stream, BASS_POS_BYTE);
    // Sizes are 32-bit in the pipeline; a longer rendering reports no size, hence no percentage.
    FTotalBytes = length <= QWORD(std::numeric_limits<int32_t>::max()) ? int32_t(length) : -1;
    FBytesDelivered = 0;
    FReading = true;
}

void TEngineIn::EndReading() { FReading = false; }

int32_t TEngineIn::ReadAudio(void* Buffer, int32_t BufferSize)
{
    if (!FReading) throw EACSException("The Stream is not opened");
    const DWORD got = BASS_ChannelGetData(Stream, Buffer, DWORD(BufferSize));
    if (got == DWORD(-1)) return 0; // the end, or the stream was freed
    FBytesDelivered += int32_t(got);
    return int32_t(got);
}
