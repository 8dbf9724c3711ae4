// TMSConverter: changes the channel count of 16-bit PCM. Stereo input comes out
// as mono, the two channels averaged; mono input comes out as stereo, the signal
// placed in one or both channels by Mode. Both conversions run in place in one
// 32768-byte buffer.
#pragma once

#include "pipeline/converter.h"

#include <array>

enum TMSConverterMode {
    msmMonoToBoth = 0,  // left and right carry the mono sample
    msmMonoToLeft = 1,  // the left channel is silent
    msmMonoToRight = 2, // the right channel is silent
};

class TMSConverter final : public TACSConverter {
    Q_OBJECT

public:
    explicit TMSConverter(QObject* Owner = nullptr);
    ~TMSConverter() override;

    int SampleBits() override { return 16; }
    int ChannelCount() override;
    int SamplesPerSecond() override;
    int32_t ReadAudio(void* Buffer, int32_t BufferSize) override;
    void BeginReading() override;
    void EndReading() override;

    TMSConverterMode Mode() const { return FMode; }
    void SetMode(TMSConverterMode Value) { FMode = Value; }

    static constexpr int32_t ConversionBufferSize = 32768;

private:
    // Gathers one chunk from Input and converts it; false when Input has ended.
    bool Refill();
    int32_t MixDown(int32_t Bytes);
    int32_t Expand(int32_t Bytes);

    // Bytes asked from Input for one refill: 32768 of stereo or 16384 of mono, so
    // that either conversion fits the buffer.
    int32_t ChunkBytes = 0;
    bool EndOfInput = false;
    std::array<int16_t, ConversionBufferSize / 2> Samples;
    std::atomic<TMSConverterMode> FMode{msmMonoToBoth};
};
