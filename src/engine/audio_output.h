// The default SDL2 output device and its mixer of playing streams.
#pragma once

#include "midi_stream.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sonbrook {

class AudioOutput {
public:
    // Called on the mixing thread after each stream's turn: the syncs it reached, each at
    // its frame of the block, and whether the stream ended. `heard` is when the block starts to sound.
    using MixedHandler = std::function<void(MidiStream& stream, std::vector<FiredSync>& fired, bool ended,
                                            std::chrono::steady_clock::time_point heard)>;

    // Opens the default device; returns null (and an error code) when none can be opened.
    static std::unique_ptr<AudioOutput> open(uint32_t rate, MixedHandler onMixed, int& error);
    ~AudioOutput();

    uint32_t rate() const { return rate_; }
    void add(std::shared_ptr<MidiStream> stream);
    // After this returns the mixer holds no reference to the stream and is not rendering it.
    void remove(DWORD handle);

private:
    AudioOutput(uint32_t rate, MixedHandler onMixed) : rate_(rate), onMixed_(std::move(onMixed)) {}
    static void callback(void* self, uint8_t* out, int bytes);
    void mix(int16_t* out, int frames);

    uint32_t rate_;
    uint32_t device_ = 0;
    uint32_t bufferFrames_ = 0;
    MixedHandler onMixed_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<MidiStream>> streams_;
    std::vector<int16_t> scratch_;
    std::vector<FiredSync> fired_;
};

} // namespace sonbrook
