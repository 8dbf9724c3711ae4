// Runs the conversions of sonbrook-convert on several threads at once.
#pragma once

#include "convert/core/conversion_options.h"
#include "job_plan.h"

#include <string>
#include <vector>

// What happens to an output whose name a file has already.
enum class Overwrite {
    Default, // single files: the next free numbered name; a collection: the input fails
    Always,  // -y: the file is replaced
    Never,   // -n: the input fails
};

struct BatchSettings {
    sonbrook::ConversionOptions options;
    int jobs = 1;
    Overwrite overwrite = Overwrite::Default;
    bool skipExisting = false;
    bool tree = false;
    bool quiet = false;
    double timeout = 0; // seconds one file may take; 0: no limit
    std::string reportPath;
    std::string shard = "0/1";
};

// Returns the exit status: 0, or 1 when an input failed or clashed, or the report could
// not be written. A stop signal ends the files in progress, which leave nothing, and no
// other file starts.
int runBatch(const std::vector<BatchJob>& jobs, const BatchSettings& settings);
