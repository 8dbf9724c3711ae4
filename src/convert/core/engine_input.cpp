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
// Where parts meet, both synthesisers render this many frames (93 ms at 44100 Hz): a note held
// on one side only shows at once.
constexpr QWORD kSeamFrames = 4096;
// Two synthesisers that agree where parts meet differ there by under 5 % of the level (a note's
// attack a few samples apart, the effects' modulation a little out of step: measured at every
// seam of nine songs with two fonts); a note missing on one side differs by about the level.
// Levels under -40 dBFS count as -40 dBFS.
constexpr double kSeamTolerance = 0.1;
constexpr double kSeamFloor = 0.01;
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
    for (size_t i = 0; i < Parts.size(); ++i)
        Audio[i].PreRoll = Parts[i].preRoll;
    Audio[0].Verified = true;
    Unverified = Parts.size() - 1;
    Redo.clear();
    Redone = 0;
    Spare.clear();
    Current.clear();
    BufferNext = BufferLast = 0;
    Head = NextPart = 0;
    Quit = false;
    Failure = BASS_OK;
    FReading = true;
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
}

void TEngineIn::Fail(int Error)
{
    std::lock_guard lock(Mutex);
    if (Failure == BASS_OK)
        Failure = Error;
    Changed.notify_all();
}

// One renderer: takes a part to render again first, else the next part, while fewer than twice
// as many parts as renderers are ahead of the one handed out. Parts take unequal times, so a
// renderer that had to wait for the one before its part would idle; the parts waiting for their
// turn keep their audio on disk. Renderers stay until every seam is checked, for the parts
// that must be rendered again.
void TEngineIn::RenderParts(int Worker)
{
    for (;;) {
        size_t Index;
        {
            std::unique_lock lock(Mutex);
            auto redoReady = [&] { return !Redo.empty() && !Audio[Redo.front()].Busy; };
            auto nextReady = [&] { return NextPart < Parts.size() && NextPart < Head + 2 * size_t(Workers); };
            Changed.wait(lock, [&] {
                return Quit || Failure != BASS_OK || redoReady() || nextReady()
                       || (NextPart == Parts.size() && Unverified == 0);
            });
            if (Quit || Failure != BASS_OK)
                return;
            if (redoReady()) {
                Index = Redo.front();
                Redo.pop_front();
            } else if (nextReady()) {
                Index = NextPart++;
            } else {
                return;
            }
            ClearPart(Index);
            Audio[Index].Busy = true;
        }
        // Each part renders on a synthesiser started at its pre-roll: one that played another part
        // first would sound otherwise (FluidSynth keeps state that no reset clears), and which
        // renderer takes which part depends on timing. The caller's stream renders a whole song
        // alone; beside parts it never makes a synthesiser.
        const HSTREAM PartStream = OpenStream ? OpenStream(Worker) : Stream;
        if (!PartStream)
            return Fail(BASS_ErrorGetCode());
        const bool going = RenderPart(PartStream, Index);
        if (PartStream != Stream)
            BASS_StreamFree(PartStream);
        {
            std::lock_guard lock(Mutex);
            Audio[Index].Busy = false;
        }
        Changed.notify_all();
        if (!going)
            return;
    }
}

void TEngineIn::ClearPart(size_t Index)
{
    PartAudio& audio = Audio[Index];
    if (audio.WaitingBytes)
        audio.Waiting = std::make_unique<ScratchFile>();
    audio.WaitingBytes = audio.WaitingRead = 0;
    audio.InMemory = false;
    for (auto& block : audio.Ready)
        Spare.push_back(std::move(block));
    audio.Ready.clear();
    audio.Done = false;
}

bool TEngineIn::SeamMatches(const std::vector<uint8_t>& Tail, const std::vector<uint8_t>& Lead) const
{
    const size_t size = Bits == 24 ? 4 : 2;
    auto sample = [&](const std::vector<uint8_t>& Audio, size_t i) {
        if (Bits == 24) {
            float v;
            std::memcpy(&v, Audio.data() + i * size, size);
            return double(v);
        }
        int16_t v;
        std::memcpy(&v, Audio.data() + i * size, size);
        return v / 32768.0;
    };
    double heard = 0, differing = 0;
    const size_t samples = std::min(Tail.size(), Lead.size()) / size;
    for (size_t i = 0; i < samples; ++i) {
        const double a = sample(Tail, i), b = sample(Lead, i);
        heard += a * a;
        differing += (a - b) * (a - b);
    }
    const double floor = samples * kSeamFloor * kSeamFloor;
    return differing <= kSeamTolerance * kSeamTolerance * std::max(heard, floor);
}

void TEngineIn::CheckSeam(size_t Index)
{
    PartAudio& before = Audio[Index - 1];
    PartAudio& after = Audio[Index];
    // The part before must be settled first: rendered again, it would end another way.
    if (!before.Verified || !before.TailDone || !after.LeadDone || after.Verified)
        return;
    // Rendered from where the part before starts, a part has all of its notes: nothing earlier
    // can do better.
    if (SeamMatches(before.Tail, after.Lead) || after.PreRoll <= before.PreRoll) {
        after.Verified = true;
        --Unverified;
        Changed.notify_all();
        if (Index + 1 < Audio.size())
            CheckSeam(Index + 1);
        return;
    }
    // The plan missed something sounding at the seam: the part renders again from where the
    // part before starts, as that one's synthesiser played it. Its seam with the next part is
    // checked once it is settled.
    ++after.Attempt;
    after.PreRoll = before.PreRoll;
    after.Lead.clear();
    after.Tail.clear();
    after.LeadDone = after.TailDone = false;
    Redo.push_back(Index);
    ++Redone;
    Changed.notify_all();
}

// Renders one part into its queue, then its tail past its end. False when reading ends or
// rendering failed; true also when the part is to be rendered again.
bool TEngineIn::RenderPart(HSTREAM PartStream, size_t Index)
{
    const sonbrook::RenderPart& part = Parts[Index];
    const bool last = Index + 1 == Parts.size();
    PartAudio& audio = Audio[Index];
    int attempt;
    QWORD preRoll;
    {
        std::lock_guard lock(Mutex);
        attempt = audio.Attempt;
        preRoll = audio.PreRoll;
    }
    // A part's stream starts at its pre-roll.
    const QWORD frameBytes = StreamFrameBytes();
    if (BASS_ChannelGetPosition(PartStream, BASS_POS_BYTE) != preRoll * frameBytes
        && !BASS_ChannelSetPosition(PartStream, preRoll * frameBytes, BASS_POS_BYTE)) {
        Fail(BASS_ErrorGetCode());
        return false;
    }
    QWORD drop = (part.from - preRoll) * frameBytes;
    QWORD keep = (part.to - part.from) * frameBytes;
    QWORD tail = last ? 0 : kSeamFrames * frameBytes;
    const size_t leadBytes = Index ? size_t(kSeamFrames * frameBytes) : 0;
    // Under the lock: the part ends its kept audio, and the seam with the part before can be checked.
    auto endKept = [&] {
        audio.Done = true;
        if (!audio.LeadDone && Index) {
            audio.LeadDone = true;
            CheckSeam(Index);
        }
        Changed.notify_all();
    };
    for (;;) {
        std::vector<uint8_t> block;
        {
            std::unique_lock lock(Mutex);
            Changed.wait(lock, [&] {
                return Quit || Failure != BASS_OK || audio.Attempt != attempt || Index != Head
                       || audio.Ready.size() < kBlocksAhead;
            });
            if (Quit || Failure != BASS_OK)
                return false;
            if (audio.Attempt != attempt)
                return true;
            if (!Spare.empty()) {
                block = std::move(Spare.back());
                Spare.pop_back();
            }
        }
        // The pre-roll is rendered and dropped; a part before the last ends at its boundary,
        // and renders its tail past it.
        QWORD want = kBlockBytes;
        if (drop)
            want = std::min(want, drop);
        else if (!last)
            want = std::min(want, keep ? keep : tail);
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
            if (audio.Attempt != attempt)
                return true;
            if (last) {
                endKept();
            } else {
                audio.TailDone = true;
                CheckSeam(Index + 1);
            }
            Spare.push_back(std::move(block));
            return true;
        }
        if (drop) {
            drop -= got;
            std::lock_guard lock(Mutex);
            Spare.push_back(std::move(block));
            continue;
        }
        if (!last && !keep) {
            tail -= got;
            std::lock_guard lock(Mutex);
            if (audio.Attempt != attempt)
                return true;
            audio.Tail.insert(audio.Tail.end(), block.begin(), block.begin() + got);
            Spare.push_back(std::move(block));
            continue;
        }
        if (!last)
            keep -= got;
        std::unique_lock lock(Mutex);
        if (audio.Attempt != attempt)
            return true;
        if (audio.Lead.size() < leadBytes) {
            audio.Lead.insert(audio.Lead.end(), block.begin(),
                              block.begin() + std::min<size_t>(got, leadBytes - audio.Lead.size()));
            if (audio.Lead.size() == leadBytes) {
                audio.LeadDone = true;
                CheckSeam(Index);
            }
        }
        lock.unlock();
        if (Bits == 24)
            PackFloats(block, got);
        else
            block.resize(got);
        lock.lock();
        if (audio.Attempt != attempt)
            return true;
        if (Index != Head && !audio.InMemory) {
            lock.unlock();
            const bool kept = audio.Waiting->Append(block.data(), block.size());
            lock.lock();
            if (audio.Attempt != attempt)
                return true;
            if (kept) {
                audio.WaitingBytes += block.size();
                Spare.push_back(std::move(block));
                if (!last && !keep)
                    endKept();
                Changed.notify_all();
                continue;
            }
            audio.InMemory = true; // a full or missing temporary folder costs memory, not the run
        }
        audio.Ready.push_back(std::move(block));
        if (!last && !keep)
            endKept();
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
            if (!audio.Verified) {
                Changed.wait(lock);
                continue;
            }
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
