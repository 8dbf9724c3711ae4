/*
 * An append-only temporary file. The first Append creates it in the system temp folder and unlinks
 * its name at once, so the data lives only while Fd is open. Length counts the appended bytes, and
 * ReadAt reads them back at any offset.
 */
#include "scratch_file.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

ScratchFile::~ScratchFile()
{
    if (Fd >= 0)
        ::close(Fd);
}

bool ScratchFile::Append(const void* Data, size_t Size)
{
    if (Fd < 0) {
        std::string path = QDir::tempPath().toStdString() + "/sonbrook-XXXXXX";
        Fd = ::mkstemp(path.data());
        if (Fd < 0)
            return false;
        ::unlink(path.c_str());
    }
    const auto* bytes = static_cast<const char*>(Data);
    size_t done = 0;
    while (done < Size) {
        // Writing at Length + done keeps appends in order without using the file offset. Partial
        // writes loop until all Size bytes are in.
        const ssize_t n = ::pwrite(Fd, bytes + done, Size - done, off_t(Length + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // what was written past Length is ignored and later overwritten
        done += size_t(n);
    }
    // Length grows only after the whole block is written, so a failed Append leaves it unchanged.
    Length += Size;
    return true;
}

bool ScratchFile::ReadAt(uint64_t Offset, void* Data, size_t Size) const
{
    auto* bytes = static_cast<char*>(Data);
    size_t done = 0;
    while (done < Size) {
        const ssize_t n = ::pread(Fd, bytes + done, Size - done, off_t(Offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 means the range reaches past the end of the file.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}
