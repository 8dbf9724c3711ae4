// The desktop program's command line: `sonbrook [FILE...]`, `--help`, `--version`.
#pragma once

#include <QString>
#include <QStringList>

namespace sonbrook {

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Fail };
    Action action = Action::Run;
    QStringList files; // absolute paths, in the order given
    QString text;      // what to print for help, version or a failure
};

// `arguments` starts with the program name; the toolkit's own options (-platform NAME, -style
// NAME...) are passed over. Relative file names are taken from `workingFolder`,
// so a running window that is handed them finds the same files.
CommandLine parseCommandLine(const QStringList& arguments, const QString& workingFolder);

} // namespace sonbrook
