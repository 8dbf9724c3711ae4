// A source file opened for reading, and only when it is a regular file: a FIFO, a device or
// a socket could hold an open or a read for good. It is checked before anything opens it in
// a way that can block, and read afterwards through the descriptor opened here.
#pragma once

#include <string>

namespace sonbrook {

class SourceFile {
public:
    explicit SourceFile(const std::string& path);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    bool opened() const { return fd_ >= 0; }
    // Why it was not opened, in English.
    const std::string& error() const { return error_; }
    // A name to open the same file by, whatever bytes its own name holds.
    std::string path() const;
    // The file starts with a RIFF, RF64 or BW64 WAVE header.
    bool startsAsWave() const;

private:
    int fd_ = -1;
    std::string error_;
};

} // namespace sonbrook
