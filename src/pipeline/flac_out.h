// TFlacOut: the pipeline's FLAC file writer, on libFLAC linked at build time. It
// pulls 16- or 24-bit PCM of one to eight channels and writes it losslessly; the
// stream information at the start of the file (length, MD5 of the audio) is
// completed when the run ends, a stopped run included.
#pragma once

#include "pipeline/file_output.h"
#include "pipeline/frame_carry.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TFlacOut final : public TACSFileOut {
    Q_OBJECT

public:
    explicit TFlacOut(QObject* Owner = nullptr);
    ~TFlacOut() override;

    static constexpr int MinCompression = 0;
    static constexpr int MaxCompression = 8;
    // libFLAC's compression level, 0 (fastest) to 8 (smallest); read when a run starts.
    int CompressionLevel = 5;

    static constexpr int32_t BlockBufferSize = 6 * 8192;

protected:
    void BeginFile() override;
    bool WriteStep(bool StopRequested) override;
    void EndFile() override;

private:
    friend struct FlacCallbacks;
    // Runs an action of the encoder's callbacks on the file; false when it failed, or
    // an earlier one did. The error is kept for the encoder's caller: none crosses libFLAC.
    bool OnFile(const std::function<void(BinaryFile&)>& Action);
    // Raises the file's error, else one naming the encoder's state.
    [[noreturn]] void Fail(const char* What);

    // libFLAC's encoder (its type is an unnamed struct: it cannot be declared here).
    struct EncoderHandle;
    std::unique_ptr<EncoderHandle> Encoder;
    int BytesPerSample = 2;
    int Channels = 2;
    std::exception_ptr FileError;
    FrameCarry Block;
    std::vector<int32_t> Samples; // the whole frames of a step, a sample each
};
