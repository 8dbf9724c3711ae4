// Where a conversion writes: a private temporary file beside the target, which becomes
// the target only once it is complete. A stopped or failed conversion leaves nothing.
#pragma once

#include <string>

namespace sonbrook {

// How the finished file takes its name.
enum class Placing {
    NeverReplace, // the first free name of the target's numbered series, even if a file appeared meanwhile
    Replace,      // the target itself, replacing a file of that name
};

// A name of a numbered series: `base` itself for number 0, else numberedName(base, number).
struct SeriesName {
    std::string base;
    unsigned number = 0;
    std::string path() const;
};

class PrivateOutputFile {
public:
    // Creates an empty file with a hidden unique name in `folder`; check created().
    explicit PrivateOutputFile(const std::string& folder);
    ~PrivateOutputFile(); // removes the file unless it was placed
    PrivateOutputFile(const PrivateOutputFile&) = delete;
    PrivateOutputFile& operator=(const PrivateOutputFile&) = delete;

    bool created() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // The reason creation failed.
    const std::string& error() const { return error_; }

    // Gives the complete file its name: `target`, or when it is taken and may not be
    // replaced, the next free name of its series. Returns the name, or an empty text
    // with error() set.
    std::string place(const SeriesName& target, Placing placing);

private:
    std::string path_;
    std::string error_;
};

// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path);

} // namespace sonbrook
