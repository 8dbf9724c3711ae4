// sonbrook, the desktop program: converts MIDI files to WAV, MP3 or Ogg Vorbis and plays them.
#include "shell/program.h"
#include "shell/settings_file.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sonbrook"));

    // The default SoundFont and the default "start.ini" live beside the executable.
    sonbrook::Program program({QCoreApplication::applicationDirPath(), sonbrook::userSettingsFolder()});
    if (!program.start())
        return EXIT_FAILURE;
    program.forms.Form1->show();
    return app.exec();
}
