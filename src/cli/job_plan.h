// Which inputs a run of sonbrook-convert converts and under which names.
//
// Single files (no --tree): each output takes its input's name up to the first dot in the
// output folder, numbered by the input's place among those sharing the name (x.wav, x_1.wav).
// A collection (--tree ROOT): the output is OUT/<input path relative to ROOT> with its last
// extension replaced, a function of the input alone. Two inputs that would take one output
// are a clash, and neither is converted; whether an input clashes is judged from the MIDI
// and WAV files beside it on disk, so every list, order and shard judges it alike (an input
// of another name, song.txt, also clashes with the listed inputs of its output).
// A shard takes the inputs whose output path below OUT hashes to it, so shards of lists
// in any order partition a collection exactly; inputs of a clash fall into one shard.
#pragma once

#include "convert/core/output_placing.h"

#include <optional>
#include <string>
#include <vector>

struct Shard {
    size_t index = 0, count = 1;
};

struct NamingSettings {
    std::string outputFolder;
    std::string extension; // ".wav", ".mp3" or ".ogg"
    std::optional<std::string> treeRoot;
};

struct BatchJob {
    std::string input;
    sonbrook::SeriesName output; // the name it is meant to take
    std::string clashWith;       // another input that would take the same output; then not converted
    bool outputIsInput = false;  // the output would replace the input itself; not converted
};

struct JobPlan {
    std::vector<BatchJob> jobs; // of the shard, in list order
    std::string usageError;     // an input outside ROOT
};

JobPlan planJobs(const std::vector<std::string>& files, const NamingSettings& naming, Shard shard);

// The shard that takes an output whose path below the output folder is `key`.
size_t shardOf(const std::string& key, size_t count);
