#include "font_image.h"

#include "common/little_endian.h"

#include <fluidsynth.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace sonbrook {

namespace {

constexpr size_t kMaxTableBytes = size_t(64) << 20; // far beyond any real font's table
constexpr const char* kChunkIds[] = {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"};
constexpr size_t kRecordSizes[] = {38, 4, 10, 4, 22, 4, 10, 4, 46};
// Record fields.
constexpr size_t kPresetProgram = 20, kPresetBank = 22, kPresetBag = 24, kInstBag = 20;
constexpr size_t kBagGen = 0, kBagMod = 2, kGenOper = 0, kGenAmount = 2;
constexpr uint16_t kGenInstrument = 41;

// Appends a chunk head: its identifier and little-endian size.
void putChunkHead(std::vector<uint8_t>& out, const char* id, uint32_t size)
{
    uint8_t head[8];
    std::memcpy(head, id, 4);
    PutLE32(head + 4, size);
    out.insert(out.end(), std::begin(head), std::end(head));
}

bool readAt(int fd, void* buffer, size_t bytes, uint64_t at)
{
    auto* p = static_cast<uint8_t*>(buffer);
    while (bytes) {
        const ssize_t got = pread(fd, p, bytes, off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        at += uint64_t(got);
        bytes -= size_t(got);
    }
    return true;
}

} // namespace

uint16_t FontTable::Records::word(size_t record, size_t offset) const
{
    return GetLE16(bytes.data() + record * size + offset);
}

std::unique_ptr<const FontTable> FontTable::read(int fd)
{
    struct stat st;
    uint8_t riff[12];
    if (fstat(fd, &st) != 0 || !readAt(fd, riff, sizeof riff, 0))
        return nullptr;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "sfbk", 4) != 0)
        return nullptr;
    const uint64_t fileSize = uint64_t(st.st_size);

    // The INFO, sdta and pdta lists, in this order, as FluidSynth reads them.
    auto table = std::unique_ptr<FontTable>(new FontTable);
    uint64_t at = sizeof riff;
    std::vector<uint8_t> body;
    for (const char* id : {"INFO", "sdta", "pdta"}) {
        uint8_t head[12];
        if (!readAt(fd, head, sizeof head, at) || std::memcmp(head, "LIST", 4) != 0
            || std::memcmp(head + 8, id, 4) != 0)
            return nullptr;
        const uint64_t size = GetLE32(head + 4);
        if (size < 4 || at + 8 + size > fileSize)
            return nullptr;
        if (std::strcmp(id, "pdta") == 0) {
            if (size - 4 > kMaxTableBytes)
                return nullptr;
            table->offset_ = at;
            body.resize(size_t(size - 4));
            if (!readAt(fd, body.data(), body.size(), at + sizeof head))
                return nullptr;
        }
        at += 8 + size;
    }

    size_t pos = 0;
    for (int c = 0; c < kChunks; ++c) {
        if (body.size() - pos < 8 || std::memcmp(body.data() + pos, kChunkIds[c], 4) != 0)
            return nullptr;
        const size_t size = GetLE32(body.data() + pos + 4);
        pos += 8;
        if (size > body.size() - pos || size % kRecordSizes[c] != 0 || size == 0)
            return nullptr;
        table->chunks_[c] = {std::vector<uint8_t>(body.begin() + long(pos), body.begin() + long(pos + size)),
                             kRecordSizes[c]};
        pos += size;
    }
    if (!table->consistent())
        return nullptr;
    return table;
}

// Zone indices that rise and stay within their lists: what subset() relies on to copy zones.
bool FontTable::consistent() const
{
    auto zonesFit = [&](int headers, size_t bagField, int bags, int gens, int mods) {
        const Records& h = chunks_[headers];
        const Records& b = chunks_[bags];
        for (size_t i = 0; i + 1 < h.count(); ++i)
            if (h.word(i, bagField) > h.word(i + 1, bagField))
                return false;
        if (h.word(h.count() - 1, bagField) >= b.count())
            return false;
        for (size_t i = 0; i + 1 < b.count(); ++i)
            if (b.word(i, kBagGen) > b.word(i + 1, kBagGen) || b.word(i, kBagMod) > b.word(i + 1, kBagMod))
                return false;
        return b.word(b.count() - 1, kBagGen) < chunks_[gens].count()
               && b.word(b.count() - 1, kBagMod) < chunks_[mods].count();
    };
    if (!zonesFit(kPhdr, kPresetBag, kPbag, kPgen, kPmod) || !zonesFit(kInst, kInstBag, kIbag, kIgen, kImod))
        return false;
    const Records& gens = chunks_[kPgen];
    for (size_t g = 0; g + 1 < gens.count(); ++g)
        if (gens.word(g, kGenOper) == kGenInstrument && gens.word(g, kGenAmount) + size_t(1) >= chunks_[kInst].count())
            return false;
    return true;
}

size_t FontTable::presetCount() const
{
    return chunks_[kPhdr].count() - 1;
} // without the closing record
int FontTable::bank(size_t preset) const
{
    return chunks_[kPhdr].word(preset, kPresetBank);
}
int FontTable::program(size_t preset) const
{
    return chunks_[kPhdr].word(preset, kPresetProgram);
}

namespace {
constexpr uint16_t kGenKeyRange = 43, kGenVelRange = 44, kGenSampleId = 53;
} // namespace

// The zone's generator `oper`, if it has one (its index).
std::optional<size_t> FontTable::generator(int bags, int gens, size_t bag, uint16_t oper) const
{
    const Records& b = chunks_[bags];
    for (size_t g = b.word(bag, kBagGen); g < b.word(bag + 1, kBagGen); ++g)
        if (chunks_[gens].word(g, kGenOper) == oper)
            return g;
    return std::nullopt;
}

// The keys and velocities a zone answers: a key range counts only as the zone's first
// generator, a velocity range only first or right after it (the SoundFont rule, which
// FluidSynth follows). A range the global zone sets is not narrowed down to: whether a
// local zone inherits it differs between FluidSynth versions, and keeping a zone too many
// only loads a sample more.
FontTable::ZoneRange FontTable::rangeOf(int bags, int gens, size_t bag) const
{
    ZoneRange range;
    const Records& b = chunks_[bags];
    const Records& g = chunks_[gens];
    size_t at = b.word(bag, kBagGen);
    const size_t end = b.word(bag + 1, kBagGen);
    if (at < end && g.word(at, kGenOper) == kGenKeyRange) {
        range.keyLo = g.bytes[at * g.size + kGenAmount];
        range.keyHi = g.bytes[at * g.size + kGenAmount + 1];
        ++at;
    }
    if (at < end && g.word(at, kGenOper) == kGenVelRange) {
        range.velLo = g.bytes[at * g.size + kGenAmount];
        range.velHi = g.bytes[at * g.size + kGenAmount + 1];
    }
    return range;
}

// Builds the table that subset() returns: each record it keeps is copied and renumbered, the
// instruments in the order the kept preset zones first name them.
class FontTable::Subset {
public:
    Subset(const FontTable& table, bool everyZone) : in_(table.chunks_), table_(table), everyZone_(everyZone)
    {
        for (int c = 0; c < kChunks; ++c)
            out_[c].size = kRecordSizes[c];
    }

    std::vector<uint8_t> build(const std::map<size_t, std::set<uint16_t>>& presets)
    {
        for (const auto& [p, notes] : presets)
            eachZone(kPresetZones, p, notes, [&](size_t b, bool global, const std::set<uint16_t>& sounding) {
                if (global)
                    return;
                const size_t inst = in_[kPgen].word(*table_.generator(kPbag, kPgen, b, kGenInstrument), kGenAmount);
                instrumentNotes_[inst].insert(sounding.begin(), sounding.end());
            });
        for (const auto& [p, notes] : presets) {
            PutLE16(append(kPhdr, p) + kPresetBag, uint16_t(out_[kPbag].count()));
            eachZone(kPresetZones, p, notes,
                     [&](size_t b, bool, const std::set<uint16_t>&) { copyZone(kPresetZones, b); });
        }
        PutLE16(append(kPhdr, table_.presetCount()) + kPresetBag, uint16_t(out_[kPbag].count()));
        closeZones(kPresetZones);
        PutLE16(append(kInst, in_[kInst].count() - 1) + kInstBag, uint16_t(out_[kIbag].count()));
        closeZones(kInstrumentZones);
        out_[kShdr] = in_[kShdr];
        return table_.list(out_);
    }

private:
    // The lists that make up the zones of presets or of instruments.
    struct Zones {
        int headers;
        size_t bagField;
        int bags, gens, mods;
        uint16_t target; // the generator that makes a zone a local one
    };
    static constexpr Zones kPresetZones{kPhdr, kPresetBag, kPbag, kPgen, kPmod, kGenInstrument};
    static constexpr Zones kInstrumentZones{kInst, kInstBag, kIbag, kIgen, kImod, kGenSampleId};

    // Calls `kept(bag, global, sounding notes)` for each zone of header `record` that is kept:
    // the global one (a first zone without a target) and those that some of `notes` sound (or
    // every zone with a target, for a whole table).
    // Later zones without a target are left out, as FluidSynth discards them.
    template <class Kept>
    void eachZone(const Zones& z, size_t record, const std::set<uint16_t>& notes, Kept&& kept) const
    {
        const size_t first = in_[z.headers].word(record, z.bagField);
        const size_t last = in_[z.headers].word(record + 1, z.bagField);
        for (size_t b = first; b < last; ++b) {
            if (!table_.generator(z.bags, z.gens, b, z.target)) {
                if (b == first)
                    kept(b, true, std::set<uint16_t>{});
                continue;
            }
            if (everyZone_) {
                kept(b, false, notes);
                continue;
            }
            const ZoneRange range = table_.rangeOf(z.bags, z.gens, b);
            std::set<uint16_t> sounding;
            for (uint16_t n : notes)
                if (range.has(n))
                    sounding.insert(n);
            if (!sounding.empty())
                kept(b, false, sounding);
        }
    }

    uint8_t* append(int chunk, size_t record)
    {
        const Records& in = in_[chunk];
        auto& bytes = out_[chunk].bytes;
        bytes.insert(bytes.end(), in.bytes.begin() + long(record * in.size),
                     in.bytes.begin() + long((record + 1) * in.size));
        return bytes.data() + bytes.size() - in.size;
    }

    // Copies one zone with its modulators and generators; a preset zone's instrument is
    // renumbered, and copied with its zones when first named.
    void copyZone(const Zones& z, size_t b)
    {
        uint8_t* bag = append(z.bags, b);
        PutLE16(bag + kBagGen, uint16_t(out_[z.gens].count()));
        PutLE16(bag + kBagMod, uint16_t(out_[z.mods].count()));
        for (size_t m = in_[z.bags].word(b, kBagMod); m < in_[z.bags].word(b + 1, kBagMod); ++m)
            append(z.mods, m);
        for (size_t g = in_[z.bags].word(b, kBagGen); g < in_[z.bags].word(b + 1, kBagGen); ++g) {
            uint8_t* gen = append(z.gens, g);
            if (z.headers == kPhdr && GetLE16(gen + kGenOper) == kGenInstrument)
                PutLE16(gen + kGenAmount, instrument(GetLE16(gen + kGenAmount)));
        }
    }

    uint16_t instrument(size_t old)
    {
        const auto [it, added] = instruments_.emplace(old, uint16_t(out_[kInst].count()));
        if (added) {
            PutLE16(append(kInst, old) + kInstBag, uint16_t(out_[kIbag].count()));
            eachZone(kInstrumentZones, old, instrumentNotes_[old],
                     [&](size_t b, bool, const std::set<uint16_t>&) { copyZone(kInstrumentZones, b); });
        }
        return it->second;
    }

    // The closing records of a zone list, pointing past the copied ones.
    void closeZones(const Zones& z)
    {
        uint8_t* bag = append(z.bags, in_[z.bags].count() - 1);
        PutLE16(bag + kBagGen, uint16_t(out_[z.gens].count()));
        PutLE16(bag + kBagMod, uint16_t(out_[z.mods].count()));
        append(z.gens, in_[z.gens].count() - 1);
        append(z.mods, in_[z.mods].count() - 1);
    }

    const Records (&in_)[kChunks];
    const FontTable& table_;
    const bool everyZone_;
    Records out_[kChunks];
    std::map<size_t, std::set<uint16_t>> instrumentNotes_; // instrument -> the notes that reach it
    std::map<size_t, uint16_t> instruments_;               // old index -> new
};

// Which zones sound: a preset zone for the notes in its range, an instrument zone for the
// notes that reach it through such a preset zone. Global zones are always kept.
std::vector<uint8_t> FontTable::subset(const std::map<size_t, std::set<uint16_t>>& presets) const
{
    return Subset(*this, false).build(presets);
}

std::vector<uint8_t> FontTable::whole(size_t first, size_t count) const
{
    std::map<size_t, std::set<uint16_t>> presets;
    for (size_t p = first; p < std::min(first + count, presetCount()); ++p)
        presets[p];
    return Subset(*this, true).build(presets);
}

std::vector<uint8_t> FontTable::headers() const
{
    Records out[kChunks];
    out[kPhdr] = chunks_[kPhdr];
    for (size_t p = 0; p < out[kPhdr].count(); ++p)
        PutLE16(out[kPhdr].bytes.data() + p * kRecordSizes[kPhdr] + kPresetBag, 0);
    for (int c = kPbag; c < kChunks; ++c) {
        // Only the closing record of each list, pointing at the empty lists before it.
        const Records& in = chunks_[c];
        out[c] = {std::vector<uint8_t>(in.bytes.end() - long(in.size), in.bytes.end()), in.size};
        if (c == kPbag || c == kIbag) {
            PutLE16(out[c].bytes.data() + kBagGen, 0);
            PutLE16(out[c].bytes.data() + kBagMod, 0);
        }
        if (c == kInst)
            PutLE16(out[c].bytes.data() + kInstBag, 0);
    }
    return list(out);
}

std::vector<uint8_t> FontTable::list(const Records (&chunks)[kChunks]) const
{
    size_t size = 4;
    for (const auto& c : chunks)
        size += 8 + c.bytes.size();
    std::vector<uint8_t> out;
    out.reserve(8 + size);
    putChunkHead(out, "LIST", uint32_t(size));
    out.insert(out.end(), {'p', 'd', 't', 'a'});
    for (int c = 0; c < kChunks; ++c) {
        putChunkHead(out, kChunkIds[c], uint32_t(chunks[c].bytes.size()));
        out.insert(out.end(), chunks[c].bytes.begin(), chunks[c].bytes.end());
    }
    return out;
}

namespace {

// What the loading thread hands its image loader: FluidSynth's loader takes a file name only.
struct Image {
    const std::string& path;
    uint8_t header[12];
    uint64_t tableAt;
    std::vector<uint8_t> table;
    uint64_t size() const { return tableAt + table.size(); }
};
thread_local const Image* loadingImage = nullptr;

// A file as FluidSynth reads it: the image while it is being loaded, else the font's own file
// (for its sample data).
struct ImageReader {
    int fd;
    const Image* image;
    uint64_t size;
    uint64_t pos = 0;
};

void* openFile(const char* name)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const Image* image = loadingImage && loadingImage->path == name ? loadingImage : nullptr;
    struct stat st;
    if (!image && fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto* reader = new (std::nothrow) ImageReader{fd, image, image ? image->size() : uint64_t(st.st_size)};
    if (!reader)
        ::close(fd);
    return reader;
}

int readFile(void* buffer, fluid_long_long_t count, void* handle)
{
    auto& r = *static_cast<ImageReader*>(handle);
    if (count < 0 || r.pos > r.size || uint64_t(count) > r.size - r.pos)
        return FLUID_FAILED;
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t left = uint64_t(count);
    while (left) {
        uint64_t n = left;
        if (r.image && r.pos < sizeof r.image->header) {
            n = std::min<uint64_t>(n, sizeof r.image->header - r.pos);
            std::memcpy(out, r.image->header + r.pos, n);
        } else if (r.image && r.pos >= r.image->tableAt) {
            std::memcpy(out, r.image->table.data() + (r.pos - r.image->tableAt), n);
        } else {
            if (r.image)
                n = std::min(n, r.image->tableAt - r.pos);
            if (!readAt(r.fd, out, size_t(n), r.pos))
                return FLUID_FAILED;
        }
        out += n;
        r.pos += n;
        left -= n;
    }
    return FLUID_OK;
}

int seekFile(void* handle, fluid_long_long_t offset, int origin)
{
    auto& r = *static_cast<ImageReader*>(handle);
    const int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? int64_t(r.pos) : int64_t(r.size);
    if (offset < -base)
        return FLUID_FAILED;
    r.pos = uint64_t(base + offset);
    return FLUID_OK;
}

fluid_long_long_t tellFile(void* handle)
{
    return fluid_long_long_t(static_cast<ImageReader*>(handle)->pos);
}

int closeFile(void* handle)
{
    auto* r = static_cast<ImageReader*>(handle);
    ::close(r->fd);
    delete r;
    return FLUID_OK;
}

} // namespace

void addImageLoader(fluid_synth_t* synth, fluid_settings_t* settings)
{
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
    fluid_sfloader_set_callbacks(loader, openFile, readFile, seekFile, tellFile, closeFile);
    fluid_synth_add_sfloader(synth, loader); // tried first; the synthesiser owns it
}

int loadFontImage(fluid_synth_t* synth, const std::string& path, const FontTable& table, std::vector<uint8_t> pdta)
{
    Image image{path, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 's', 'f', 'b', 'k'}, table.offset(), std::move(pdta)};
    const uint64_t riffSize = image.size() - 8;
    if (riffSize > 0xFFFFFFFFu)
        return FLUID_FAILED;
    for (int i = 0; i < 4; ++i)
        image.header[4 + i] = uint8_t(riffSize >> (8 * i));
    loadingImage = &image;
    const int id = fluid_synth_sfload(synth, path.c_str(), 0);
    loadingImage = nullptr;
    return id;
}

} // namespace sonbrook
