#include "output_naming.h"

#include <algorithm>
#include <filesystem>

namespace sonbrook {

namespace {
bool fileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec); // a folder of that name does not take it
}

std::string fileNamePart(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

std::string extfilename(const std::string& path)
{
    const std::string name = fileNamePart(path);
    // A leading dot marks a hidden file, not an extension; a name without a dot is kept whole.
    const auto dot = name.find('.', 1);
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string exturlnamewe(const std::string& path)
{
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return fileNamePart(p);
}

std::string getnewnameifoldisstillhere(const std::string& path)
{
    if (!fileExists(path)) return path;
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = exturlnamewe(path);
    for (unsigned n = 1;; ++n) {
        std::string numbered;
        for (char c : name) {
            if (c == '.') numbered += "_" + std::to_string(n) + ".";
            else numbered += c;
        }
        if (name.find('.') == std::string::npos) numbered += "_" + std::to_string(n); // else it would never change
        if (!fileExists(folder + numbered)) return folder + numbered;
    }
}

std::string givename(const std::string& midiPath, const std::string& folder, const std::string& extension)
{
    return getnewnameifoldisstillhere(folder + "/" + extfilename(midiPath) + extension);
}

} // namespace sonbrook
