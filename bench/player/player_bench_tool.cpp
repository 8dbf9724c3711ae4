// Runs the desktop program offscreen with SDL's disk driver and measures, per MIDI file:
//  - the time from pressing Play to the first non-silent sample handed to the device,
//    in device time (frames written by the disk driver after the press);
//  - the processor time of the whole program while the file plays, in percent of one core;
// and once, the processor time while idle with the window open.
// Usage: player_bench_tool FONT MIDI... (SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE set by the script)
#include "shell/windows/program.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the program's event loop, which sleeps while nothing happens.
void run(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Percent of one core used by the program while the event loop runs for `milliseconds`.
double cpuPercent(int milliseconds)
{
    const double cpu0 = processorSeconds();
    const auto wall0 = Clock::now();
    run(milliseconds);
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    return 100.0 * (processorSeconds() - cpu0) / wall;
}

// The first frame at or after `from` whose sample exceeds a faint level, or -1.
qint64 firstSound(const QString& device, qint64 from)
{
    QFile file(device);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from * 4))
        return -1;
    const QByteArray bytes = file.readAll();
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.constData());
    for (qint64 i = 0; i < bytes.size() / 2; ++i)
        if (std::abs(int(samples[i])) > 64)
            return from + i / 2;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FONT MIDI...\n", argv[0]);
        return 2;
    }
    const QString device = qEnvironmentVariable("SDL_DISKAUDIOFILE");
    if (qEnvironmentVariable("SDL_AUDIODRIVER") != QLatin1String("disk") || device.isEmpty()) {
        std::fprintf(stderr, "set SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    sonbrook::Program program({folder.path(), folder.path()}); // settings stay in the throwaway folder
    if (!program.start())
        return 1;
    sonbrook::TForm1& form = *program.forms.Form1;
    form.show();
    form.loadsf2(QString::fromLocal8Bit(argv[1]));
    run(1000);
    std::printf("idle, window open: %.2f %% of one core\n", cpuPercent(5000));

    std::printf("%-28s %12s %12s\n", "file", "to sound ms", "playing cpu");
    for (int i = 2; i < argc; ++i) {
        form.Viderliste1Click();
        form.addmidistring(QString::fromLocal8Bit(argv[i]));
        const qint64 pressedAt = QFileInfo(device).size() / 4;
        form.JvSpeedButton8->click();
        qint64 sound = -1;
        for (QDeadlineTimer limit(10000); sound < 0 && !limit.hasExpired();) {
            run(20);
            sound = firstSound(device, pressedAt);
        }
        const double playing = cpuPercent(8000);
        form.JvSpeedButton1->click();
        run(300);
        std::printf("%-28s %12.0f %11.1f%%\n", QFileInfo(argv[i]).fileName().toLocal8Bit().constData(),
                    sound < 0 ? -1.0 : double(sound - pressedAt) * 1000.0 / 44100.0, playing);
    }
    return 0;
}
