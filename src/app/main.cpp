// sonbrook, the desktop program: converts MIDI files to WAV, MP3 or Ogg Vorbis and plays them.
#include "app/command_line.h"
#include "app/single_instance.h"
#include "shell/core/settings_file.h"
#include "shell/windows/program.h"

#include "shell/windows/program_icon.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace {

QStringList rawArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Help, version and wrong options answer on the terminal; nothing else to do then.
bool answeredOnTheTerminal(const sonbrook::CommandLine& line)
{
    using Action = sonbrook::CommandLine::Action;
    if (line.action == Action::Run)
        return false;
    std::fputs(qPrintable(line.text), line.action == Action::Fail ? stderr : stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Help, version and wrong options need no display: answered before the toolkit starts.
    const sonbrook::CommandLine early = sonbrook::parseCommandLine(rawArguments(argc, argv), QDir::currentPath());
    if (answeredOnTheTerminal(early))
        return early.action == sonbrook::CommandLine::Action::Fail ? 2 : EXIT_SUCCESS;

    QApplication app(argc, argv);
    sonbrook::useDesktopIdentity();
    // The toolkit has taken its own options (-platform ...) out of the arguments by now.
    const sonbrook::CommandLine line = sonbrook::parseCommandLine(QApplication::arguments(), QDir::currentPath());
    if (answeredOnTheTerminal(line))
        return line.action == sonbrook::CommandLine::Action::Fail ? 2 : EXIT_SUCCESS;

    // A window is already open: it takes the files, and this launch ends.
    const QString socketPath = sonbrook::instanceSocketPath();
    if (sonbrook::handToRunningInstance(socketPath, line.files))
        return EXIT_SUCCESS;

    // The default SoundFont and the default "start.ini" live beside the executable.
    sonbrook::Program program({QCoreApplication::applicationDirPath(), sonbrook::userSettingsFolder()});
    if (!program.start())
        return EXIT_FAILURE;
    sonbrook::TForm1* window = program.forms.Form1;
    window->show();
    auto addFiles = [window](const QStringList& files) { window->runGuarded([&] { window->addmidifiles(files); }); };
    addFiles(line.files);

    sonbrook::InstanceServer launches;
    QObject::connect(&launches, &sonbrook::InstanceServer::filesReceived, window,
                     [window, addFiles](const QStringList& files) {
                         window->showNormal();
                         window->raise();
                         window->activateWindow();
                         addFiles(files);
                     });
    launches.listen(socketPath);
    return app.exec();
}
