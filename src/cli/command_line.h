// The command line of sonbrook-convert: its options, their checks, and the run they ask for.
#pragma once

#include "batch.h"
#include "job_plan.h"

#include <string>
#include <variant>
#include <vector>

// The exit status of a usage error.
constexpr int kUsageError = 2;

// What a valid command line asks for.
struct Run {
    BatchSettings settings;
    std::vector<BatchJob> jobs;             // of the shard, in list order
    std::vector<std::string> soundfonts;    // stacked, first first; none: the system's
    bool anyMidi = false;                   // a MIDI file is among the inputs, so a SoundFont is needed
    std::vector<std::string> unreadFolders; // folders given that could not be walked
};

// The run `argv` asks for, its list read and its folders walked; or, when there is nothing
// to run, the exit status after CLI11 printed the help, the version or the usage error.
// A stop signal while the list is read ends the process.
std::variant<Run, int> parseCommandLine(int argc, char** argv);
