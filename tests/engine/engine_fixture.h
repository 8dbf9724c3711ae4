// Engine tests use a small real General MIDI font and MIDI files they write themselves.
#pragma once

#include "default_font.h"
#include "engine.h"
#include "midi_builder.h"
#include "sounding_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace sonbrook::test {

class EngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        font_ = makeDefaultFont();
        ASSERT_NE(font_, 0u);
    }
    void TearDown() override
    {
        for (HSTREAM s : streams_)
            BASS_StreamFree(s);
        BASS_MIDI_FontFree(font_);
    }

    HSTREAM open(const MidiBuilder& b, DWORD flags = BASS_STREAM_DECODE, DWORD rate = 44100)
    {
        const auto path = b.save(dir_.file("song" + std::to_string(streams_.size()) + ".mid"));
        HSTREAM s = BASS_MIDI_StreamCreateFile(FALSE, path.c_str(), 0, 0, flags, rate);
        if (s)
            streams_.push_back(s);
        return s;
    }

    // Decodes everything that is left.
    static std::vector<int16_t> decodeAll(HSTREAM s)
    {
        std::vector<int16_t> all, block(4096);
        for (;;) {
            const DWORD got = BASS_ChannelGetData(s, block.data(), DWORD(block.size() * 2));
            if (got == DWORD(-1) || got == 0)
                break;
            all.insert(all.end(), block.begin(), block.begin() + got / 2);
        }
        return all;
    }

    // Index of the first stereo frame whose magnitude exceeds `threshold`, or -1.
    static long firstLoudFrame(const std::vector<int16_t>& pcm, int threshold = 64)
    {
        for (size_t i = 0; i < pcm.size(); ++i)
            if (std::abs(int(pcm[i])) > threshold)
                return long(i / 2);
        return -1;
    }

    static int peakOf(const std::vector<int16_t>& pcm)
    {
        int p = 0;
        for (auto v : pcm)
            p = std::max(p, std::abs(int(v)));
        return p;
    }

    TempDir dir_;
    HSOUNDFONT font_ = 0;
    std::vector<HSTREAM> streams_;
};

// The same with the output device open: SDL's dummy driver, which consumes audio in real time,
// unless selectDriver chooses another.
class DeviceTest : public EngineTest {
protected:
    void SetUp() override
    {
        selectDriver();
        EngineTest::SetUp();
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        BASS_Free();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    virtual void selectDriver() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

} // namespace sonbrook::test
