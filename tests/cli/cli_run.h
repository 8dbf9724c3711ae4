// Runs sonbrook-convert as a user would, and reads what it left.
#pragma once

#include "midi_builder.h"
#include "wait_until.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sonbrook::test {

// Result of one converter run. status is the exit code, or -1 when the process did not exit
// normally.
struct Outcome {
    int status;
    std::string out; // standard output: the paths written
    std::string err; // standard error: errors, skips and the summary
    std::string all() const { return out + err; }
};

inline std::string readText(const std::string& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Standard output is read through the pipe, while standard error goes to a file in a temporary
// folder that is read after pclose. A non-empty input is fed to the command's standard input
// through printf.
inline Outcome convert(const std::string& args, const std::string& input = {})
{
    TempDir streams;
    const std::string errFile = streams.file("err");
    std::string command = std::string(SONBROOK_CONVERT) + " " + args + " 2>" + errFile;
    if (!input.empty())
        command = "printf '%s' '" + input + "' | " + command;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe))
        out.append(buf.data(), n);
    const int status = pclose(pipe);
    // pclose returns the wait status; WIFEXITED tells a normal exit from a death by signal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, readText(errFile)};
}

// Writes a short song: one track at 480 ticks per beat with two notes of one beat each, the second
// starting one beat after the first. Any missing parent folders of name are created first.
inline std::string song(const TempDir& dir, const std::string& name)
{
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    MidiBuilder b(1, 480);
    b.track().note(0, 60, 100, 480).at(480).note(0, 67, 100, 480);
    return b.save(dir.file(name));
}

// Only regular files count, so subfolders do not, as they do in filesOf.
inline size_t regularFilesIn(const std::string& folder)
{
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        n += e.is_regular_file();
    return n;
}

inline std::set<std::string> filesOf(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// The process that has a file open in `folder` (an unnamed output shows there as
// "#inode (deleted)"), 0 when none has. Waits up to ten seconds for one.
inline pid_t waitForWriterInto(const std::string& folder)
{
    namespace fs = std::filesystem;
    const std::string prefix = fs::canonical(folder).string() + "/";
    pid_t writer = 0;
    waitUntil([&] {
        std::error_code error;
        for (const auto& process : fs::directory_iterator("/proc", error)) {
            const std::string name = process.path().filename().string();
            // Entries such as /proc/self or /proc/cpuinfo are not process IDs.
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            for (const auto& fd : fs::directory_iterator(process.path() / "fd", error)) {
                const std::string target = fs::read_symlink(fd.path(), error).string();
                if (target.compare(0, prefix.size(), prefix) == 0) {
                    writer = pid_t(std::stol(name));
                    return true;
                }
            }
        }
        return false;
    });
    return writer;
}

// Starts sonbrook-convert with `args` (split at spaces), standard output and error to /dev/null.
inline pid_t startConvert(const std::string& args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c",
              ("exec " + std::string(SONBROOK_CONVERT) + " " + args + " >/dev/null 2>&1").c_str(), nullptr);
        _exit(127);
    }
    return pid;
}

} // namespace sonbrook::test
