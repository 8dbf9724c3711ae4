#include "job_plan.h"

#include "convert/core/output_naming.h"
#include "input_list.h"

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>

using namespace sonbrook;

namespace {

std::string normalPath(const std::string& path)
{
    std::error_code error;
    return std::filesystem::absolute(path, error).lexically_normal().string();
}

// One file however its folder is named (through a link, "./", ".."); a link to a file
// keeps its own name, which its output takes.
std::string filePath(const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path normal = normalPath(path);
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(normal.parent_path(), error);
    return error ? normal.string() : (folder / normal.filename()).string();
}

// The files beside `input` that a walk would take and that share its name up to the last
// extension: a.kar beside a.mid. Each folder is read once.
class Neighbours {
public:
    std::vector<std::string> of(const std::string& input)
    {
        const std::string folder = folderOf(input), name = input.substr(input.find_last_of('/') + 1);
        const std::string stem = replaceExtension(name, "");
        std::vector<std::string> found;
        for (const std::string& other : names(folder))
            if (other != name && replaceExtension(other, "") == stem && isRegular(folder + "/" + other))
                found.push_back(folder + "/" + other);
        return found;
    }

private:
    const std::vector<std::string>& names(const std::string& folder)
    {
        auto [entry, added] = folders_.try_emplace(folder);
        if (!added)
            return entry->second;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* e = ::readdir(dir))
                if (hasInputExtension(e->d_name))
                    entry->second.push_back(e->d_name);
            ::closedir(dir);
        }
        return entry->second;
    }
    static bool isRegular(const std::string& path)
    {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    }
    std::map<std::string, std::vector<std::string>> folders_;
};

} // namespace

size_t shardOf(const std::string& key, size_t count)
{
    return size_t(stableHash(key) % count);
}

JobPlan planJobs(const std::vector<std::string>& files, const NamingSettings& naming, Shard shard)
{
    JobPlan plan;
    struct Mapped {
        std::string input, key;
        SeriesName output;
    };
    // An input listed twice, or listed and found in a folder, is one input; in a collection
    // also when named once through a link to ROOT and once without.
    std::set<std::string> seen;
    std::vector<Mapped> mapped;
    if (!naming.treeRoot) {
        std::vector<std::string> inputs;
        for (const std::string& input : files)
            if (seen.insert(filePath(input)).second)
                inputs.push_back(input);
        const std::vector<SeriesName> names = batchNames(inputs, naming.outputFolder, naming.extension);
        for (size_t i = 0; i < inputs.size(); ++i)
            mapped.push_back({inputs[i], extfilename(inputs[i]) + naming.extension, names[i]});
    } else {
        // An output folder below ROOT holds this collection's outputs, which a list made by
        // find names too: they are passed over, as a walk does, or each run would nest them.
        const bool outputsBelowRoot = relativeBelow(*naming.treeRoot, naming.outputFolder).has_value();
        for (const std::string& input : files) {
            if (outputsBelowRoot && relativeBelow(naming.outputFolder, input))
                continue;
            const auto relative = relativeBelow(*naming.treeRoot, input);
            if (!relative) {
                plan.usageError = input + " is not below the --tree folder " + *naming.treeRoot;
                return plan;
            }
            if (seen.insert(*relative).second) {
                const std::string key = replaceExtension(*relative, naming.extension);
                mapped.push_back({input, key, {naming.outputFolder + "/" + key}});
            }
        }
    }

    std::map<std::string, std::vector<std::string>> byOutput; // normal output path to the listed inputs
    if (naming.treeRoot)
        for (const Mapped& m : mapped)
            byOutput[normalPath(m.output.base)].push_back(m.input);
    Neighbours neighbours;
    for (const Mapped& m : mapped) {
        if (shardOf(m.key, shard.count) != shard.index)
            continue;
        BatchJob job{m.input, m.output, {}, false};
        if (naming.treeRoot) {
            const std::string output = normalPath(m.output.base);
            std::vector<std::string> others = neighbours.of(m.input);
            // A MIDI or WAV file clashes with such files only, so that a listed song.txt
            // (find -type f) does not keep song.mid from being converted in one list and not
            // in another; the song.txt itself clashes with song.mid.
            if (!hasInputExtension(m.input.substr(m.input.find_last_of('/') + 1)))
                for (const std::string& other : byOutput[output])
                    if (other != m.input)
                        others.push_back(other);
            job.outputIsInput = output == normalPath(m.input);
            if (!others.empty())
                job.clashWith = *std::min_element(others.begin(), others.end());
        }
        plan.jobs.push_back(std::move(job));
    }
    return plan;
}
