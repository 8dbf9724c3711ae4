// One Ogg Vorbis stream being encoded: the libvorbis analysis and bit-rate states
// and the libogg stream state, set up together and cleared together.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <QByteArray>

#include <utility>
#include <vector>

class BinaryFile;

struct VorbisSettings {
    int Channels = 2;
    int SampleRate = 44100;
    // Quality mode when true, managed bit rates otherwise.
    bool QualityMode = true;
    float Quality = 0.2f;
    int MaximumBps = -1;
    int NominalBps = -1;
    int MinimumBps = -1;
};

using VorbisComment = std::pair<QByteArray, QByteArray>; // tag, contents

class VorbisEncoder {
public:
    // Raises EACSException when managed rates contradict each other (a minimum
    // above the nominal or maximum, a nominal above the maximum) or libvorbisenc
    // refuses the settings.
    VorbisEncoder(const VorbisSettings& Settings, const std::vector<VorbisComment>& Comments, int Serial);
    ~VorbisEncoder();
    VorbisEncoder(const VorbisEncoder&) = delete;
    VorbisEncoder& operator=(const VorbisEncoder&) = delete;

    // Writes the three header packets on pages of their own.
    void WriteHeaders(BinaryFile& File);
    // Room for Frames frames of float samples, one array per channel.
    float** Buffer(int Frames) { return vorbis_analysis_buffer(&Dsp, Frames); }
    // Frames written into the buffer; 0 tells the encoder that the input has ended.
    void Wrote(int Frames);
    // Encodes what the encoder can and writes the pages it releases.
    void Drain(BinaryFile& File);
    // Signals the end of the input if that has not happened and writes the rest,
    // so the file ends with its last page.
    void Finish(BinaryFile& File);
    // The page marked as the last one has been written.
    bool EndOfStream() const { return PageEos; }

private:
    static void WritePage(BinaryFile& File, const ogg_page& Page);

    vorbis_info Info;
    vorbis_comment Comment;
    vorbis_dsp_state Dsp;
    vorbis_block Block;
    ogg_stream_state Stream;
    bool DspReady = false;
    bool BlockReady = false;
    bool StreamReady = false;
    bool InputEnded = false;
    bool PageEos = false;
};
