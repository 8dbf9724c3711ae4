// TWaveIn: the pipeline's WAV file reader. Integer PCM files are delivered
// unchanged in blocks of 16384 bytes; floating-point samples come out as 32-bit
// integers (clipped at full scale), A-law and µ-law as 16-bit. IMA ADPCM,
// Microsoft ADPCM and MPEG Layer-3 data in a WAV file are decoded to 16-bit PCM,
// one block per refill. The kind decides how the opening completes, how the
// block buffer is refilled and how to seek (OpenFile, ReadBlock, SeekToSample).
//
// A file whose codec is not read opens as wtUnsupported and delivers nothing;
// UnreadableReason() says why, naming the codec.
#pragma once

#include "pipeline/adpcm_block_reader.h"
#include "pipeline/file_input.h"
#include "pipeline/mpeg_in_wav.h"
#include "pipeline/wav_header_scan.h"

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TWaveIn final : public TACSFileIn {
    Q_OBJECT

public:
    explicit TWaveIn(QObject* Owner = nullptr);
    ~TWaveIn() override;

    int32_t ReadAudio(void* Buffer, int32_t BufferSize) override;
    bool SeekToSample(int32_t SampleNumber) override;
    uint32_t ChannelMask() override;

    // The kind found by the header scan of the open (or last opened) file.
    TWavType WaveKind() const { return Header.Kind; }
    // Offset of the first data byte in the file.
    int64_t DataOffset() const { return FDataOffset; }
    // Why the open (or last opened) file delivers no audio, for the user; empty
    // when its audio is read.
    std::string UnreadableReason();
    // What the reader had to leave out of the audio of the read cycle (a change
    // of format inside MPEG audio, damage that cost audio), for the user; any thread.
    std::vector<std::string> Warnings() const;

    static constexpr int32_t BlockBufferSize = 16384;

protected:
    void OpenFile() override;
    void CloseFile() override;

private:
    // Fills the block buffer from the file; false when the data has ended.
    bool Refill();
    // Fills the block buffer by kind, at most what is left of TotalBytes; returns the count.
    int32_t ReadBlock();
    void OpenPcm(int64_t FileSize);
    void OpenAdpcm(BinaryFile& File);
    void OpenMpeg(BinaryFile& File);
    // Reads up to Wanted bytes of delivered PCM into the block buffer, converting
    // the samples that are not delivered as they are stored.
    int32_t ReadPcm(int32_t Wanted);

    WavHeader Header;
    int64_t FDataOffset = 0;
    // Bytes of one sample as the file stores it (wtPCM).
    int FileSampleBytes = 0;
    std::array<uint8_t, BlockBufferSize> Block;
    // The stored samples of one block, when they are converted.
    std::vector<uint8_t> Stored;
    // The open file's block decoder (wtDVIADPCM, wtMSADPCM).
    std::optional<AdpcmBlockReader> Adpcm;
    // The open file's MPEG decoder (wtACM).
    std::optional<MpegInWavDecoder> Mpeg;
    mutable std::mutex WarningsMutex;
    std::vector<std::string> FWarnings;
};
