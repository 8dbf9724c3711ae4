// TWaveIn: the pipeline's WAV file reader. PCM files are delivered unchanged in
// blocks of 16384 bytes. IMA ADPCM, Microsoft ADPCM and MPEG Layer-3 data in a
// WAV file are decoded to 16-bit PCM, one block per refill. The kind decides how
// the opening completes, how the block buffer is refilled and how to seek
// (OpenFile, ReadBlock, SeekToSample).
#pragma once

#include "pipeline/adpcm_block_reader.h"
#include "pipeline/file_input.h"
#include "pipeline/mpeg_in_wav.h"
#include "pipeline/wav_header_scan.h"

#include <array>
#include <optional>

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
    // Fills the block buffer by kind, at most what is left of TotalBytes; returns the count.
    int32_t ReadBlock();
    void OpenAdpcm(BinaryFile& File);
    void OpenMpeg(BinaryFile& File);

    WavHeader Header;
    uint16_t FDataOffset = 0;
    std::array<uint8_t, BlockBufferSize> Block;
    // The open file's block decoder (wtDVIADPCM, wtMSADPCM).
    std::optional<AdpcmBlockReader> Adpcm;
    // The open file's MPEG decoder (wtACM).
    std::optional<MpegInWavDecoder> Mpeg;
};
