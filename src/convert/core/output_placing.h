// Where a conversion writes: a private file in the target's folder, which becomes the
// target only once it is complete. Where the file system allows it the file has no name
// until then, so nothing is left behind even by kill -9; elsewhere its hidden name carries
// the host and the process, and a later run removes the ones whose process is gone.
#pragma once

#include <string>

namespace sonbrook {

// How the finished file takes its name.
enum class Placing {
    NeverReplace, // the first free name of the target's numbered series, even if a file appeared meanwhile
    Replace,      // the target itself, replacing a file of that name
    KeepExisting, // the target itself, or nothing when a file has that name
};

// A name of a numbered series: `base` itself for number 0, else numberedName(base, number).
struct SeriesName {
    std::string base;
    unsigned number = 0;
    std::string path() const;
};

// The extended attribute that names the source of an output (its absolute path), where
// the file system keeps such attributes.
inline constexpr const char* kSourceAttribute = "user.sonbrook.source";

class PrivateOutputFile {
public:
    // Creates an empty private file in `folder`; check created().
    explicit PrivateOutputFile(const std::string& folder);
    ~PrivateOutputFile(); // removes the file unless it was placed
    PrivateOutputFile(const PrivateOutputFile&) = delete;
    PrivateOutputFile& operator=(const PrivateOutputFile&) = delete;

    bool created() const { return fd_ >= 0; }
    // A name to open the file by, whatever bytes the folder's name holds.
    std::string path() const;
    // The reason creation or placing failed.
    const std::string& error() const { return error_; }
    // Placing failed because a file has the target's name (Placing::KeepExisting).
    bool targetTaken() const { return targetTaken_; }

    // Marks the file as the output of `source` (kSourceAttribute); nothing where the file
    // system keeps no attributes.
    void setSource(const std::string& source);

    // Gives the complete file its name as `placing` says. Returns the name, or an empty
    // text with error() set.
    std::string place(const SeriesName& target, Placing placing);

private:
    bool link(const std::string& to);
    bool replace(const std::string& to);

    int fd_ = -1;
    std::string folder_;
    std::string named_; // the hidden name, where the file system gives no unnamed files
    std::string error_;
    bool targetTaken_ = false;
};

// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path);

// Removes the hidden files of PrivateOutputFile in `folder` that a process of this host
// left behind when it died.
void removeLeftOutputs(const std::string& folder);

// The source recorded on the output `path` (kSourceAttribute); empty when there is none.
std::string sourceOf(const std::string& path);

} // namespace sonbrook
