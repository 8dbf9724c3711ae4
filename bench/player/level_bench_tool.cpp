// Runs the saturation test and the automatic level of the desktop program on real files and
// prints, per file, the maximum level and the synthesiser volume before and after the
// automatic level (target 99 %), so the effect of the readings taken before the limiter shows.
// Usage: level_bench_tool FONT MIDI...
#include "shell/windows/program.h"

#include <QApplication>
#include <QFileInfo>
#include <QSlider>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FONT MIDI...\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    sonbrook::Program program({folder.path(), folder.path()}); // settings stay in the throwaway folder
    if (!program.start())
        return 1;
    sonbrook::TForm1& form = *program.forms.Form1;
    form.loadsf2(QString::fromLocal8Bit(argv[1]));
    const int defaultVolume = form.RxSlider1->value();

    std::printf("%-20s %14s %14s %14s\n", "file", "level before", "synth volume", "level after");
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        form.RxSlider1->setValue(defaultVolume);
        const QStringList before = form.midigetmaxlevel(path);
        form.midisetthelevel(path, QStringLiteral("99"));
        const int volume = form.RxSlider1->value();
        const QStringList after = form.midigetmaxlevel(path);
        std::printf("%-20s %6s%%/%3s%% %7d->%-6d %6s%%/%3s%%\n", QFileInfo(path).fileName().toLocal8Bit().constData(),
                    qPrintable(before.value(0)), qPrintable(before.value(1)), defaultVolume, volume,
                    qPrintable(after.value(0)), qPrintable(after.value(1)));
    }
    return 0;
}
