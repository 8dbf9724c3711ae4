/*
 * Feeds the pipeline 16-bit stereo PCM pulled from an engine decode stream. BeginReading starts a
 * renderer thread that fills Ready with 64 KiB blocks. ReadAudio takes blocks from the front under
 * Mutex, hands each out in pieces, and keeps used blocks in Spare for refilling. Changed wakes
 * whichever side is waiting. StopRendering sets Quit and joins the thread, and it has to run
 * before the stream or this object goes away.
 */
#include "engine_input.h"

#include "engine/render.h"
#include "pipeline/pipeline_exception.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {
constexpr size_t kBlockBytes = 64 * 1024;
constexpr size_t kBlocksAhead = 4;
} // namespace

TEngineIn::TEngineIn(HSTREAM Stream, QObject* Owner) : TACSInput(Owner), Stream(Stream) {}

TEngineIn::~TEngineIn()
{
    NotifyRemoval();
    // Joining here keeps the thread from touching members after they are destroyed.
    StopRendering();
}

// Bytes in one second divided by the 4 bytes of a 16-bit stereo frame: 176400 bytes give 44100.
int TEngineIn::SamplesPerSecond() { return int(BASS_ChannelSeconds2Bytes(Stream, 1.0) / 4); }

int TEngineIn::DurationSeconds() { return sonbrook::wholeSeconds(Stream, BASS_ChannelGetLength(Stream, BASS_POS_BYTE)); }

void TEngineIn::BeginReading()
{
    // A thread left running by an earlier BeginReading is joined before the buffers it touches are
    // reset.
    StopRendering();
    const QWORD length = BASS_ChannelGetLength(Stream, BASS_POS_BYTE);
    // Sizes are 32-bit in the pipeline; a longer rendering reports no size, hence no percentage.
    FTotalBytes = length <= QWORD(std::numeric_limits<int32_t>::max()) ? int32_t(length) : -1;
    FBytesDelivered = 0;
    Ready.clear();
    Spare.clear();
    Current.clear();
    BufferNext = BufferLast = 0;
    Ended = Quit = false;
    Failure = BASS_OK;
    FReading = true;
    Renderer = std::thread([this] { RenderAhead(); });
}

void TEngineIn::EndReading()
{
    StopRendering();
    FReading = false;
}

void TEngineIn::StopRendering()
{
    {
        std::lock_guard lock(Mutex);
        Quit = true;
    }
    Changed.notify_all();
    if (Renderer.joinable()) Renderer.join();
}

void TEngineIn::RenderAhead()
{
    for (;;) {
        {
            std::unique_lock lock(Mutex);
            // Waits while four blocks are already ready, which caps the memory held ahead at about
            // 256 KiB.
            Changed.wait(lock, [&] { return Quit || Ready.size() < kBlocksAhead; });
            if (Quit) return;
        }
        std::vector<uint8_t> block;
        {
            std::lock_guard lock(Mutex);
            if (!Spare.empty()) {
                block = std::move(Spare.back());
                Spare.pop_back();
            }
        }
        block.resize(kBlockBytes);
        // Renders outside the lock, so ReadAudio can take ready blocks meanwhile.
        const DWORD got = BASS_ChannelGetData(Stream, block.data(), DWORD(block.size()));
        const int error = got == DWORD(-1) ? BASS_ErrorGetCode() : BASS_OK;
        std::lock_guard lock(Mutex);
        // Both -1 and 0 bytes end the thread; Ended lets a waiting reader see that nothing more
        // will come.
        if (got == DWORD(-1) || got == 0) {
            // Anything but the end (a freed stream, a failed decode) fails the run
            // rather than passing for a finished file.
            Failure = error == BASS_ERROR_ENDED ? BASS_OK : error;
            Ended = true;
            Changed.notify_all();
            return;
        }
        block.resize(got);
        Ready.push_back(std::move(block));
        Changed.notify_all();
    }
}

int32_t TEngineIn::ReadAudio(void* Buffer, int32_t BufferSize)
{
    if (!FReading) throw EACSException("The Stream is not opened");
    if (BufferNext >= BufferLast) {
        std::unique_lock lock(Mutex);
        Changed.wait(lock, [&] { return !Ready.empty() || Ended || Quit; });
        if (Quit) throw EACSException("Reading ended while audio was awaited");
        // Nothing ready after Ended means either the true end, returned as 0 bytes, or a recorded
        // engine failure, thrown.
        if (Ready.empty()) {
            if (Failure != BASS_OK)
                throw EACSException("The synthesiser stopped rendering (engine error " + std::to_string(Failure) + ")");
            return 0;
        }
        if (!Current.empty()) Spare.push_back(std::move(Current)); // its memory serves again
        Current = std::move(Ready.front());
        Ready.pop_front();
        // Taking a block frees a place in Ready, so a renderer waiting at its limit resumes.
        Changed.notify_all();
        BufferNext = 0;
        BufferLast = int32_t(Current.size());
    }
    const int32_t n = HandOut(Current.data(), Buffer, BufferSize);
    FBytesDelivered += n;
    return n;
}
