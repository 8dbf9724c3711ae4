/*
 * Derives output file names from input paths: base names cut at the first dot, numbered names that
 * avoid existing files, batch names numbered by position alone, extension swaps, paths relative to
 * a root, and a hash that does not vary between machines. givename chains extfilename and
 * getnewnameifoldisstillhere, which tries numberedName with n = 1, 2 ... until a name is free,
 * whereas batchNames never looks at the disk. Paths are split on '/' only; exturlnamewe alone
 * first turns backslashes into slashes.
 */
#include "convert/core/output_naming.h"

#include <algorithm>
#include <filesystem>
#include <map>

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
    // song.v2.mid gives song, and .hidden stays .hidden.
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string exturlnamewe(const std::string& path)
{
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return fileNamePart(p);
}

std::string numberedName(const std::string& path, unsigned n)
{
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = exturlnamewe(path);
    const std::string mark = '_' + std::to_string(n);
    std::string numbered = folder;
    for (char c : name) {
        // With n = 2, a.b.mp3 becomes a_2.b_2.mp3.
        if (c == '.')
            numbered.append(mark);
        numbered.push_back(c);
    }
    if (name.find('.') == std::string::npos)
        numbered.append(mark); // else it would never change
    return numbered;
}

std::string getnewnameifoldisstillhere(const std::string& path)
{
    if (!fileExists(path))
        return path;
    // Only a free name ends the loop; n has no upper bound.
    for (unsigned n = 1;; ++n) {
        std::string numbered = numberedName(path, n);
        if (!fileExists(numbered))
            return numbered;
    }
}

std::string givename(const std::string& midiPath, const std::string& folder, const std::string& extension)
{
    return getnewnameifoldisstillhere(folder + "/" + extfilename(midiPath) + extension);
}

std::vector<SeriesName> batchNames(const std::vector<std::string>& sources, const std::string& folder,
                                   const std::string& extension)
{
    std::map<std::string, unsigned> seen;
    std::vector<SeriesName> names;
    names.reserve(sources.size());
    for (const std::string& source : sources) {
        std::string base = folder + "/" + extfilename(source) + extension;
        // The first source with a given base gets 0, and later ones get 1, 2 ... in source order.
        const unsigned n = seen[base]++;
        names.push_back({std::move(base), n});
    }
    return names;
}

std::string replaceExtension(const std::string& name, const std::string& extension)
{
    const auto slash = name.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = name.find_last_of('.');
    // The test dot > start ignores a dot that leads the name or sits in a folder, so dir.x/.cfg
    // counts as having no extension and simply gets `extension` appended.
    const bool hasExtension = dot != std::string::npos && dot > start;
    return (hasExtension ? name.substr(0, dot) : name) + extension;
}

namespace {
std::optional<std::string> relativeIfBelow(const std::filesystem::path& base, const std::filesystem::path& path)
{
    const std::filesystem::path relative = path.lexically_relative(base);
    // An empty or "." result means the path is the root itself, and a leading ".." means it lies
    // outside the root; both give nullopt.
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return std::nullopt;
    return relative.string();
}
} // namespace

std::optional<std::string> relativeBelow(const std::string& root, const std::string& input)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path base = fs::absolute(root, error).lexically_normal();
    // Dropping the empty last part makes the root compare the same with or without a trailing
    // separator.
    if (base.filename().empty()) // a trailing separator
        base = base.parent_path();
    const fs::path path = fs::absolute(input, error).lexically_normal();
    if (error)
        return std::nullopt;
    if (auto relative = relativeIfBelow(base, path))
        return relative;
    // One of them named through a link (ROOT a link to the folder that find walked): their
    // folders as the file system resolves them. The file keeps its own name, link or not.
    const fs::path realBase = fs::canonical(base, error);
    const fs::path realFolder = fs::weakly_canonical(path.parent_path(), error);
    if (error)
        return std::nullopt;
    return relativeIfBelow(realBase, realFolder / path.filename());
}

uint64_t stableHash(const std::string& text)
{
    uint64_t hash = 0xcbf29ce484222325u;
    // Each byte is xored in and then multiplied by the FNV prime, so the result depends on byte
    // order; reading bytes as unsigned char keeps it independent of the platform's char
    // signedness.
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3u;
    }
    return hash;
}

} // namespace sonbrook
