// TMP3Out: the pipeline's MP3 file writer, on LAME linked at build time. It
// pulls 16-bit PCM, encodes it at a constant or variable bit rate and writes the
// stream. The first frame carries the encoder's tag (length, delay and padding),
// so decoders give back the input's length.
#pragma once

#include "pipeline/file_output.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <vector>

struct lame_global_struct;

enum TMP3BitRate {
    br8,
    br16,
    br24,
    br32,
    br40,
    br48,
    br56,
    br64,
    br80,
    br96,
    br112,
    br128,
    br144,
    br160,
    br192,
    br224,
    br256,
    br320
};
int MP3BitRateKbps(TMP3BitRate Rate);

enum TMP3SampleRate { srDefault, sr11kHz, sr22kHz, sr44kHz, sr32kHz, sr41kHz, sr48kHz };
// 0 lets the encoder choose.
int MP3SampleRateHz(TMP3SampleRate Rate);

enum TMP3Quality { ql0, ql1, ql2, ql3, ql4, ql5, ql6, ql7, ql8, ql9 };

// Scoped: LAME's own header uses the same names for the same four modes.
enum class TMP3Mode { STEREO = 0, JOINT_STEREO = 1, DUAL_CHANNEL = 2, MONO = 3 };

class TMP3Out final : public TACSFileOut {
    Q_OBJECT

public:
    explicit TMP3Out(QObject* Owner = nullptr);
    ~TMP3Out() override;

    // Properties are read when a run starts.
    TMP3BitRate BitRate = br128;
    QString Id3TagTitle;
    QString Id3TagArtist;
    QString Id3TagAlbum;
    QString Id3TagYear;
    QString Id3TagTrack;
    QString Id3TagComment;
    QString Id3TagGenre;
    TMP3Quality Quality = ql5;
    TMP3SampleRate SampleRate = srDefault;
    TMP3Mode Mode = TMP3Mode::STEREO;
    bool CRC = false;
    bool Copyright = false;
    bool Original = true;
    bool WriteVBRHeader = false;
    bool EnableVBR = false;
    TMP3Quality VBRQuality = ql5;
    int32_t VBRMinBitrate = 128;
    int32_t VBRMaxBitrate = 192;
    // The file keeps the input's rate, and a constant bit rate stays as set: a run fails
    // rather than let the encoder pick others. SampleRate is then not used.
    bool KeepInputRate = false;

    // Whether a run with these properties takes input at InputRate, asked of the encoder itself.
    bool Takes(int InputRate) const;

    static constexpr int32_t BlockBufferSize = 16384;

protected:
    void BeginFile() override;
    bool WriteStep(bool StopRequested) override;
    void EndFile() override;

private:
    // Sets up Encoder for a run; raises EACSException when the settings cannot be kept.
    void Configure(lame_global_struct* Encoder, int InputRate, int32_t InputFrames) const;
    void WriteTags();

    struct LameClose {
        void operator()(lame_global_struct* Encoder) const;
    };
    std::unique_ptr<lame_global_struct, LameClose> Encoder;
    bool InputStereo = false;
    // The ID3 texts as they were when the run started, for the end of the run.
    std::array<QByteArray, 7> RunTags;
    std::array<uint8_t, BlockBufferSize> Block;
    std::vector<uint8_t> OutputBuffer;
};
