// Runs the conversions of sonbrook-convert on several threads at once.
#pragma once

#include "conversion_options.h"
#include "output_placing.h"

#include <atomic>
#include <string>
#include <vector>

struct BatchJob {
    std::string input;
    sonbrook::SeriesName output; // the name it is meant to take; numbered further if a file has it
};

struct BatchSettings {
    sonbrook::ConversionOptions options;
    int jobs = 1;
    bool skipExisting = false;
    bool quiet = false;
    std::string reportPath;
};

// Set by SIGINT or SIGTERM: the files in progress stop, leave nothing, and no other starts.
extern std::atomic<bool> interruptRequested;

// Returns the exit status: 0, or 1 when a file failed or the run was interrupted.
int runBatch(const std::vector<BatchJob>& jobs, const BatchSettings& settings);
