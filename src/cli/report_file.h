// The --report file: one JSON object a line for each input, written as soon as the input
// is done, so that an interrupted run keeps the records of what it finished.
#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

struct ReportRecord {
    std::string input;
    std::string output;
    std::string status; // "converted", "failed", "skipped" or "interrupted"
    std::string error;
    int duration = 0;        // seconds of audio
    double elapsed = 0;      // seconds the conversion took
    std::optional<int> peak; // highest sample magnitude written, 0 to 32767
};

class ReportFile {
public:
    // An empty path writes nothing.
    explicit ReportFile(const std::string& path);
    ~ReportFile();
    bool open() const { return file_ != nullptr || path_.empty(); }
    void add(const ReportRecord& record); // any thread

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::mutex mutex_;
};

// `text` as a JSON string, quotes included.
std::string jsonString(const std::string& text);
