// sonbrook-screenshots OUTDIR [MIDI files...]: opens the desktop program's four windows with
// default settings, in French and then English, and saves a PNG of each into OUTDIR.
// scripts/screenshots.sh runs it under Xvfb.
#include "convert/output_folder_window.h"
#include "player/file_list_view.h"
#include "shell/about_box.h"
#include "shell/options_dialog.h"
#include "shell/pause.h"
#include "shell/program.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace sonbrook;

namespace {

bool save(QWidget* window, const QString& path)
{
    window->show();
    window->raise();
    const bool stop = false;
    pauseDispatching(300, stop);
    if (window->grab().save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sonbrook"));
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return EXIT_FAILURE;
    }

    // Folders of its own: no settings file, so every window shows its defaults.
    QTemporaryDir programFolder;
    Program program({programFolder.path(), programFolder.path() + QStringLiteral("/settings")});
    if (!program.start())
        return EXIT_FAILURE;
    const Forms& f = program.forms;
    for (int i = 2; i < argc; ++i)
        f.Form1->addmidistring(QString::fromLocal8Bit(argv[i]));
    if (f.Form1->ListView1->rowCount() > 0)
        f.Form1->ListView1->selectRow(0);

    bool ok = true;
    for (const QString& lang : {QStringLiteral("fr"), QStringLiteral("en")}) {
        const bool french = lang == QLatin1String("fr");
        french ? f.Form1->lang2fr() : f.Form1->lang2en();
        f.Form1->Franais1->setChecked(french);
        f.Form1->English1->setChecked(!french);
        const QString prefix = outDir + QStringLiteral("/") + lang + QStringLiteral("-");
        ok &= save(f.Form1, prefix + QStringLiteral("main.png"));
        ok &= save(f.Form2, prefix + QStringLiteral("options-wav.png"));
        f.Form2->Mp3->setChecked(true);
        ok &= save(f.Form2, prefix + QStringLiteral("options-mp3.png"));
        f.Form2->ogg->setChecked(true);
        ok &= save(f.Form2, prefix + QStringLiteral("options-ogg.png"));
        f.Form2->Wav->setChecked(true);
        f.Form2->hide();
        ok &= save(f.Form3, prefix + QStringLiteral("about.png"));
        f.Form3->hide();
        ok &= save(f.Form4, prefix + QStringLiteral("output-folder.png"));
        f.Form4->hide();
    }
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
