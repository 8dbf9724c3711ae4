#include "app/command_line.h"

#include "shell/program_version.h"

#include <QCommandLineParser>
#include <QDir>
#include <QUrl>

namespace sonbrook {

CommandLine parseCommandLine(const QStringList& arguments, const QString& workingFolder)
{
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    parser.addOption(help);
    parser.addOption(version);

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::Fail;
        result.text = QStringLiteral("sonbrook: %1\nTry 'sonbrook --help'.\n").arg(parser.errorText());
    } else if (parser.isSet(help)) {
        result.action = CommandLine::Action::ShowHelp;
        result.text =
            QStringLiteral("Usage: sonbrook [FILE...]\n"
                           "Converts MIDI files (.mid, .midi, .rmi, .kar) to WAV, MP3 or Ogg Vorbis, and plays them.\n"
                           "The files are added to the list; when Sonbrook is already running, they go to its window.\n"
                           "\n"
                           "Options:\n"
                           "  -h, --help     show this help and exit\n"
                           "  -v, --version  show the version and exit\n"
                           "\n"
                           "Settings: $XDG_CONFIG_HOME/sonbrook/start.ini (else ~/.config/sonbrook/start.ini).\n"
                           "Files are converted on the command line by sonbrook-convert.\n"
                           "\n"
                           "Exit status:\n"
                           "  0    the window was closed, or the files went to the window already open\n"
                           "  1    the program could not start\n"
                           "  2    a wrong option\n");
    } else if (parser.isSet(version)) {
        result.action = CommandLine::Action::ShowVersion;
        result.text = QStringLiteral("sonbrook %1\n").arg(programVersion());
    }
    const QDir base(workingFolder);
    for (const QString& name : parser.positionalArguments()) {
        // File managers may pass file: addresses.
        const QUrl url(name);
        const QString path = url.isLocalFile() ? url.toLocalFile() : name;
        result.files.append(QDir::cleanPath(base.absoluteFilePath(path)));
    }
    return result;
}

} // namespace sonbrook
