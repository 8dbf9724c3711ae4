#include "convert/core/output_placing.h"

#include "convert/core/output_naming.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace sonbrook {

namespace {
std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// ".sonbrook-HOST-PID-": the start of the hidden names of this process.
std::string hiddenPrefix(pid_t pid)
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return ".sonbrook-" + std::string(host) + "-" + std::to_string(pid) + "-";
}

constexpr size_t kUniquePartLength = 6; // as mkstemp makes it

std::string uniquePart()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::string part;
    for (size_t i = 0; i < kUniquePartLength; ++i)
        part += kLetters[random() % (sizeof kLetters - 1)];
    return part;
}

// The process that named `name` in `folder`, when it is a hidden output of this host; 0 otherwise.
pid_t ownerOnThisHost(const std::string& name)
{
    const std::string prefix = hiddenPrefix(0);
    const std::string start = prefix.substr(0, prefix.size() - 2); // ".sonbrook-HOST-"
    if (name.compare(0, start.size(), start) != 0)
        return 0;
    const auto dash = name.find('-', start.size());
    if (dash == std::string::npos || dash == start.size() || name.size() - dash - 1 != kUniquePartLength)
        return 0;
    pid_t pid = 0;
    for (size_t i = start.size(); i < dash; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])) || pid > 1 << 24)
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    for (size_t i = dash + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return 0;
    return pid;
}

// Each folder once a run: a folder of a collection gets many outputs.
void removeLeftOutputsOnce(const std::string& folder)
{
    static std::mutex mutex;
    static std::set<std::string> cleaned;
    std::lock_guard lock(mutex);
    if (cleaned.insert(folder).second)
        removeLeftOutputs(folder);
}

// Whole on disk before it has a name, so that a name never shows a part of a file.
bool syncData(int fd)
{
    return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}
} // namespace

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void removeLeftOutputs(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = ownerOnThisHost(entry->d_name);
        if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

std::string sourceOf(const std::string& path)
{
    std::string value(4096, '\0');
    const ssize_t size = ::getxattr(path.c_str(), kSourceAttribute, value.data(), value.size());
    value.resize(size > 0 ? size_t(size) : 0);
    return value;
}

PrivateOutputFile::PrivateOutputFile(const std::string& folder) : folder_(folder.empty() ? "." : folder)
{
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0)
        return;
    // EISDIR: a kernel without unnamed files; EOPNOTSUPP: a file system without them.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        error_ = systemError("cannot write in " + folder_);
        return;
    }
    removeLeftOutputsOnce(folder_);
    std::string name = folder_ + "/" + hiddenPrefix(::getpid()) + std::string(kUniquePartLength, 'X');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = systemError("cannot write in " + folder_);
        return;
    }
    named_ = name;
    // mkstemp keeps the file private; the output gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

PrivateOutputFile::~PrivateOutputFile()
{
    if (!named_.empty())
        ::unlink(named_.c_str());
    if (fd_ >= 0)
        ::close(fd_);
}

std::string PrivateOutputFile::path() const
{
    return "/proc/self/fd/" + std::to_string(fd_);
}

std::string SeriesName::path() const
{
    return number == 0 ? base : numberedName(base, number);
}

void PrivateOutputFile::setSource(const std::string& source)
{
    ::fsetxattr(fd_, kSourceAttribute, source.data(), source.size(), 0);
}

// Links the file to `to` unless a file of that name exists (errno EEXIST).
bool PrivateOutputFile::link(const std::string& to)
{
    if (named_.empty())
        return ::linkat(AT_FDCWD, path().c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (::link(named_.c_str(), to.c_str()) == 0)
        return true;
    // Folders that keep no hard links (FAT on a memory stick) still refuse to replace
    // through the rename's own check.
    if (errno != EPERM && errno != EOPNOTSUPP)
        return false;
    if (::renameat2(AT_FDCWD, named_.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return false;
    named_.clear();
    return true;
}

bool PrivateOutputFile::replace(const std::string& to)
{
    if (named_.empty()) {
        // A rename is what replaces a file in one step, and it needs a name to start from,
        // which a kill at this moment would leave.
        removeLeftOutputsOnce(folder_);
        for (int attempt = 0; named_.empty(); ++attempt) {
            const std::string name = folder_ + "/" + hiddenPrefix(::getpid()) + uniquePart();
            if (::linkat(AT_FDCWD, path().c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                named_ = name;
            else if (errno != EEXIST || attempt == 100)
                return false;
        }
    }
    if (::rename(named_.c_str(), to.c_str()) != 0)
        return false;
    named_.clear();
    return true;
}

std::string PrivateOutputFile::place(const SeriesName& target, Placing placing)
{
    if (!syncData(fd_)) {
        error_ = systemError("cannot write the output");
        return {};
    }
    switch (placing) {
    case Placing::Replace:
        if (replace(target.path()))
            return target.path();
        break;
    case Placing::KeepExisting:
        if (link(target.path()))
            return target.path();
        targetTaken_ = errno == EEXIST;
        break;
    case Placing::NeverReplace: {
        SeriesName name = target;
        for (int attempt = 0; attempt < 100000; ++attempt, ++name.number) {
            if (link(name.path()))
                return name.path();
            if (errno != EEXIST)
                break; // a folder of that name is passed over too
        }
        error_ = systemError("cannot name the output " + name.path());
        return {};
    }
    }
    error_ = systemError("cannot name the output " + target.path());
    return {};
}

} // namespace sonbrook
