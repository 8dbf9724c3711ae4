// SoundFont handles. A font is checked when it is opened (FluidSynth reads its preset
// table, not its samples, and lets it go again: the table of a full General MIDI font
// takes more memory than the samples a typical song uses); each stream's synthesiser
// then loads the font and the samples of the presets it plays.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sonbrook {

class FontRegistry {
public:
    explicit FontRegistry(std::function<uint32_t()> newHandle);

    // Returns a new handle, or 0 when the file is missing or not a SoundFont.
    uint32_t open(const std::string& path);
    bool close(uint32_t handle);
    // Paths of the default fonts, in priority order. Until a caller sets them, the
    // system's General MIDI font (if one is installed) is the default.
    std::vector<std::string> defaultPaths();
    std::vector<uint32_t> defaults();
    bool setDefaults(const std::vector<uint32_t>& fonts);

private:
    uint32_t openLocked(const std::string& path);
    void loadSystemDefaultLocked();

    std::mutex mutex_;
    std::map<uint32_t, std::string> fonts_; // handle to absolute path
    std::vector<uint32_t> defaults_;
    bool systemDefaultTried_ = false;
    std::function<uint32_t()> nextHandle_;
};

} // namespace sonbrook
