// "Normaliser" on a long song, in the desktop program offscreen on SDL's disk driver:
//  - the peak measure on one thread (what Play waited for before it moved off the window's thread);
//  - the time from pressing Play to the first non-silent sample handed to the device;
//  - the longest stall of the window's thread meanwhile (the largest gap between ticks of a 10 ms timer).
// Usage: normalise_bench_tool FONT MIDI... (the longest of the files is played; SDL_AUDIODRIVER=disk
// and SDL_DISKAUDIOFILE set by the script)
#include "engine/render.h"
#include "shell/windows/program.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "shell/forms/options_dialog.h"

#include <cstdio>

namespace {

void run(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool soundAfter(const QString& device, qint64 fromFrame)
{
    QFile file(device);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(fromFrame * 4))
        return false;
    const QByteArray bytes = file.readAll();
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.constData());
    for (qint64 i = 0; i < bytes.size() / 2; ++i)
        if (std::abs(int(samples[i])) > 64)
            return true;
    return false;
}

double lengthOf(const QString& path)
{
    const HSTREAM s =
        BASS_MIDI_StreamCreateFile(FALSE, QFile::encodeName(path).constData(), 0, 0, BASS_STREAM_DECODE, 0);
    const double seconds = BASS_ChannelBytes2Seconds(s, BASS_ChannelGetLength(s, BASS_POS_BYTE));
    BASS_StreamFree(s);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FONT MIDI...\n", argv[0]);
        return 2;
    }
    const QString device = qEnvironmentVariable("SDL_DISKAUDIOFILE");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    sonbrook::Program program({folder.path(), folder.path()});
    if (!program.start())
        return 1;
    sonbrook::TForm1& form = *program.forms.Form1;
    form.show();
    form.loadsf2(QString::fromLocal8Bit(argv[1]));
    QString song;
    double longest = -1;
    for (int i = 2; i < argc; ++i)
        if (const double length = lengthOf(QString::fromLocal8Bit(argv[i])); length > longest) {
            longest = length;
            song = QString::fromLocal8Bit(argv[i]);
        }
    std::printf("song: %s, %.0f s\n", QFileInfo(song).fileName().toLocal8Bit().constData(), longest);

    QElapsedTimer clock;
    clock.start();
    const int32_t peak = sonbrook::measurePeak(QFile::encodeName(song).toStdString(), 1);
    const double oneThread = double(clock.elapsed()) / 1000;
    std::printf("peak measure on one thread: %.2f s (peak %d)\n", oneThread, peak);

    form.addmidistring(song);
    program.forms.Form2->CheckBox2->setChecked(true); // "Normaliser"
    run(500);
    qint64 longestStall = 0, lastTick = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });
    const qint64 pressedAt = QFileInfo(device).size() / 4;
    clock.restart();
    ticker.start(10);
    form.JvSpeedButton8->click();
    bool heard = false;
    for (QDeadlineTimer limit(600000); !heard && !limit.hasExpired();) {
        run(20);
        heard = soundAfter(device, pressedAt);
    }
    const double toSound = double(clock.elapsed()) / 1000;
    ticker.stop();
    std::printf("Play to first sound with Normaliser: %.2f s (%.2f of the one-thread measure)\n", toSound,
                toSound / oneThread);
    std::printf("longest stall of the window's thread: %lld ms (timer of 10 ms)\n", longestStall);
    form.JvSpeedButton1->click();
    run(300);
    return heard ? 0 : 1;
}
