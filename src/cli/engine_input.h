// A pipeline input that pulls PCM straight from a decode stream of the synthesiser,
// so that the writers need no intermediate WAV file.
#pragma once

#include "engine.h"
#include "pipeline/input.h"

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
    const HSTREAM Stream;
};
