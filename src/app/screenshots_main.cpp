// sonbrook-screenshots [--point-size N] [--karaoke SONG] OUTDIR [FILES...]: opens the desktop
// program's windows with default settings, in French and then English, and saves a PNG of each
// into OUTDIR. FILES are added to the list as a user would add them (those that are not MIDI
// are counted in the status bar). With --karaoke, the karaoke view shows SONG a few seconds in.
// --point-size sets the font of every window, to see whether a larger
// font clips a text; the scale comes from QT_SCALE_FACTOR. scripts/screenshots.sh runs it
// under Xvfb.
#include "convert/windows/conversion_texts.h"
#include "convert/windows/output_folder_window.h"
#include "player/windows/file_list_view.h"
#include "player/windows/karaoke_window.h"
#include "player/windows/player_host_adapter.h"
#include "shell/core/pause.h"
#include "shell/forms/about_box.h"
#include "shell/forms/options_dialog.h"
#include "shell/windows/program.h"

#include "shell/windows/program_icon.h"
#include <QAction>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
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

// The karaoke view with `song` decoded to the middle of a line, as if it were playing there.
bool saveKaraoke(PlayerHostAdapter& host, const QString& song, const QString& path)
{
    const HSTREAM stream =
        BASS_MIDI_StreamCreateFile(FALSE, QFile::encodeName(song).constData(), 0, 0, BASS_STREAM_DECODE, 0);
    if (!stream) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(song));
        return false;
    }
    host.feed.follow(stream);
    std::vector<char> block(size_t(BASS_ChannelSeconds2Bytes(stream, 0.05)));
    for (int i = 0; i < 100 && host.feed.reachedEvent() < 6; ++i) {
        BASS_ChannelGetData(stream, block.data(), DWORD(block.size()));
        QCoreApplication::processEvents();
    }
    host.karaoke->resize(960, 540);
    const bool ok = save(host.karaoke, path);
    host.karaoke->hide();
    BASS_StreamFree(stream);
    host.feed.clear();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    useDesktopIdentity();
    QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("--point-size")) {
        QFont font = QApplication::font();
        font.setPointSize(arguments[1].toInt());
        QApplication::setFont(font);
        arguments = arguments.mid(2);
    }
    QString karaokeSong;
    if (arguments.size() >= 2 && arguments[0] == QLatin1String("--karaoke")) {
        karaokeSong = arguments[1];
        arguments = arguments.mid(2);
    }
    const QString outDir = arguments.isEmpty() ? QStringLiteral("screenshots") : arguments.takeFirst();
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
    f.Form1->addmidifiles(arguments);
    if (f.Form1->ListView1->rowCount() > 0)
        f.Form1->ListView1->selectRow(0);

    bool ok = true;
    for (const Language lang : {Language::French, Language::English}) {
        const bool french = lang == Language::French;
        french ? f.Form1->lang2fr() : f.Form1->lang2en();
        f.Form1->Franais1->setChecked(french);
        f.Form1->English1->setChecked(!french);
        f.Form1->addmidifiles({programFolder.path()}); // a folder: the count of files not added
        const QString prefix = outDir + QStringLiteral("/") + languageCode(lang) + QStringLiteral("-");
        ok &= save(f.Form1, prefix + QStringLiteral("main.png"));
        ok &= save(f.Form2, prefix + QStringLiteral("options-wav.png"));
        f.Form2->Mp3->setChecked(true);
        ok &= save(f.Form2, prefix + QStringLiteral("options-mp3.png"));
        f.Form2->ogg->setChecked(true);
        ok &= save(f.Form2, prefix + QStringLiteral("options-ogg.png"));
        f.Form2->Flac->setChecked(true);
        ok &= save(f.Form2, prefix + QStringLiteral("options-flac.png"));
        // With a loudness target.
        f.Form2->Opus->setChecked(true);
        f.Form2->CheckBox2->setChecked(true);
        f.Form2->ComboBox2->setCurrentIndex(2);
        ok &= save(f.Form2, prefix + QStringLiteral("options-opus.png"));
        f.Form2->CheckBox2->setChecked(false);
        f.Form2->ComboBox2->setCurrentIndex(0);
        f.Form2->Wav->setChecked(true);
        f.Form2->hide();
        ok &= save(f.Form3, prefix + QStringLiteral("about.png"));
        f.Form3->hide();
        ok &= save(f.Form4, prefix + QStringLiteral("output-folder.png"));
        f.Form4->hide();
        // While converting: the commands off, the stop on.
        f.Form1->deboutsav();
        ok &= save(f.Form1, prefix + QStringLiteral("main-converting.png"));
        f.Form1->enboutsav();
        // The end of a batch with a file that could not be used, its details shown.
        ConversionResult failed;
        failed.status = ConversionStatus::CannotOpen;
        const BatchReport report{2, {failureMessage(failed, QStringLiteral("/music/broken.mid"), {}, lang)}, {}, false};
        const auto summary = messageBoxFor(batchSummaryBox(report, QStringLiteral("/music/out"), lang));
        ok &= save(summary.get(), prefix + QStringLiteral("batch-summary.png"));
        ok &= save(f.Form1->OpenDialog1, prefix + QStringLiteral("open-dialog.png"));
        f.Form1->OpenDialog1->hide();
        ok &= save(f.Form1->playerHost->karaoke, prefix + QStringLiteral("karaoke-idle.png"));
        if (!karaokeSong.isEmpty())
            ok &= saveKaraoke(*f.Form1->playerHost, karaokeSong, prefix + QStringLiteral("karaoke.png"));
    }
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
