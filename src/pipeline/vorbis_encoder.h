// One Ogg Vorbis stream being encoded: the libvorbis analysis and bit-rate states
// and the libogg stream state, set up together and cleared together. Their headers
// stay in the .cpp file.
#pragma once

#include <QByteArray>

#include <memory>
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
    float** Buffer(int Frames);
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
    struct State; // the libvorbis and libogg states
    std::unique_ptr<State> S;
    bool InputEnded = false;
    bool PageEos = false;
};
