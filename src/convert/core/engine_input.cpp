#include "convert/core/engine_input.h"

#include "engine/render.h"
#include "pipeline/pipeline_exception.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {
constexpr size_t kBlockBytes = 64 * 1024;
constexpr size_t kBlocksAhead = 4; // in memory, of the part being handed out
} // namespace

TEngineIn::TEngineIn(HSTREAM Stream, QObject* Owner) : TEngineIn(Stream, {sonbrook::RenderPart{}}, 1, {}, Owner) {}

TEngineIn::TEngineIn(HSTREAM Stream, std::vector<sonbrook::RenderPart> Parts, int Workers, StreamOpener OpenStream,
                     QObject* Owner)
    : TACSInput(Owner), Stream(Stream), Parts(std::move(Parts)),
      Workers(std::clamp<int>(Workers, 1, int(this->Parts.size()))), OpenStream(std::move(OpenStream))
{}

TEngineIn::~TEngineIn()
{
    NotifyRemoval();
    StopRendering();
}

int TEngineIn::SamplesPerSecond()
{
    return int(BASS_ChannelSeconds2Bytes(Stream, 1.0) / StreamFrameBytes());
}

int TEngineIn::DurationSeconds()
{
    return sonbrook::wholeSeconds(Stream, BASS_ChannelGetLength(Stream, BASS_POS_BYTE));
}

void TEngineIn::BeginReading()
{
    StopRendering();
    const QWORD length =
        BASS_ChannelGetLength(Stream, BASS_POS_BYTE) / StreamFrameBytes() * QWORD(SampleBits() / 8 * ChannelCount());
    // Sizes are 32-bit in the pipeline; a longer rendering reports no size, hence no percentage.
    FTotalBytes = length <= QWORD(std::numeric_limits<int32_t>::max()) ? int32_t(length) : -1;
    FBytesDelivered = 0;
    Audio = std::vector<PartAudio>(Parts.size());
    Spare.clear();
    Current.clear();
    BufferNext = BufferLast = 0;
    Head = NextPart = 0;
    Quit = false;
    Failure = BASS_OK;
    FReading = true;
    Opened.assign(size_t(Workers), 0);
    for (int worker = 0; worker < Workers; ++worker)
        Renderers.emplace_back([this, worker] { RenderParts(worker); });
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
    for (auto& renderer : Renderers)
        renderer.join();
    Renderers.clear();
    for (HSTREAM opened : Opened)
        if (opened)
            BASS_StreamFree(opened);
    Opened.clear();
}

void TEngineIn::Fail(int Error)
{
    std::lock_guard lock(Mutex);
    if (Failure == BASS_OK)
        Failure = Error;
    Changed.notify_all();
}

// One renderer: takes the next part, while fewer than twice as many parts as renderers are
// ahead of the one handed out. Parts take unequal times, so a renderer that had to wait for
// the one before its part would idle; the parts waiting for their turn keep their audio on disk.
void TEngineIn::RenderParts(int Worker)
{
    HSTREAM PartStream = Worker == 0 ? Stream : 0;
    for (;;) {
        size_t Index;
        {
            std::unique_lock lock(Mutex);
            Changed.wait(lock, [&] {
                return Quit || Failure != BASS_OK || NextPart == Parts.size() || NextPart < Head + 2 * size_t(Workers);
            });
            if (Quit || Failure != BASS_OK || NextPart == Parts.size())
                return;
            Index = NextPart++;
        }
        if (!PartStream) {
            PartStream = OpenStream(Worker);
            if (!PartStream)
                return Fail(BASS_ErrorGetCode());
            Opened[size_t(Worker)] = PartStream; // freed once every renderer has ended
        }
        if (!RenderPart(PartStream, Index))
            return;
    }
}

// Renders one part into its queue. False when reading ends or rendering failed.
bool TEngineIn::RenderPart(HSTREAM PartStream, size_t Index)
{
    const sonbrook::RenderPart& part = Parts[Index];
    const bool last = Index + 1 == Parts.size();
    // A synthesiser that rendered another part starts afresh at this one's pre-roll.
    const QWORD frameBytes = StreamFrameBytes();
    if (BASS_ChannelGetPosition(PartStream, BASS_POS_BYTE) != part.preRoll * frameBytes
        && !BASS_ChannelSetPosition(PartStream, part.preRoll * frameBytes, BASS_POS_BYTE)) {
        Fail(BASS_ErrorGetCode());
        return false;
    }
    QWORD drop = (part.from - part.preRoll) * frameBytes;
    QWORD keep = (part.to - part.from) * frameBytes;
    PartAudio& audio = Audio[Index];
    for (;;) {
        std::vector<uint8_t> block;
        {
            std::unique_lock lock(Mutex);
            Changed.wait(
                lock, [&] { return Quit || Failure != BASS_OK || Index != Head || audio.Ready.size() < kBlocksAhead; });
            if (Quit || Failure != BASS_OK)
                return false;
            if (!Spare.empty()) {
                block = std::move(Spare.back());
                Spare.pop_back();
            }
        }
        // The pre-roll is rendered and dropped; a part before the last ends at its boundary.
        QWORD want = kBlockBytes;
        if (drop)
            want = std::min(want, drop);
        else if (!last)
            want = std::min(want, keep);
        block.resize(size_t(want));
        const DWORD got = want ? BASS_ChannelGetData(PartStream, block.data(), DWORD(want)) : 0;
        if (got == DWORD(-1) || got == 0) {
            // Anything but the end of the last part (a freed stream, a failed decode, a part
            // cut short) fails the run rather than passing for a finished file.
            const int error = got == DWORD(-1) ? BASS_ErrorGetCode() : BASS_OK;
            const bool ended = last ? error == BASS_OK || error == BASS_ERROR_ENDED : want == 0;
            if (!ended) {
                Fail(error == BASS_OK ? BASS_ERROR_ENDED : error);
                return false;
            }
            std::lock_guard lock(Mutex);
            audio.Done = true;
            Changed.notify_all();
            return true;
        }
        if (drop) {
            drop -= got;
            std::lock_guard lock(Mutex);
            Spare.push_back(std::move(block));
            continue;
        }
        if (!last)
            keep -= got;
        if (Bits == 24)
            PackFloats(block, got);
        else
            block.resize(got);
        std::unique_lock lock(Mutex);
        if (Index != Head && !audio.InMemory) {
            lock.unlock();
            const bool kept = audio.Waiting->Append(block.data(), block.size());
            lock.lock();
            if (kept) {
                audio.WaitingBytes += block.size();
                Spare.push_back(std::move(block));
                Changed.notify_all();
                continue;
            }
            audio.InMemory = true; // a full or missing temporary folder costs memory, not the run
        }
        audio.Ready.push_back(std::move(block));
        Changed.notify_all();
    }
}

void TEngineIn::PackFloats(std::vector<uint8_t>& Block, size_t Bytes) const
{
    constexpr float kFullScale = 8388607.0f;
    const size_t frames = Bytes / 8;
    const uint8_t* in = Block.data();
    uint8_t* out = Block.data(); // never ahead of what is read: 3 or 6 bytes for 8
    auto put = [&](float x) {
        const auto v = int32_t(std::clamp(std::lrintf(x * kFullScale), -8388608L, 8388607L));
        *out++ = uint8_t(v);
        *out++ = uint8_t(v >> 8);
        *out++ = uint8_t(v >> 16);
    };
    for (size_t i = 0; i < frames; ++i, in += 8) {
        float left, right;
        std::memcpy(&left, in, 4);
        std::memcpy(&right, in + 4, 4);
        if (Channels == 1) {
            put((left + right) / 2);
        } else {
            put(left);
            put(right);
        }
    }
    Block.resize(size_t(out - Block.data()));
}

int32_t TEngineIn::ReadAudio(void* Buffer, int32_t BufferSize)
{
    if (!FReading)
        throw EACSException("The Stream is not opened");
    if (BufferNext >= BufferLast) {
        std::unique_lock lock(Mutex);
        for (;;) {
            if (Quit)
                throw EACSException("Reading ended while audio was awaited");
            if (Failure != BASS_OK)
                throw EACSException("The synthesiser stopped rendering (engine error " + std::to_string(Failure) + ")");
            if (Head == Audio.size())
                return 0;
            PartAudio& audio = Audio[Head];
            if (audio.WaitingRead < audio.WaitingBytes) {
                const uint64_t offset = audio.WaitingRead;
                Current.resize(size_t(std::min<uint64_t>(kBlockBytes, audio.WaitingBytes - offset)));
                lock.unlock(); // the renderer may append meanwhile
                const bool read = audio.Waiting->ReadAt(offset, Current.data(), Current.size());
                lock.lock();
                if (!read)
                    throw EACSException("The rendered audio kept in the temporary folder could not be read back");
                audio.WaitingRead += Current.size();
                break;
            }
            if (!audio.Ready.empty()) {
                if (!Current.empty())
                    Spare.push_back(std::move(Current)); // its memory serves again
                Current = std::move(audio.Ready.front());
                audio.Ready.pop_front();
                break;
            }
            if (audio.Done) {
                audio.Waiting.reset();
                ++Head;
                Changed.notify_all();
                continue;
            }
            Changed.wait(lock);
        }
        Changed.notify_all();
        BufferNext = 0;
        BufferLast = int32_t(Current.size());
    }
    const int32_t n = HandOut(Current.data(), Buffer, BufferSize);
    FBytesDelivered += n;
    return n;
}
