// Fuzz target of TWaveIn over a whole file: the queries, opening, and reading
// every byte it delivers, from the start and from a sample within the file, and
// once more through the format converter, which mixes more than two channels
// down. Any bytes must give audio or a clean error, within the sizes announced.
#include "pipeline/format_converter.h"
#include "pipeline/pipeline_exception.h"
#include "pipeline/wave_in.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

const QString& FuzzFile()
{
    static const QString path = QDir::tempPath() + QStringLiteral("/sonbrook_wave_in_fuzz_%1.wav").arg(getpid());
    return path;
}

void ReadWhole(TWaveIn& In, int32_t StartSample)
{
    In.SetStartSample(StartSample);
    In.DurationSeconds();
    In.SampleCount();
    In.BeginReading();
    std::vector<uint8_t> buffer(20000);
    int64_t delivered = 0;
    while (int32_t n = In.ReadAudio(buffer.data(), int32_t(buffer.size()))) {
        if (n < 0 || n > TWaveIn::BlockBufferSize)
            std::abort();
        delivered += n;
    }
    // ADPCM delivers exactly what it announced; MPEG audio at most that (damage
    // or a change of format may end it early, with a warning).
    if (delivered != In.BytesDelivered())
        std::abort();
    bool adpcm = In.WaveKind() == wtDVIADPCM || In.WaveKind() == wtMSADPCM;
    if (adpcm ? delivered != In.TotalBytes() : In.WaveKind() == wtACM && delivered > In.TotalBytes())
        std::abort();
    if (In.WaveKind() == wtACM && delivered < In.TotalBytes() && In.Warnings().empty())
        std::abort();
    In.EndReading();
}

// 16-bit mono or stereo, never more than the converter announced.
void Convert(TWaveIn& In, int Channels)
{
    TFormatConverter converter;
    converter.DownmixChannels = Channels;
    converter.AssignInput(&In);
    converter.BeginReading();
    if (converter.ChannelCount() < 1 || converter.ChannelCount() > 2)
        std::abort();
    std::vector<uint8_t> buffer(20000);
    int64_t delivered = 0;
    while (int32_t n = converter.ReadAudio(buffer.data(), int32_t(buffer.size())))
        delivered += n;
    if (converter.TotalBytes() >= 0 && delivered > converter.TotalBytes())
        std::abort();
    converter.EndReading();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    std::FILE* f = std::fopen(FuzzFile().toLocal8Bit().constData(), "wb");
    if (!f)
        return 0;
    std::fwrite(Data, 1, Size, f);
    std::fclose(f);
    for (int32_t start : {0, int32_t(Size % 3000)}) {
        TWaveIn in;
        in.SetFileName(FuzzFile());
        try {
            ReadWhole(in, start);
            Convert(in, start == 0 ? 2 : 1);
        } catch (const EACSException&) {
            in.AbandonReading();
        } catch (const std::system_error&) {
            in.AbandonReading();
        }
    }
    return 0;
}
