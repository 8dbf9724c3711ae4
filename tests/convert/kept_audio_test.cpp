// The kept audio of a loudness target: measured while it is read, handed out again byte for
// byte, whatever the sizes of the source's reads.
#include "convert/core/kept_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// 16-bit stereo held in memory, at most `MaxPerRead` bytes a read: reads end inside frames.
class ChoppedInput : public TACSInput {
public:
    ChoppedInput(std::vector<uint8_t> Data, int32_t MaxPerRead) : Data(std::move(Data)), MaxPerRead(MaxPerRead) {}
    ~ChoppedInput() override { NotifyRemoval(); }

    int SampleBits() override { return 16; }
    int ChannelCount() override { return 2; }
    int SamplesPerSecond() override { return 44100; }
    int32_t ReadAudio(void* Buffer, int32_t BufferSize) override
    {
        const auto count = int32_t(std::min<size_t>({size_t(BufferSize), size_t(MaxPerRead), Data.size() - Next}));
        std::copy_n(Data.begin() + std::ptrdiff_t(Next), count, static_cast<uint8_t*>(Buffer));
        Next += size_t(count);
        return count;
    }
    void BeginReading() override
    {
        Next = 0;
        FReading = true;
    }
    void EndReading() override { FReading = false; }

private:
    std::vector<uint8_t> Data;
    int32_t MaxPerRead;
    size_t Next = 0;
};

} // namespace

TEST(KeptAudio, HandsOutWhatItReadByteForByteAndItsLoudness)
{
    // Two seconds of a 997 Hz sine at half of full scale on both channels: -6.02 LUFS.
    std::vector<uint8_t> pcm;
    for (int i = 0; i < 88200; ++i) {
        const auto v = int16_t(std::lround(0.5 * 32767 * std::sin(2 * std::numbers::pi * 997 * i / 44100)));
        for (int c = 0; c < 2; ++c)
            pcm.insert(pcm.end(), {uint8_t(v), uint8_t(uint16_t(v) >> 8)});
    }
    ChoppedInput source(pcm, 1001);
    TKeptAudioIn kept;
    const TKeptAudioIn::Measure measure = kept.Keep(source, false, [] { return true; });
    ASSERT_TRUE(measure.Complete);
    ASSERT_TRUE(measure.Lufs);
    EXPECT_NEAR(*measure.Lufs, -6.02, 0.1);

    std::vector<uint8_t> back;
    kept.BeginReading();
    uint8_t block[3000];
    while (const int32_t n = kept.ReadAudio(block, sizeof block))
        back.insert(back.end(), block, block + n);
    kept.EndReading();
    EXPECT_EQ(back.size(), pcm.size());
    EXPECT_TRUE(back == pcm);
}
