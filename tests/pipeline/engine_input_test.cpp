// TEngineIn, the input that pulls PCM from a decode stream of the synthesiser,
// over a real font and a MIDI file: a rendering that fails midway is an error
// of the run, and a reader waiting for audio wakes when reading ends.
#include "test_support.h"

#include "convert/core/engine_input.h"
#include "midi_builder.h"
#include "pipeline/wave_out.h"

#include <future>
#include <thread>

using namespace sonbrook::test;
using namespace std::chrono_literals;

namespace {

class EngineInputTest : public testing::Test {
protected:
    void SetUp() override
    {
        Font = BASS_MIDI_FontInit(kSmallFont, 0);
        ASSERT_NE(Font, 0u);
        const BASS_MIDI_FONT entry{Font, -1, 0};
        ASSERT_TRUE(BASS_MIDI_StreamSetFonts(0, &entry, 1));
        // Twenty seconds of notes: many blocks of rendering.
        MidiBuilder song(1, 480);
        MidiTrack& track = song.track().program(0, 0);
        for (uint32_t beat = 0; beat < 40; ++beat)
            track.at(beat * 480).note(0, 60 + int(beat % 12), 100, 400);
        const std::string path = QFile::encodeName(Dir.filePath("song.mid")).toStdString();
        song.save(path);
        Stream = BASS_MIDI_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE, 44100);
        ASSERT_NE(Stream, 0u);
    }
    void TearDown() override
    {
        if (Freer.joinable())
            Freer.join();
        BASS_StreamFree(Stream);
        BASS_MIDI_FontFree(Font);
    }

    // Holds the rendering inside its Nth block until the gate opens.
    void HoldRenderingAtBlock(int Number)
    {
        HoldAt = Number;
        ASSERT_NE(BASS_ChannelSetDSP(Stream, &EngineInputTest::HoldingDsp, this, 0), 0u);
    }

    static void HoldingDsp(HDSP, DWORD, void*, DWORD, void* User)
    {
        auto* self = static_cast<EngineInputTest*>(User);
        if (++self->Blocks == self->HoldAt)
            self->Hold.Wait();
    }

    // Frees the stream while its Nth block renders, from another thread (a callback
    // may not free its own stream): the block completes, and a later one cannot be decoded.
    void FreeStreamAtBlock(int Number)
    {
        HoldAt = Number;
        ASSERT_NE(BASS_ChannelSetDSP(Stream, &EngineInputTest::FreeingDsp, this, 0), 0u);
    }

    static void FreeingDsp(HDSP, DWORD, void*, DWORD, void* User)
    {
        auto* self = static_cast<EngineInputTest*>(User);
        if (++self->Blocks == self->HoldAt)
            self->Freer = std::thread([self] { BASS_StreamFree(self->Stream); });
    }

    QTemporaryDir Dir;
    HSOUNDFONT Font = 0;
    HSTREAM Stream = 0;
    Gate Hold;
    std::atomic<int> Blocks{0};
    int HoldAt = 0;
    std::thread Freer;
};

} // namespace

TEST_F(EngineInputTest, RenderingThatFailsMidwayEndsTheRunAsAnError)
{
    FreeStreamAtBlock(3);
    TEngineIn input(Stream);
    TWaveOut out;
    EventLog log(out);
    out.SetFileName(Dir.filePath("out.wav"));
    out.AssignInput(&input);
    RunToEnd(out);
    EXPECT_EQ(log.Done, 0) << "no finished file";
    EXPECT_EQ(log.Errors, std::vector<std::string>{"The synthesiser stopped rendering (engine error 5)"});
    EXPECT_FALSE(input.Reading());
}

TEST_F(EngineInputTest, ReaderWaitingForAudioWakesWhenReadingEnds)
{
    HoldRenderingAtBlock(1);
    TEngineIn input(Stream);
    input.BeginReading();
    auto reader = std::async(std::launch::async, [&] {
        uint8_t buffer[4096];
        try {
            input.ReadAudio(buffer, sizeof buffer);
            return std::string("read");
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    });
    Hold.AwaitArrival(); // nothing is rendered: the reader waits
    EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);
    auto ender = std::async(std::launch::async, [&] { input.EndReading(); });
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready) << "the reader still waits";
    EXPECT_EQ(reader.get(), "Reading ended while audio was awaited");
    Hold.Open();
    ender.get();
}
