// SoundFont images: a font's file as FluidSynth reads it, with the preset table cut down to
// the presets one song plays.
//
// FluidSynth parses and keeps the whole preset table of every font it loads: about 10 MiB
// and 100 ms for a full General MIDI font, per synthesiser. An image holds the headers of
// the presets a song selects, with their zones and instruments, and every sample header;
// the sample data stays in the file. Images of one file carry the file's name, so
// FluidSynth's sample cache (process-wide, locked) loads each sample once however many
// synthesisers play it, while every synthesiser keeps presets and sample headers of its
// own: nothing that a voice or a program change writes is shared.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace sonbrook {

// The preset table (the "pdta" list) of a SoundFont 2 file, read once when the font is opened.
class FontTable {
public:
    // Null when the file is no SoundFont 2 file or its table does not hold together.
    static std::unique_ptr<const FontTable> read(int fd);

    size_t presetCount() const;
    int bank(size_t preset) const;
    int program(size_t preset) const;

    // A table of the presets given (index -> the notes played with it, key << 7 | velocity),
    // with the zones that those notes sound, their instruments' zones likewise, and every
    // sample header. A preset without notes keeps its header, so that choosing it stays the same.
    std::vector<uint8_t> subset(const std::map<size_t, std::set<uint16_t>>& presets) const;
    // Presets [first, first + count) with every zone, their instruments likewise, and every
    // sample header: all that FluidSynth checks of those presets when it loads the whole file.
    std::vector<uint8_t> whole(size_t first, size_t count) const;
    // Every preset header and no zones: enough to choose presets as FluidSynth chooses them.
    std::vector<uint8_t> headers() const;
    // Where the table begins in the file; an image puts its own table there.
    uint64_t offset() const { return offset_; }

private:
    struct Records {
        std::vector<uint8_t> bytes;
        size_t size; // of one record
        size_t count() const { return bytes.size() / size; }
        uint16_t word(size_t record, size_t offset) const;
    };
    enum { kPhdr, kPbag, kPmod, kPgen, kInst, kIbag, kImod, kIgen, kShdr, kChunks };

    struct ZoneRange {
        int keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
        bool has(uint16_t note) const
        {
            const int key = note >> 7, vel = note & 0x7F;
            return key >= keyLo && key <= keyHi && vel >= velLo && vel <= velHi;
        }
    };

    class Subset;

    bool consistent() const;
    std::optional<size_t> generator(int bags, int gens, size_t bag, uint16_t oper) const;
    ZoneRange rangeOf(int bags, int gens, size_t bag) const;
    std::vector<uint8_t> list(const Records (&chunks)[kChunks]) const;

    uint64_t offset_ = 0; // of the pdta list in the file
    Records chunks_[kChunks];
};

// Lets `synth` load images (and ordinary font files); call once per synthesiser.
void addImageLoader(_fluid_synth_t* synth, _fluid_hashtable_t* settings);
// Loads the font file `path` with `pdta` (from its FontTable) as its preset table.
// Returns FluidSynth's font id, or -1.
int loadFontImage(_fluid_synth_t* synth, const std::string& path, const FontTable& table, std::vector<uint8_t> pdta);

} // namespace sonbrook
