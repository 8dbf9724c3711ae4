// SoundFont handles. A font is checked once when it is opened (FluidSynth reads its
// preset table, not its samples); each stream's synthesiser then loads the presets it uses.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace sonbrook {

class FontRegistry {
public:
    explicit FontRegistry(std::function<uint32_t()> newHandle);
    ~FontRegistry();

    // Returns a new handle, or 0 when the file is missing or not a SoundFont.
    uint32_t open(const std::string& path);
    bool close(uint32_t handle);
    // Paths of the default fonts, in priority order. Until a caller sets them, the
    // system's General MIDI font (if one is installed) is the default.
    std::vector<std::string> defaultPaths();
    std::vector<uint32_t> defaults();
    bool setDefaults(const std::vector<uint32_t>& fonts);

private:
    struct Font {
        std::string path;
        int id; // in the catalogue synthesiser
    };
    uint32_t openLocked(const std::string& path);
    void loadSystemDefaultLocked();

    std::mutex mutex_;
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* catalogue_ = nullptr; // holds the preset tables of the open fonts
    std::map<uint32_t, Font> fonts_;
    std::vector<uint32_t> defaults_;
    bool systemDefaultTried_ = false;
    std::function<uint32_t()> nextHandle_;
};

} // namespace sonbrook
