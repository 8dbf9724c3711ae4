// SoundFont handles. A font is checked when it is opened (FluidSynth reads its preset
// table, a few presets at a time and without samples, and lets it go again: the table of
// a full General MIDI font takes more memory than the samples a typical song uses); each
// stream's synthesiser
// then loads an image of the font with the presets it plays (font_image.h).
//
// A handle keeps its file open, and streams read the font through that descriptor: a
// font whose file is deleted or replaced after it was opened keeps working.
#pragma once

#include "font_image.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sonbrook {

// An open SoundFont file and its preset table. `path()` names the opened file itself,
// whatever became of its name.
class FontFile {
public:
    // Null when the file cannot be opened or holds no SoundFont 2 preset table.
    static std::shared_ptr<const FontFile> open(const std::string& path);
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;
    const std::string& path() const { return path_; }
    const FontTable& table() const { return *table_; }

private:
    FontFile(int fd, std::unique_ptr<const FontTable> table);
    int fd_;
    std::string path_;
    std::unique_ptr<const FontTable> table_;
};

using FontList = std::vector<std::shared_ptr<const FontFile>>;

class FontRegistry {
public:
    explicit FontRegistry(std::function<uint32_t()> newHandle);

    // Returns a new handle, or 0 when the file is missing or not a SoundFont.
    uint32_t open(const std::string& path);
    bool close(uint32_t handle);
    // The default fonts, in priority order. Until a caller sets them, the system's
    // General MIDI font (if one is installed) is the default.
    FontList defaultFonts();
    std::vector<uint32_t> defaults();
    bool setDefaults(const std::vector<uint32_t>& fonts);

private:
    uint32_t openLocked(const std::string& path);
    void loadSystemDefaultLocked();

    std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<const FontFile>> fonts_;
    std::vector<uint32_t> defaults_;
    bool systemDefaultTried_ = false;
    std::function<uint32_t()> nextHandle_;
};

} // namespace sonbrook
