// A pipeline input that pulls PCM straight from decode streams of the synthesiser, so that
// the writers need no intermediate WAV file. Threads of its own render ahead, so that
// synthesis and encoding run at once; a song split in time (render_parts.h) renders its
// parts on several threads, each with its own synthesiser, and is handed out in order as
// one stream.
#pragma once

#include "convert/core/scratch_file.h"
#include "engine/engine.h"
#include "engine/render_parts.h"
#include "pipeline/input.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TEngineIn final : public TACSInput {
    Q_OBJECT

public:
    // Gives a new stream for a part that worker `Worker` (0, 1 ...) renders; 0 when it cannot.
    using StreamOpener = std::function<HSTREAM(int Worker)>;

    // The whole song from `Stream`, on one thread. The stream stays the caller's: it must
    // outlive the read cycle.
    explicit TEngineIn(HSTREAM Stream, QObject* Owner = nullptr);
    // The parts on up to `Workers` threads, each part with a stream of its own from
    // `OpenStream`, which the input frees when the part is done. `Stream` gives the song's
    // length and rate; the caller keeps it.
    TEngineIn(HSTREAM Stream, std::vector<sonbrook::RenderPart> Parts, int Workers, StreamOpener OpenStream,
              QObject* Owner = nullptr);
    ~TEngineIn() override;

    // 16: the streams' 16-bit stereo as it is. 24: the streams are floating-point
    // (BASS_SAMPLE_FLOAT), and each sample is rounded once to 24 bits, mixed down to
    // Channels. Read when reading begins.
    int Bits = 16;
    int Channels = 2; // 1 or 2; 16-bit audio is always stereo

    int SampleBits() override { return Bits == 24 ? 24 : 16; }
    int ChannelCount() override { return Bits == 24 ? Channels : 2; }
    int SamplesPerSecond() override;
    int DurationSeconds() override;
    int32_t ReadAudio(void* Buffer, int32_t BufferSize) override;
    void BeginReading() override;
    void EndReading() override;

    // How many parts of the last read cycle were rendered again from the start of the part
    // before them, because the two synthesisers did not agree where they met (a note or a
    // release the plan did not foresee).
    int PartsRenderedAgain() const { return Redone; }

private:
    // A part's audio, oldest first: what it rendered while waiting for its turn is on disk, so
    // that a part finished early does not hold its 80 s in memory; the rest queues in memory.
    // Beside it, the part's first frames (`Lead`) and the frames it renders past its end
    // (`Tail`): where a part meets the next, the two synthesisers must agree.
    struct PartAudio {
        std::unique_ptr<ScratchFile> Waiting = std::make_unique<ScratchFile>();
        uint64_t WaitingBytes = 0;              // appended to `Waiting`
        uint64_t WaitingRead = 0;               // of those, handed out
        bool InMemory = false;                  // the disk failed: the rest of the part queues in memory
        std::deque<std::vector<uint8_t>> Ready; // rendered blocks after those on disk
        bool Done = false;                      // all its frames up to its end are rendered
        uint64_t PreRoll = 0;                   // where its synthesiser starts
        int Attempt = 0;                        // raised when the part must be rendered again
        bool Busy = false;                      // a renderer is on it
        bool Verified = false;                  // it joins the part before it seamlessly
        std::vector<uint8_t> Lead, Tail;        // as the stream gives them
        bool LeadDone = false, TailDone = false;
    };

    QWORD StreamFrameBytes() const { return Bits == 24 ? 8 : 4; }
    // Turns Bytes of floating-point stereo at the start of Block into 24-bit samples, in place.
    void PackFloats(std::vector<uint8_t>& Block, size_t Bytes) const;
    void RenderParts(int Worker);
    bool RenderPart(HSTREAM PartStream, size_t Index);
    // Resets the part's audio for a new attempt; under the lock, with no renderer on it.
    void ClearPart(size_t Index);
    // Compares the seam between parts Index - 1 and Index once both sides are there; under the lock.
    void CheckSeam(size_t Index);
    bool SeamMatches(const std::vector<uint8_t>& Tail, const std::vector<uint8_t>& Lead) const;
    void Fail(int Error);
    void StopRendering();

    const HSTREAM Stream;
    const std::vector<sonbrook::RenderPart> Parts;
    const int Workers;
    const StreamOpener OpenStream;
    std::vector<std::thread> Renderers;
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<PartAudio> Audio; // per part
    size_t Head = 0;              // the part being handed out
    size_t NextPart = 0;          // the next part a renderer takes
    std::deque<size_t> Redo;      // parts to render again, from an earlier start
    size_t Unverified = 0;        // parts whose seam with the part before is not yet checked
    int Redone = 0;
    int Failure = BASS_OK; // the engine's error code when rendering failed before the end
    bool Quit = false;
    std::vector<uint8_t> Current;            // the block being handed out
    std::vector<std::vector<uint8_t>> Spare; // blocks handed out, to be filled again
};
