// TVorbisOut: the pipeline's Ogg Vorbis file writer, on libvorbis, libvorbisenc
// and libogg linked at build time. Quality mode when the nominal bit rate is
// bbrAutoSelect, managed bit rates otherwise; new files or a new stream appended
// to an existing file.
#pragma once

#include "pipeline/file_output.h"
#include "pipeline/vorbis_bitrate.h"
#include "pipeline/vorbis_encoder.h"

#include <QStringList>

#include <array>
#include <optional>

class TVorbisOut final : public TACSFileOut {
    Q_OBJECT

public:
    explicit TVorbisOut(QObject* Owner = nullptr);
    ~TVorbisOut() override;

    // Quality of the quality mode, as libvorbisenc takes it (-0.1 to 1.0).
    float Compression = 0.2f;
    // Serial number of the Ogg logical stream; a stream appended to a file that
    // already uses it takes the next free number.
    int32_t Serial = 0;

    // "name=value" lines, one comment each. A run takes them and empties the list,
    // so each run that should carry comments is given them again.
    QStringList Comments() const { return FComments; }
    void SetComments(const QStringList& Value) { FComments = Value; }

    TVorbisBitRate DesiredNominalBitrate() const { return BitRates.DesiredNominalBitrate(); }
    void SetDesiredNominalBitrate(TVorbisBitRate Value) { BitRates.SetDesiredNominalBitrate(Value); }
    TVorbisBitRate DesiredMaximumBitrate() const { return BitRates.DesiredMaximumBitrate(); }
    void SetDesiredMaximumBitrate(TVorbisBitRate Value) { BitRates.SetDesiredMaximumBitrate(Value); }
    TVorbisBitRate MinimumBitrate() const { return BitRates.MinimumBitrate(); }
    void SetMinimumBitrate(TVorbisBitRate Value) { BitRates.SetMinimumBitrate(Value); }

    void AssignFileMode(TFileOutputMode Value) override;

    // Whether a run with these properties takes input of Channels at SampleRate, asked of
    // the encoder itself.
    bool Takes(int Channels, int SampleRate) const;

    static constexpr int32_t BlockBufferSize = 65536;

protected:
    void BeginFile() override;
    bool WriteStep(bool StopRequested) override;
    void EndFile() override;

private:
    VorbisSettings RunSettings(int Channels, int SampleRate) const;
    std::vector<VorbisComment> RunComments() const;

    QStringList FComments;
    TVorbisBitRates BitRates;
    bool InputStereo = false;
    std::array<int16_t, BlockBufferSize / 2> Block;
    std::optional<VorbisEncoder> Encoder;
};
