// TWaveOut: the pipeline's WAV file writer. It writes 16-byte-"fmt " PCM files,
// new or appended to an existing WAV file of the same format, and completes the
// sizes in the header when the run ends. With WavType wtDVIADPCM it writes IMA
// ADPCM instead, through ImaAdpcmWriter.
//
// A RIFF file holds at most 4 GiB, and its sizes never wrap. When Input cannot
// announce its size (so the audio may pass that), a new PCM file gets a 36-byte
// "JUNK" chunk before "fmt ", which the end of the run turns into the "ds64"
// chunk of an RF64 file if the audio did pass it (as EBU Tech 3306 describes).
// Every other file (announced sizes, appending, IMA ADPCM, or AllowRF64 off)
// stays plain RIFF, and a run that would pass the limit fails before it does.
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
    // Taken only while no run is in progress, and only for a non-zero multiple of 4
    // up to the largest block the reader decodes (4096).
    void SetBlockSize(uint16_t Value);
    void AssignFileMode(TFileOutputMode Value) override;

    // Whether a file may become RF64 (else the run fails at the RIFF limit).
    // Read when a run starts.
    bool AllowRF64 = true;
    // The largest file a plain RIFF header describes: its RIFF size, the file
    // length - 8, fills 32 bits. Tests lower it to reach it with small files.
    uint64_t RiffLimit = 0xFFFFFFFFull + 8;

    static constexpr int32_t StepBufferSize = 16384;

protected:
    void BeginFile() override;
    bool WriteStep(bool StopRequested) override;
    void EndFile() override;

private:
    static bool WritableKind(TWavType Kind);
    void ScanExistingFile();
    void WritePcmHeader();
    // Raises when Bytes more would take the file past what its header can describe.
    void CheckRoom(size_t Bytes);
    void CompleteRF64(int64_t Length);

    bool EndOfInput = false;
    std::array<uint8_t, StepBufferSize> StepBuffer;
    TWavType FWavType = wtPCM;
    uint16_t FBlockSize = 512;
    // The header of the file being appended to.
    WavHeader Existing;
    // The run's file has room for a "ds64" chunk, and where its audio begins.
    bool Reserved = false;
    int64_t AudioStart = 0;
    uint64_t RunRiffLimit = 0;
    ImaAdpcmWriter Ima;
};
