// Font images: a cut-down preset table must sound exactly like the whole font for the notes
// it was cut for, and a song must find in its image every preset FluidSynth chooses for it,
// fallbacks included.
#include "engine_fixture.h"
#include "font_image.h"

#include <fluidsynth.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <utility>

namespace sonbrook::test {
namespace {

// One FluidSynth synthesiser that renders a few notes for comparison.
class Synth {
public:
    Synth()
    {
        fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        settings_ = new_fluid_settings();
        fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
        synth_ = new_fluid_synth(settings_);
        addImageLoader(synth_, settings_);
    }
    ~Synth()
    {
        delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
    }
    fluid_synth_t* get() { return synth_; }

    std::set<std::pair<int, int>> presets(int font)
    {
        std::set<std::pair<int, int>> all;
        fluid_sfont_t* sfont = fluid_synth_get_sfont_by_id(synth_, font);
        fluid_sfont_iteration_start(sfont);
        while (fluid_preset_t* p = fluid_sfont_iteration_next(sfont))
            all.insert({fluid_preset_get_banknum(p), fluid_preset_get_num(p)});
        return all;
    }

    // Plays `key` with the preset (bank, program) on channel 0 (9 for drums) and returns the audio.
    std::vector<float> play(int bank, int program, int key)
    {
        const int chan = bank == 128 ? 9 : 0;
        fluid_synth_system_reset(synth_);
        fluid_synth_bank_select(synth_, chan, bank);
        fluid_synth_program_change(synth_, chan, program);
        fluid_synth_noteon(synth_, chan, key, 100);
        std::vector<float> left(8192), right(8192);
        fluid_synth_write_float(synth_, 8192, left.data(), 0, 1, right.data(), 0, 1);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

private:
    fluid_settings_t* settings_;
    fluid_synth_t* synth_;
};

std::unique_ptr<const FontTable> readTable(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    auto table = FontTable::read(fd);
    ::close(fd);
    return table;
}

size_t indexOf(const FontTable& table, int bank, int program)
{
    for (size_t p = 0; p < table.presetCount(); ++p)
        if (table.bank(p) == bank && table.program(p) == program)
            return p;
    ADD_FAILURE() << "no preset " << bank << ":" << program;
    return 0;
}

TEST(FontImage, SubsetHoldsTheChosenPresetsAndSoundsLikeTheWholeFont)
{
    auto table = readTable(kSmallFont);
    ASSERT_TRUE(table);
    // Two melodic presets and the drum kit: their instruments move to new indices.
    const std::vector<std::pair<int, int>> chosen = {{0, 0}, {0, 48}, {128, 0}};
    const std::vector<int> keys = {36, 60, 84};
    std::map<size_t, std::set<uint16_t>> indices;
    for (auto [bank, program] : chosen)
        for (int key : keys)
            indices[indexOf(*table, bank, program)].insert(uint16_t(key << 7 | 100));

    Synth whole, cut;
    ASSERT_NE(fluid_synth_sfload(whole.get(), kSmallFont, 0), FLUID_FAILED);
    const int id = loadFontImage(cut.get(), kSmallFont, *table, table->subset(indices));
    ASSERT_NE(id, FLUID_FAILED);
    EXPECT_EQ(cut.presets(id), (std::set<std::pair<int, int>>(chosen.begin(), chosen.end())));
    for (auto [bank, program] : chosen)
        for (int key : keys) {
            const auto expected = whole.play(bank, program, key);
            EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 0.01f) << bank << ":" << program;
            EXPECT_EQ(cut.play(bank, program, key), expected) << bank << ":" << program << " key " << key;
        }
    // Most other notes of the kit have zones of their own, which the image leaves out.
    int leftOut = 0;
    for (int key = 27; key <= 87; ++key) {
        const auto sound = cut.play(128, 0, key);
        leftOut += *std::max_element(sound.begin(), sound.end()) < 1e-6f;
    }
    EXPECT_GT(leftOut, 30);
}

TEST(FontImage, HeadersHoldEveryPresetAndNoSound)
{
    auto table = readTable(kSmallFont);
    ASSERT_TRUE(table);
    Synth synth;
    const int id = loadFontImage(synth.get(), kSmallFont, *table, table->headers());
    ASSERT_NE(id, FLUID_FAILED);
    EXPECT_EQ(synth.presets(id).size(), table->presetCount());
    const auto audio = synth.play(0, 0, 60);
    EXPECT_LT(*std::max_element(audio.begin(), audio.end()), 1e-6f); // the effects' residue only
}

TEST(FontImage, WholeHoldsEveryZoneOfItsPresets)
{
    auto table = readTable(kSmallFont);
    ASSERT_TRUE(table);
    Synth whole, cut;
    ASSERT_NE(fluid_synth_sfload(whole.get(), kSmallFont, 0), FLUID_FAILED);
    const int id = loadFontImage(cut.get(), kSmallFont, *table, table->whole(indexOf(*table, 128, 0), 1));
    ASSERT_NE(id, FLUID_FAILED);
    EXPECT_EQ(cut.presets(id), (std::set<std::pair<int, int>>{{128, 0}}));
    for (int key = 27; key <= 87; ++key)
        EXPECT_EQ(cut.play(128, 0, key), whole.play(128, 0, key)) << "key " << key;
}

class FontImageSong : public EngineTest {};

// A song that asks for presets the font lacks gets FluidSynth's fallbacks, which its image
// must hold: bank 5 falls back to bank 0 for a melodic channel, drum kit 50 to kit 0.
TEST_F(FontImageSong, FallbackPresetsSound)
{
    auto song = [](int bank, int melodic, int kit) {
        MidiBuilder b;
        auto& t = b.track();
        t.at(0).control(0, 0, bank).program(0, melodic).program(9, kit);
        t.at(10).note(0, 60, 100, 480).note(9, 38, 100, 480);
        return b;
    };
    const auto asked = decodeAll(open(song(5, 10, 50)));
    const auto fallback = decodeAll(open(song(0, 10, 0)));
    EXPECT_GT(peakOf(fallback), 1000);
    EXPECT_EQ(asked, fallback);
}

// The presets a song selects are found on a synthesiser of their own: a song that ends by
// switching to General MIDI mode must still start in the default mode, where bank selects count.
TEST_F(FontImageSong, ModeSetLateDoesNotChangeTheStart)
{
    const HSOUNDFONT full = makeDefaultFont(kFullFont);
    ASSERT_NE(full, 0u);
    auto song = [](int bank, bool gmOnAtEnd) {
        MidiBuilder b;
        auto& t = b.track();
        t.at(0).control(0, 0, bank).program(0, 4);
        t.at(10).note(0, 60, 100, 480);
        if (gmOnAtEnd)
            t.at(1920).event({0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
        return b;
    };
    auto firstSecond = [](std::vector<int16_t> pcm) {
        pcm.resize(2 * 44100);
        return pcm;
    };
    const auto asked = firstSecond(decodeAll(open(song(8, true))));
    const auto variation = firstSecond(decodeAll(open(song(8, false))));
    const auto base = firstSecond(decodeAll(open(song(0, false))));
    BASS_MIDI_FontFree(full);
    EXPECT_GT(peakOf(variation), 1000);
    EXPECT_TRUE(variation != base);
    // Within a step: the image also holds the presets the mode change selects.
    ASSERT_EQ(asked.size(), variation.size());
    int worst = 0;
    for (size_t i = 0; i < asked.size(); ++i)
        worst = std::max(worst, std::abs(asked[i] - variation[i]));
    EXPECT_LE(worst, 2) << "peak " << peakOf(asked) << " instead of " << peakOf(variation);
}

// Streams of one font share its loaded samples: one stream renders the same while others
// are made, render and are freed on another thread.
TEST_F(FontImageSong, StreamsSharingSamplesRenderTheSameTogether)
{
    MidiBuilder b;
    auto& t = b.track();
    t.at(0).program(0, 0).program(1, 48).program(2, 73);
    for (int i = 0; i < 8; ++i)
        t.at(uint32_t(i * 240))
            .note(0, 48 + i, 100, 200)
            .note(1, 60 + i, 90, 200)
            .note(2, 72 + i, 80, 200)
            .note(9, 36 + i % 3, 100, 100);
    const auto reference = decodeAll(open(b));
    const HSTREAM shared = open(b);
    std::atomic<bool> done{false};
    std::thread other([&] {
        while (!done) {
            const HSTREAM s = open(b);
            std::vector<int16_t> block(8192);
            BASS_ChannelGetData(s, block.data(), DWORD(block.size() * 2));
            BASS_StreamFree(s);
        }
    });
    const auto together = decodeAll(shared);
    done = true;
    other.join();
    EXPECT_GT(peakOf(reference), 1000);
    EXPECT_EQ(together, reference);
}

TEST(FontImage, FontWithBrokenTableIsRefused)
{
    TempDir dir;
    auto bytes = readFile(kSmallFont);
    // Where the preset headers begin, from the table's own reading.
    auto table = readTable(kSmallFont);
    ASSERT_TRUE(table);
    const size_t phdr = size_t(table->offset()) + 12 + 8;
    ASSERT_EQ(std::string(bytes.begin() + long(phdr) - 8, bytes.begin() + long(phdr) - 4), "phdr");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto truncated = bytes;
    truncated.resize(table->offset() + 100);
    cases.push_back({"truncated table", truncated});
    auto backwards = bytes;
    backwards[phdr + 38 + 24] = 0xFF; // the second preset's first zone after every zone
    backwards[phdr + 38 + 25] = 0xFF;
    cases.push_back({"zone index out of range", backwards});
    auto noTable = bytes;
    std::copy_n("xdta", 4, noTable.begin() + long(table->offset()) + 8);
    cases.push_back({"no pdta list", noTable});
    // FluidSynth's own check, which reads the table a few presets at a time: the last preset's
    // instrument names a sample past the list.
    auto chunkAt = [&](const char* id) {
        size_t at = size_t(table->offset()) + 12;
        while (std::string(bytes.begin() + long(at), bytes.begin() + long(at) + 4) != id)
            at += 8 + (bytes[at + 4] | bytes[at + 5] << 8 | size_t(bytes[at + 6]) << 16);
        return at + 8;
    };
    auto word = [&](size_t at) { return size_t(bytes[at] | bytes[at + 1] << 8); };
    size_t gen = word(chunkAt("pbag") + 4 * word(phdr + 38 * (table->presetCount() - 1) + 24));
    while (word(chunkAt("pgen") + 4 * gen) != 41) // the zone's instrument
        ++gen;
    const size_t instrument = word(chunkAt("pgen") + 4 * gen + 2);
    gen = word(chunkAt("ibag") + 4 * word(chunkAt("inst") + 22 * instrument + 20));
    while (word(chunkAt("igen") + 4 * gen) != 53) // the zone's sample
        ++gen;
    auto noSample = bytes;
    noSample[chunkAt("igen") + 4 * gen + 2] = 0xF0;
    noSample[chunkAt("igen") + 4 * gen + 3] = 0xFF;
    cases.push_back({"sample reference out of range", noSample});
    for (const auto& c : cases) {
        const auto path = dir.file("broken.sf2");
        writeFile(path, c.bytes);
        EXPECT_EQ(BASS_MIDI_FontInit(path.c_str(), 0), 0u) << c.what;
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM) << c.what;
    }
}

} // namespace
} // namespace sonbrook::test
