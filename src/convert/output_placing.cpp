#include "output_placing.h"

#include "output_naming.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonbrook {

namespace {
std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Links `from` to `to` unless a file of that name exists. Folders that keep no hard links
// (FAT on a memory stick) still refuse to replace through the rename's own check.
bool linkWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::link(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EPERM && errno != EOPNOTSUPP)
        return false;
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}
} // namespace

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

PrivateOutputFile::PrivateOutputFile(const std::string& folder)
{
    std::string name = (folder.empty() ? std::string(".") : folder) + "/.sonbrook-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error_ = systemError("cannot write in " + folder);
        return;
    }
    // mkstemp keeps the file private; the output gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    path_ = name;
}

PrivateOutputFile::~PrivateOutputFile()
{
    if (!path_.empty())
        ::unlink(path_.c_str());
}

std::string SeriesName::path() const
{
    return number == 0 ? base : numberedName(base, number);
}

std::string PrivateOutputFile::place(const SeriesName& target, Placing placing)
{
    if (placing == Placing::Replace) {
        const std::string name = target.path();
        if (::rename(path_.c_str(), name.c_str()) != 0) {
            error_ = systemError("cannot name the output " + name);
            return {};
        }
        path_.clear();
        return name;
    }
    SeriesName name = target;
    for (int attempt = 0; attempt < 100000; ++attempt, ++name.number) {
        if (linkWithoutReplacing(path_, name.path()))
            return name.path(); // the private name goes with the destructor
        if (errno != EEXIST)
            break; // a folder of that name is passed over too
    }
    error_ = systemError("cannot name the output " + name.path());
    return {};
}

} // namespace sonbrook
