#include "font_registry.h"

#include "synth_voices.h"

#include <fluidsynth.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace sonbrook {

namespace {
// Debian's General MIDI font alternatives, best first.
const char* const kSystemFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};
// Lets FluidSynth read the preset table, without samples, in a throwaway synthesiser, a few
// presets at a time: read at once, a full General MIDI font's table takes more memory than
// the samples of a typical song.
bool isSoundFont(const FontFile& file)
{
    constexpr size_t kPresetsAtOnce = 16;
    quietFluidLog();
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(settings, "synth.polyphony", 1);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    bool ok = synth != nullptr;
    if (synth) {
        addImageLoader(synth, settings);
        const FontTable& table = file.table();
        for (size_t first = 0; ok && (first == 0 || first < table.presetCount()); first += kPresetsAtOnce) {
            const int id = loadFontImage(synth, file.path(), table, table.whole(first, kPresetsAtOnce));
            ok = id != FLUID_FAILED;
            if (ok)
                fluid_synth_sfunload(synth, id, 0);
        }
        delete_fluid_synth(synth);
    }
    delete_fluid_settings(settings);
    malloc_trim(0); // the tables went back in thousands of small blocks: return them to the system
    return ok;
}
} // namespace

std::shared_ptr<const FontFile> FontFile::open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    auto table = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? FontTable::read(fd) : nullptr;
    if (!table) {
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<const FontFile>(new FontFile(fd, std::move(table)));
}

// FluidSynth opens fonts by name; /proc/self/fd reaches the file this descriptor holds.
FontFile::FontFile(int fd, std::unique_ptr<const FontTable> table)
    : fd_(fd), path_("/proc/self/fd/" + std::to_string(fd)), table_(std::move(table))
{}

FontFile::~FontFile()
{
    ::close(fd_);
}

FontRegistry::FontRegistry(std::function<uint32_t()> newHandle) : nextHandle_(std::move(newHandle)) {}

uint32_t FontRegistry::open(const std::string& path)
{
    std::lock_guard lock(mutex_);
    return openLocked(path);
}

uint32_t FontRegistry::openLocked(const std::string& path)
{
    auto file = FontFile::open(path);
    if (!file || !isSoundFont(*file))
        return 0;
    uint32_t handle = nextHandle_();
    fonts_[handle] = std::move(file);
    return handle;
}

bool FontRegistry::close(uint32_t handle)
{
    std::lock_guard lock(mutex_);
    auto it = fonts_.find(handle);
    if (it == fonts_.end())
        return false;
    fonts_.erase(it);
    std::erase(defaults_, handle);
    return true;
}

void FontRegistry::loadSystemDefaultLocked()
{
    if (systemDefaultTried_)
        return;
    systemDefaultTried_ = true;
    for (const char* path : kSystemFonts) {
        if (uint32_t font = openLocked(path)) {
            defaults_ = {font};
            return;
        }
    }
}

std::vector<uint32_t> FontRegistry::defaults()
{
    std::lock_guard lock(mutex_);
    loadSystemDefaultLocked();
    return defaults_;
}

FontList FontRegistry::defaultFonts()
{
    std::lock_guard lock(mutex_);
    loadSystemDefaultLocked();
    FontList list;
    for (uint32_t font : defaults_)
        list.push_back(fonts_.at(font));
    return list;
}

bool FontRegistry::setDefaults(const std::vector<uint32_t>& fonts)
{
    std::lock_guard lock(mutex_);
    for (uint32_t font : fonts)
        if (!fonts_.count(font))
            return false;
    systemDefaultTried_ = true; // the caller's choice replaces the system font
    defaults_ = fonts;
    return true;
}

} // namespace sonbrook
