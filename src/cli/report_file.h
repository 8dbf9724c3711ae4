// The --report file: one JSON object a line for each input, written as soon as the input
// is done, so that an interrupted run keeps the records of what it finished. The file is
// appended to, each record in one write, so that resumed runs and shards on other machines
// can share it. "-" writes the records to standard output.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct ReportRecord {
    std::string input;
    std::string output;                // empty: none
    std::string status;                // "converted", "skipped", "failed", "clash" or "interrupted"
    std::string reason;                // empty: none
    int duration = 0;                  // seconds of audio
    double elapsed = 0;                // seconds the conversion took
    std::string shard;                 // "K/N"
    std::optional<int> peak;           // highest sample magnitude written, 0 to 32767
    std::vector<std::string> warnings; // what a converted file's audio lacks; none: no field
};

class ReportFile {
public:
    // An empty path writes nothing.
    explicit ReportFile(const std::string& path);
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    bool open() const { return fd_ >= 0 || path_.empty(); }
    // Any thread; false when the record could not be written whole.
    bool add(const ReportRecord& record);

private:
    std::string path_;
    int fd_ = -1;
    std::mutex mutex_;
};

// The record as one line of JSON, newline included. Strings are UTF-8; a byte that is no
// part of UTF-8 is written as the code point U+DC00 plus the byte (as Python's
// "surrogateescape" reads file names), and the record's "escaped" says so:
// {"as":"surrogateescape","fields":[...]}, the fields that hold such bytes.
std::string reportLine(const ReportRecord& record);
