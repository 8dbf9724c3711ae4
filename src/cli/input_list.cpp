/*
 * Gathers the input paths in two ways. readList splits the bytes of a descriptor into entries on a
 * separator, and it waits in poll so that a second descriptor can end the reading early.
 * walkFolder descends a folder tree and follows links. It identifies each folder by device and
 * inode, so a folder is entered once and the output folder is never entered. Within each folder it
 * sorts the names bytewise before going deeper, so the order of the paths is depth-first and the
 * same on every run.
 */
#include "input_list.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::string lowerCase(std::string text)
{
    // The cast to unsigned char keeps tolower defined for bytes above 0x7f.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

using FolderId = std::pair<dev_t, ino_t>;

// A folder's id goes into seen before the walk enters it, so a link back to an ancestor stops
// there.
void walk(const std::string& folder, const FolderId& skip, std::set<FolderId>& seen, std::vector<std::string>& files,
          std::vector<std::string>& errors)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        errors.push_back(folder + ": " + std::strerror(errno));
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    ::closedir(dir);
    // The handle is closed before any recursion, so only one folder is open at a time, and the
    // sort gives the byte order of the names.
    std::sort(names.begin(), names.end());
    // A root of "/" gives "/a" rather than "//a".
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        struct stat status {};
        // stat follows links, so a link to a folder is walked as a folder, and a link to a file is
        // kept under its own name.
        if (::stat(path.c_str(), &status) != 0)
            continue; // a dangling link
        if (S_ISDIR(status.st_mode)) {
            const FolderId id{status.st_dev, status.st_ino};
            if (id != skip && seen.insert(id).second)
                walk(path, skip, seen, files, errors);
        } else if (hasInputExtension(name)) {
            files.push_back(path);
        }
    }
}

} // namespace

std::string readList(int fd, char separator, int wakeFd, std::vector<std::string>& files)
{
    std::string pending;
    size_t entry = 0;
    // entry counts every item, blank ones included, so the number in an error matches the line of
    // the list.
    auto take = [&](std::string item) -> std::string {
        ++entry;
        if (separator == '\n' && !item.empty() && item.back() == '\r')
            item.pop_back();
        if (separator == '\n' && item.find('\0') != std::string::npos)
            return "line " + std::to_string(entry) + " holds a NUL byte; a NUL-separated list needs -0";
        if (!item.empty())
            files.push_back(std::move(item));
        return {};
    };
    std::array<char, 65536> buffer;
    for (;;) {
        std::array<pollfd, 2> waits{{{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}}};
        // When wakeFd is negative, only the first pollfd is passed.
        if (::poll(waits.data(), wakeFd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return std::strerror(errno);
        }
        // A wake that comes with readable data wins: the entries taken so far stay in files, and
        // an unfinished tail is dropped.
        if (wakeFd >= 0 && waits[1].revents)
            return {};
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return std::strerror(errno);
        if (n == 0)
            break;
        pending.append(buffer.data(), size_t(n));
        size_t start = 0;
        // With "a\nb\nc" pending, "a" and "b" are taken, start ends at 4, and "c" waits for more
        // bytes or for the end.
        for (size_t end; (end = pending.find(separator, start)) != std::string::npos; start = end + 1)
            if (std::string error = take(pending.substr(start, end - start)); !error.empty())
                return error;
        pending.erase(0, start);
    }
    // The last entry may lack a separator; an empty tail adds nothing.
    return take(pending);
}

bool hasInputExtension(const std::string& name)
{
    const auto dot = name.find_last_of('.');
    // A leading dot, as in ".wav", is a hidden name and not an extension.
    if (dot == std::string::npos || dot == 0)
        return false;
    const std::string extension = lowerCase(name.substr(dot));
    return extension == ".mid" || extension == ".midi" || extension == ".kar" || extension == ".rmi"
           || extension == ".wav";
}

void walkFolder(const std::string& folder, const std::string& outputFolder, std::vector<std::string>& files,
                std::vector<std::string>& errors)
{
    struct stat status {};
    FolderId skip{};
    if (::stat(outputFolder.c_str(), &status) == 0)
        skip = {status.st_dev, status.st_ino};
    std::set<FolderId> seen;
    // The root counts as seen, so a link back to it from inside the tree is not walked again.
    if (::stat(folder.c_str(), &status) == 0)
        seen.insert({status.st_dev, status.st_ino});
    // "in/." and "in/" give the paths that "in" gives.
    std::string start = std::filesystem::path(folder).lexically_normal().string();
    // lexically_normal turns "in/." into "in/"; the slash is dropped, except in "/" itself.
    if (start.size() > 1 && start.back() == '/')
        start.pop_back();
    walk(start, skip, seen, files, errors);
}
