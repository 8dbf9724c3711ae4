// Runs one pipeline job for bench/pipeline_bench.sh, the way the program runs
// it: a WAV reader feeding a writer on its worker thread, events on the main
// thread's event loop.
//
//   pipeline_bench_tool mp3 IN.wav OUT.mp3 KBPS QUALITY
//   pipeline_bench_tool ogg-quality IN.wav OUT.ogg QUALITY          (0.0 to 1.0)
//   pipeline_bench_tool ogg-managed IN.wav OUT.ogg NOMINAL MIN MAX  (kbit/s)
//   pipeline_bench_tool mono IN.wav OUT.wav
//   pipeline_bench_tool pcm IN.wav OUT.wav          (any WAV the reader takes, to PCM)
//   pipeline_bench_tool ima IN.wav OUT.wav BLOCKSIZE (PCM to IMA ADPCM)
//   pipeline_bench_tool flac IN.wav OUT.flac LEVEL  (0 to 8)
//   pipeline_bench_tool opus IN.wav OUT.opus KBPS
#include "pipeline/flac_out.h"
#include "pipeline/mp3_out.h"
#include "pipeline/ms_converter.h"
#include "pipeline/opus_out.h"
#include "pipeline/vorbis_out.h"
#include "pipeline/wave_in.h"
#include "pipeline/wave_out.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

[[noreturn]] void Usage()
{
    std::fprintf(stderr,
                 "usage: pipeline_bench_tool mp3|ogg-quality|ogg-managed|mono|pcm|ima|flac|opus IN OUT [settings]\n");
    std::exit(2);
}

template <typename Enum>
Enum RateOfKbps(int Kbps, int Count, int (*Bps)(Enum), int Scale)
{
    for (int i = 0; i < Count; ++i)
        if (Bps(Enum(i)) == Kbps * Scale)
            return Enum(i);
    std::fprintf(stderr, "no bit rate of %d kbit/s\n", Kbps);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        Usage();
    const std::string job = argv[1];
    auto arg = [&](int i) {
        if (i >= argc)
            Usage();
        return argv[i];
    };

    TWaveIn in;
    in.SetFileName(QString::fromLocal8Bit(argv[2]));
    TMSConverter converter;
    std::unique_ptr<TACSFileOut> out;
    if (job == "mp3") {
        auto mp3 = std::make_unique<TMP3Out>();
        mp3->BitRate = RateOfKbps<TMP3BitRate>(std::atoi(arg(4)), br320 + 1, MP3BitRateKbps, 1);
        mp3->Quality = TMP3Quality(std::atoi(arg(5)));
        mp3->AssignInput(&in);
        out = std::move(mp3);
    } else if (job == "ogg-quality" || job == "ogg-managed") {
        auto ogg = std::make_unique<TVorbisOut>();
        if (job == "ogg-quality") {
            ogg->Compression = std::strtof(arg(4), nullptr);
        } else {
            ogg->SetDesiredNominalBitrate(
                RateOfKbps<TVorbisBitRate>(std::atoi(arg(4)), bbr499 + 1, VorbisBitRateBps, 1000));
            ogg->SetDesiredMaximumBitrate(
                RateOfKbps<TVorbisBitRate>(std::atoi(arg(6)), bbr499 + 1, VorbisBitRateBps, 1000));
            ogg->SetMinimumBitrate(RateOfKbps<TVorbisBitRate>(std::atoi(arg(5)), bbr499 + 1, VorbisBitRateBps, 1000));
        }
        ogg->AssignInput(&in);
        out = std::move(ogg);
    } else if (job == "mono") {
        converter.AssignInput(&in);
        out = std::make_unique<TWaveOut>();
        out->AssignInput(&converter);
    } else if (job == "pcm" || job == "ima") {
        auto wav = std::make_unique<TWaveOut>();
        if (job == "ima") {
            wav->SetWavType(wtDVIADPCM);
            wav->SetBlockSize(uint16_t(std::atoi(arg(4))));
        }
        wav->AssignInput(&in);
        out = std::move(wav);
    } else if (job == "flac") {
        auto flac = std::make_unique<TFlacOut>();
        flac->CompressionLevel = std::atoi(arg(4));
        flac->AssignInput(&in);
        out = std::move(flac);
    } else if (job == "opus") {
        auto opus = std::make_unique<TOpusOut>();
        opus->BitRateKbps = std::atoi(arg(4));
        opus->AssignInput(&in);
        out = std::move(opus);
    } else {
        Usage();
    }

    int status = 0;
    out->SetFileName(QString::fromLocal8Bit(argv[3]));
    out->SetOnDone([](QObject*) { QCoreApplication::quit(); });
    out->SetOnThreadException([&](QObject*, const std::exception& e) {
        std::fprintf(stderr, "pipeline_bench_tool: %s\n", e.what());
        status = 1;
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    out->Start();
    app.exec();
    return status;
}
