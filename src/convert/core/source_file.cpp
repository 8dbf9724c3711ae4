/*
 * Opens a source path read-only, and only when it names a regular file. It checks the file type
 * with stat first, opens without blocking, then checks the opened descriptor again with fstat. On
 * any failure error_ holds the reason and fd_ stays -1. Later reads go through that descriptor,
 * either by its /proc name or by pread.
 */
#include "convert/core/source_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonbrook {

namespace {
// Picks the wording of the error from the file type bits; any other kind that is not regular gets
// the generic text.
const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}
} // namespace

SourceFile::SourceFile(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        error_ = "cannot open the file";
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        error_ = std::string("not a regular file: ") + kindOf(status.st_mode);
        return;
    }
    // Without blocking, in case the name now leads elsewhere; checked again once open.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = std::string("cannot open the file: ") + std::strerror(errno);
        return;
    }
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        error_ = std::string("not a regular file: ") + kindOf(status.st_mode);
        ::close(fd_);
        fd_ = -1;
    }
}

SourceFile::~SourceFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string SourceFile::path() const
{
    // The name leads to the open descriptor itself, so it keeps pointing at the checked file even
    // if the path is renamed or replaced.
    return "/proc/self/fd/" + std::to_string(fd_);
}

bool SourceFile::startsAsWave() const
{
    char header[12] = {};
    // pread reads at offset 0 without moving the descriptor's position. A file shorter than 12
    // bytes fails here, as does one whose bytes 8 to 11 are not WAVE.
    if (::pread(fd_, header, sizeof header, 0) != ssize_t(sizeof header) || std::memcmp(header + 8, "WAVE", 4) != 0)
        return false;
    // RF64 and BW64 are the forms of WAVE files past 4 GiB.
    return std::memcmp(header, "RIFF", 4) == 0 || std::memcmp(header, "RF64", 4) == 0
           || std::memcmp(header, "BW64", 4) == 0;
}

} // namespace sonbrook
