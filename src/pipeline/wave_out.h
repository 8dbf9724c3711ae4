// TWaveOut: the pipeline's WAV file writer. It writes 16-byte-"fmt " PCM files,
// new or appended to an existing WAV file of the same format, and completes the
// sizes in the header when the run ends. With WavType wtDVIADPCM it writes IMA
// ADPCM instead, through ImaAdpcmWriter.
#pragma once

#include "pipeline/file_output.h"
#include "pipeline/ima_adpcm_writer.h"
#include "pipeline/wav_header_scan.h"

#include <array>

class TWaveOut final : public TACSFileOut {
    Q_OBJECT

public:
    explicit TWaveOut(QObject* Owner = nullptr);
    ~TWaveOut() override;

    TWavType WavType() const { return FWavType; }
    // Taken only while no run is in progress, and only for a kind this writer writes.
    void SetWavType(TWavType Value);
    uint16_t BlockSize() const { return FBlockSize; }
    // Taken only while no run is in progress, and only for a non-zero multiple of 4.
    void SetBlockSize(uint16_t Value);
    void AssignFileMode(TFileOutputMode Value) override;

    static constexpr int32_t StepBufferSize = 16384;

protected:
    void BeginFile() override;
    bool WriteStep(bool StopRequested) override;
    void EndFile() override;

private:
    static bool WritableKind(TWavType Kind);
    void ScanExistingFile();
    void WritePcmHeader();

    bool EndOfInput = false;
    std::array<uint8_t, StepBufferSize> StepBuffer;
    TWavType FWavType = wtPCM;
    uint16_t FBlockSize = 512;
    // The header of the file being appended to.
    WavHeader Existing;
    ImaAdpcmWriter Ima;
};
