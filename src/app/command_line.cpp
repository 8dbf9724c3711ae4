/*
 * Turns the desktop program's arguments into a CommandLine. The toolkit's own options are removed
 * first, so QCommandLineParser only has to know -h/--help and -v/--version. Every remaining
 * positional argument becomes an absolute, cleaned path resolved against the working folder. A
 * parse error, help or version sets the action and the text to print, but the files are still
 * collected in every case.
 */
#include "app/command_line.h"

#include "shell/core/program_version.h"

#include <QCommandLineParser>
#include <QDir>
#include <QUrl>

namespace sonbrook {

namespace {

// The toolkit's own options (Qt's QGuiApplication and QApplication), taken before the toolkit
// starts so that they are not wrong options; those of the second list take a value.
QStringList withoutToolkitOptions(const QStringList& arguments)
{
    // Options in this list are dropped alone; those in the next list also drop the following
    // argument, unless written as name=value.
    static const QStringList flags = {"reverse", "nograb", "dograb", "widgetcount", "cmap", "sync"};
    static const QStringList valued = {"platform",        "platformpluginpath", "platformtheme", "plugin",
                                       "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
                                       "display",         "geometry",           "name",          "title",
                                       "style",           "stylesheet",         "visual",        "ncols",
                                       "qmljsdebugger"};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // The "--" itself is kept with all that follows, so the parser still treats what comes
        // after it as positional names.
        if (argument == QLatin1String("--")) {
            kept += arguments.mid(i);
            break;
        }
        // Both dash forms match: "--style=fusion" and "-style=fusion" both give "style", with
        // withValue true. A plain file name gives an empty name, which neither list holds.
        QString name = argument.startsWith(QLatin1String("--")) ? argument.mid(2)
                       : argument.startsWith(u'-')              ? argument.mid(1)
                                                                : QString();
        const bool withValue = name.contains(u'=');
        name = name.section(u'=', 0, 0);
        // Index 0 is the program name and is never dropped, even if it matches an option name.
        if (i > 0 && flags.contains(name))
            continue;
        if (i > 0 && valued.contains(name)) {
            // "-platform offscreen a.mid" drops the first two and keeps a.mid; a valued option
            // given last just ends the loop.
            if (!withValue)
                ++i; // its value
            continue;
        }
        kept.append(argument);
    }
    return kept;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments, const QString& workingFolder)
{
    QCommandLineParser parser;
    // The descriptions are empty because the help text printed is result.text, not the parser's
    // own.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    parser.addOption(help);
    parser.addOption(version);

    CommandLine result;
    if (!parser.parse(withoutToolkitOptions(arguments))) {
        result.action = CommandLine::Action::Fail;
        result.text =
            QStringLiteral("sonbrook: %1\nUsage: sonbrook [FILE...]\nTry 'sonbrook --help'.\n").arg(parser.errorText());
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
    // With working folder /home/u, "../x/./a.mid" becomes /home/x/a.mid.
    const QDir base(workingFolder);
    for (const QString& name : parser.positionalArguments()) {
        // File managers may pass file: addresses.
        const QUrl url(name);
        // Only a file: URL is converted; a plain name like "a.mid" has no scheme and is used as it
        // stands.
        const QString path = url.isLocalFile() ? url.toLocalFile() : name;
        result.files.append(QDir::cleanPath(base.absoluteFilePath(path)));
    }
    return result;
}

} // namespace sonbrook
