#include "convert/core/scratch_file.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Repeats `transfer` (a pread or pwrite of `count` bytes from `done` into the data, at the
// file offset given) until all `Size` bytes at `Offset` have moved; false on an error or a
// full disk.
template <typename Transfer>
bool transferAll(size_t Size, uint64_t Offset, Transfer transfer)
{
    for (size_t done = 0; done < Size;) {
        const ssize_t n = transfer(done, Size - done, off_t(Offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

ScratchFile::~ScratchFile()
{
    if (Fd >= 0)
        ::close(Fd);
}

bool ScratchFile::Append(const void* Data, size_t Size)
{
    if (Fd < 0) {
        std::string path = QFile::encodeName(QDir::tempPath()).toStdString() + "/sonbrook-XXXXXX";
        Fd = ::mkstemp(path.data());
        if (Fd < 0)
            return false;
        ::unlink(path.c_str());
    }
    const auto* bytes = static_cast<const char*>(Data);
    // What a failed call wrote past Length is overwritten by the next one.
    if (!transferAll(Size, Length,
                     [&](size_t done, size_t count, off_t at) { return ::pwrite(Fd, bytes + done, count, at); }))
        return false;
    Length += Size;
    return true;
}

bool ScratchFile::ReadAt(uint64_t Offset, void* Data, size_t Size) const
{
    auto* bytes = static_cast<char*>(Data);
    return transferAll(Size, Offset,
                       [&](size_t done, size_t count, off_t at) { return ::pread(Fd, bytes + done, count, at); });
}
