#include "pipeline/vorbis_out.h"

#include "pipeline/ogg_serials.h"
#include "pipeline/pipeline_exception.h"

#include <algorithm>
#include <bit>

static_assert(std::endian::native == std::endian::little, "PCM blocks are read as native 16-bit samples");

TVorbisOut::TVorbisOut(QObject* Owner) : TACSFileOut(Owner) {}

TVorbisOut::~TVorbisOut()
{
    ShutDownWorker();
}

void TVorbisOut::AssignFileMode(TFileOutputMode Value)
{
    FFileMode = Value;
}

VorbisSettings TVorbisOut::RunSettings(int Channels, int SampleRate) const
{
    VorbisSettings settings;
    settings.Channels = Channels;
    settings.SampleRate = SampleRate;
    settings.QualityMode = BitRates.DesiredNominalBitrate() == bbrAutoSelect;
    settings.Quality = Compression;
    if (!settings.QualityMode) {
        settings.NominalBps = VorbisBitRateBps(BitRates.DesiredNominalBitrate());
        settings.MaximumBps = std::max(VorbisBitRateBps(BitRates.DesiredMaximumBitrate()), settings.NominalBps);
        int minimum = VorbisBitRateBps(BitRates.MinimumBitrate());
        settings.MinimumBps = minimum < 0 ? settings.NominalBps : minimum;
    }
    return settings;
}

bool TVorbisOut::Takes(int Channels, int SampleRate) const
{
    try {
        VorbisEncoder(RunSettings(Channels, SampleRate), {}, 0);
        return true;
    } catch (const EACSException&) {
        return false;
    }
}

std::vector<VorbisComment> TVorbisOut::RunComments() const
{
    // A line's name is the text before its first "=", empty when it has none.
    // Its value is the text after the "=" of the first line with "=" and that
    // name, empty when there is no such line.
    std::vector<VorbisComment> comments;
    for (const QString& line : FComments) {
        QString name = line.contains('=') ? line.section('=', 0, 0) : QString();
        auto first = std::find_if(FComments.begin(), FComments.end(), [&](const QString& other) {
            return other.contains('=') && other.section('=', 0, 0) == name;
        });
        QString value = first != FComments.end() ? first->section('=', 1) : QString();
        comments.emplace_back(name.toUtf8(), value.toUtf8());
    }
    return comments;
}

void TVorbisOut::BeginFile()
{
    TACSInput* input = Input();
    int channels = input->ChannelCount();
    if (input->SampleBits() != 16 || channels < 1 || channels > 2)
        throw EACSException("The Ogg Vorbis writer takes 16-bit mono or stereo PCM only");
    InputStereo = channels == 2;
    int32_t serial = Serial;
    if (Appending) {
        serial = UnusedOggSerial(*TargetStream, Serial);
        TargetStream->Seek(TargetStream->Size());
    }
    Encoder.emplace(RunSettings(channels, input->SamplesPerSecond()), RunComments(), serial);
    try {
        Encoder->WriteHeaders(*TargetStream);
    } catch (...) {
        Encoder.reset();
        throw;
    }
    FComments.clear();
}

bool TVorbisOut::WriteStep(bool StopRequested)
{
    if (!OutputEnabled)
        return true;
    if (StopRequested || Encoder->EndOfStream())
        return false;
    int32_t count = ReadFromInput(Block.data(), BlockBufferSize);
    if (count == 0) {
        Encoder->Wrote(0);
    } else if (InputStereo) {
        int frames = count / 4;
        float** buffer = Encoder->Buffer(BlockBufferSize / 4);
        for (int i = 0; i < frames; ++i) {
            buffer[0][i] = Block[2 * i] / 32768.0f;
            buffer[1][i] = Block[2 * i + 1] / 32768.0f;
        }
        Encoder->Wrote(frames);
    } else {
        int samples = count / 2;
        float** buffer = Encoder->Buffer(BlockBufferSize / 2);
        for (int i = 0; i < samples; ++i)
            buffer[0][i] = Block[i] / 32768.0f;
        Encoder->Wrote(samples);
    }
    // The run ends on the step after the one that wrote the last page.
    Encoder->Drain(*TargetStream);
    return true;
}

void TVorbisOut::EndFile()
{
    // A run ended by a stop or an error still gets its last page, so the file is
    // a complete stream holding everything that was read.
    struct Release {
        std::optional<VorbisEncoder>& Encoder;
        ~Release() { Encoder.reset(); }
    } release{Encoder};
    Encoder->Finish(*TargetStream);
}
