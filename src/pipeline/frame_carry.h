// The block a file writer reads its input into, handed to an encoder in whole frames only: a
// read that ends inside a frame keeps the start of it for the next read to complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class FrameCarry {
public:
    // Makes a block of `BlockBytes` for frames of `FrameBytes`, nothing carried.
    void Begin(size_t BlockBytes, size_t FrameBytes)
    {
        Block.assign(BlockBytes, 0);
        Frame = FrameBytes;
        Carried = 0;
    }
    // Gives the block's memory back.
    void End() { Block = {}; }
    const uint8_t* Data() const { return Block.data(); }

    // Reads with `Read(Buffer, Size)` after the bytes carried, hands the whole frames to
    // `Use(Frames, Count)` and carries the rest. False when `Read` gave nothing: the input
    // ended (an incomplete last frame is no audio).
    template <typename ReadBytes, typename UseFrames>
    bool Step(ReadBytes&& Read, UseFrames&& Use)
    {
        const int32_t count = Read(Block.data() + Carried, int32_t(Block.size() - Carried));
        if (count == 0)
            return false;
        const size_t bytes = Carried + size_t(count);
        const size_t frames = bytes / Frame;
        if (frames)
            Use(static_cast<const uint8_t*>(Block.data()), frames);
        Carried = bytes - frames * Frame;
        std::memmove(Block.data(), Block.data() + frames * Frame, Carried);
        return true;
    }

private:
    std::vector<uint8_t> Block;
    size_t Frame = 1;
    size_t Carried = 0;
};
