/*
 * Tests how the desktop program reads its command line: which action it picks, which text it
 * prints and which files it opens. Every call goes through a helper that adds the program path as
 * the first argument and fixes the working folder, so the expected absolute paths are known in
 * advance.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace sonbrook {
namespace {

using Action = CommandLine::Action;

// Relative paths are resolved against /home/ann/music, taken as the working folder.
CommandLine parse(QStringList arguments)
{
    arguments.prepend("/usr/bin/sonbrook");
    return parseCommandLine(arguments, "/home/ann/music");
}

TEST(CommandLine, FilesAreAddedInOrderAsAbsolutePaths)
{
    // Traces: "b.mid" becomes /home/ann/music/b.mid, "../x/./c.midi" is normalised to
    // /home/ann/x/c.midi, the file URL loses its scheme and its %20 becomes a space, and after
    // "--" the name "-f.mid" is read as a file, not an option.
    const CommandLine line = parse({"b.mid", "/tmp/a.kar", "../x/./c.midi", "file:///srv/d%20e.mid", "--", "-f.mid"});
    EXPECT_EQ(line.action, Action::Run);
    EXPECT_EQ(line.files, QStringList({"/home/ann/music/b.mid", "/tmp/a.kar", "/home/ann/x/c.midi", "/srv/d e.mid",
                                       "/home/ann/music/-f.mid"}));
    EXPECT_TRUE(parse({}).files.isEmpty());
}

TEST(CommandLine, HelpAndVersionAnswerOnTheTerminal)
{
    for (const QString option : {"--help", "-h"}) {
        const CommandLine line = parse({option, "song.mid"});
        EXPECT_EQ(line.action, Action::ShowHelp);
        EXPECT_TRUE(line.text.startsWith("Usage: sonbrook [FILE...]\n"));
        EXPECT_TRUE(line.text.contains("--version"));
    }
    for (const QString option : {"--version", "-v"}) {
        const CommandLine line = parse({option});
        EXPECT_EQ(line.action, Action::ShowVersion);
        EXPECT_EQ(line.text, "sonbrook " SONBROOK_VERSION "\n");
    }
}

TEST(CommandLine, AnUnknownOptionFailsWithAHint)
{
    const CommandLine line = parse({"--frobnicate", "a.mid"});
    EXPECT_EQ(line.action, Action::Fail);
    EXPECT_TRUE(line.text.contains("frobnicate"));
    EXPECT_TRUE(line.text.contains("Usage: sonbrook [FILE...]\n"));
    EXPECT_TRUE(line.text.endsWith("Try 'sonbrook --help'.\n"));
}

// The toolkit's options are its own, in any of the forms it takes; the rest are checked.
TEST(CommandLine, TheToolkitsOwnOptionsAreNotWrongOptions)
{
    // "-platform offscreen" and "--name x" each consume their value, "--style=Fusion" carries its
    // own, and "-reverse" takes none, so only a.mid is left as a file.
    const CommandLine line = parse({"-platform", "offscreen", "--style=Fusion", "-reverse", "a.mid", "--name", "x"});
    EXPECT_EQ(line.action, Action::Run);
    EXPECT_EQ(line.files, QStringList{"/home/ann/music/a.mid"});
    // A known toolkit option does not excuse an unknown one next to it.
    EXPECT_EQ(parse({"-platform", "xcb", "--bogus"}).action, Action::Fail);
    // After "--", even a toolkit option's name is read as a file.
    EXPECT_EQ(parse({"--", "-platform"}).files, QStringList{"/home/ann/music/-platform"});
}

} // namespace
} // namespace sonbrook
