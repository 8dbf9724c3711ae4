// TOpusOut: the pipeline's Ogg Opus file writer, on libopusenc linked at build time. It
// pulls 16-bit mono or stereo PCM and encodes it at a chosen bit rate. Opus runs at
// 48000 Hz: input at that rate is encoded as it is, other rates are resampled by the
// library. The stream's pre-skip and its last granule position give decoders back
// exactly the input's length.
#pragma once

#include "pipeline/file_output.h"
#include "pipeline/frame_carry.h"

#include <cstdint>
#include <exception>
#include <memory>

struct OggOpusEnc;

class TOpusOut final : public TACSFileOut {
    Q_OBJECT

public:
    explicit TOpusOut(QObject* Owner = nullptr);
    ~TOpusOut() override;

    static constexpr int MinBitRateKbps = 6;
    static constexpr int MaxBitRateKbps = 510;
    static constexpr int DefaultBitRateKbps = 128;
    // Kilobits per second, MinBitRateKbps to MaxBitRateKbps; read when a run starts.
    int BitRateKbps = DefaultBitRateKbps;

    static constexpr int32_t BlockBufferSize = 16384;

protected:
    void BeginFile() override;
    bool WriteStep(bool StopRequested) override;
    void EndFile() override;

private:
    friend struct OpusCallbacks;
    // Writes a page the encoder released; false when the file failed now or earlier.
    // The error is kept for the encoder's caller: none crosses libopusenc.
    bool WritePage(const unsigned char* Page, int32_t Length);
    // Raises the file's error, else one with the encoder's text for Result.
    [[noreturn]] void Fail(const char* What, int Result);

    struct OpusDelete {
        void operator()(OggOpusEnc* Encoder) const;
    };
    std::unique_ptr<OggOpusEnc, OpusDelete> Encoder;
    int Channels = 2;
    std::exception_ptr FileError;
    FrameCarry Block;
};
