// A pipeline input that pulls PCM straight from a decode stream of the synthesiser,
// so that the writers need no intermediate WAV file. A thread of its own renders a few
// blocks ahead, so that synthesis and encoding run at once on two cores.
#pragma once

#include "engine/engine.h"
#include "pipeline/input.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class TEngineIn final : public TACSInput {
    Q_OBJECT

public:
    // The stream stays the caller's: it must outlive the read cycle.
    explicit TEngineIn(HSTREAM Stream, QObject* Owner = nullptr);
    ~TEngineIn() override;

    int SampleBits() override { return 16; }
    int ChannelCount() override { return 2; }
    int SamplesPerSecond() override;
    int DurationSeconds() override;
    int32_t ReadAudio(void* Buffer, int32_t BufferSize) override;
    void BeginReading() override;
    void EndReading() override;

private:
    void RenderAhead();
    void StopRendering();

    const HSTREAM Stream;
    std::thread Renderer;
    std::mutex Mutex;
    std::condition_variable Changed;
    std::deque<std::vector<uint8_t>> Ready; // rendered blocks, oldest first
    bool Ended = false; // the renderer has delivered its last block
    int Failure = BASS_OK; // the engine's error code when rendering failed before the end
    bool Quit = false;
    std::vector<uint8_t> Current; // the block being handed out
    std::vector<std::vector<uint8_t>> Spare; // blocks handed out, to be filled again
};
