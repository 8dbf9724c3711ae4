// TWaveIn: the pipeline's WAV file reader. PCM files are delivered unchanged in
// blocks of 16384 bytes. The header scan also recognises IMA ADPCM, Microsoft
// ADPCM and MPEG Layer-3 files; their decoders plug in where the kind decides
// how the opening completes, how the block buffer is refilled and how to seek
// (OpenFile, Refill, SeekToSample). Until then those kinds deliver no audio.
#pragma once

#include "pipeline/file_input.h"
#include "pipeline/wav_header_scan.h"

#include <array>

class TWaveIn final : public TACSFileIn {
    Q_OBJECT

public:
    explicit TWaveIn(QObject* Owner = nullptr);
    ~TWaveIn() override;

    int32_t ReadAudio(void* Buffer, int32_t BufferSize) override;
    bool SeekToSample(int32_t SampleNumber) override;

    // The kind found by the header scan of the open (or last opened) file.
    TWavType WaveKind() const { return Header.Kind; }
    // Offset of the first data byte in the file.
    uint16_t DataOffset() const { return FDataOffset; }

    static constexpr int32_t BlockBufferSize = 16384;

protected:
    void OpenFile() override;
    void CloseFile() override;

private:
    // Fills the block buffer from the file; false when the data has ended.
    bool Refill();
    int32_t ReadPcmBlock();

    WavHeader Header;
    uint16_t FDataOffset = 0;
    std::array<uint8_t, BlockBufferSize> Block;
};
