// What sonbrook-convert shows while it works: on a terminal one overall bar, redrawn in
// place; otherwise plain lines only. The path of each file written goes to standard
// output (unless the report goes there), errors and the summary to standard error.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class ProgressDisplay {
public:
    ProgressDisplay(size_t total, bool quiet, bool printPaths);

    // Any worker thread.
    void progress(size_t index, int percent);
    // `warnings`: what the file's audio lacks, told even when quiet.
    void converted(size_t index, const std::string& input, const std::string& output,
                   const std::vector<std::string>& warnings);
    void failed(size_t index, const std::string& input, const std::string& error);
    void skipped(size_t index, const std::string& input, const std::string& output);
    void interrupted(size_t index, const std::string& input);
    // Ends the bar and prints the summary.
    void summary(bool interrupted);

    size_t failures() const { return failed_; }
    // Standard output refused a path: its reader did not get them all.
    bool pathsLost() const { return pathsLost_; }

private:
    void finish(size_t index);
    void clearBar();
    void drawBar();

    std::mutex mutex_;
    const size_t total_;
    const bool quiet_;
    const bool printPaths_;
    const bool bar_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point drawn_{};
    std::map<size_t, int> running_; // index to percent
    bool pathsLost_ = false;
    size_t converted_ = 0, warned_ = 0, failed_ = 0, skipped_ = 0, interrupted_ = 0;
};
