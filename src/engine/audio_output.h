// The default SDL2 output device and its mixer of playing streams.
#pragma once

#include "midi_stream.h"
#include "sync_dispatcher.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace sonbrook {

class AudioOutput : private BlockSink {
public:
    // Opens the default device; returns null (and an error code) when none can be opened.
    // Syncs of the streams it plays go to `syncs`, due when their audio is heard.
    static std::unique_ptr<AudioOutput> open(uint32_t rate, SyncDispatcher& syncs, int& error);
    ~AudioOutput();

    uint32_t rate() const { return rate_; }
    // False when the stream was freed meanwhile: a freed stream never enters the mixer.
    bool add(std::shared_ptr<MidiStream> stream);
    // After this returns the mixer holds no reference to the stream and is not rendering it.
    void remove(DWORD handle);
    // Before a pause, a seek or a free of a playing stream: the next few milliseconds of the
    // stream, fading out, are rendered now and heard at the start of the next block, and the
    // stream sits out the mix until release(); it fades in when it is mixed again. No wait:
    // the fade is in the audio. Not on the mixing thread (it does nothing there).
    void fadeOut(DWORD handle);
    void release(DWORD handle);
    // True on the thread that mixes: it holds the mixer, so it cannot add or remove streams.
    static bool onMixingThread();

private:
    AudioOutput(uint32_t rate, SyncDispatcher& syncs);
    static void callback(void* self, uint8_t* out, int bytes);
    void mix(int16_t* out, int frames);
    void delivered(MidiStream& stream, const std::vector<FiredSync>& fired, bool ended) override;

    uint32_t rate_;
    SyncDispatcher& syncs_;
    uint32_t device_ = 0;
    std::chrono::microseconds latency_{0}; // one device buffer
    struct Entry {
        std::shared_ptr<MidiStream> stream;
        uint32_t faded = 0; // frames of its fade-in done: from fadeFrames_ on it plays at full level
        bool held = false;  // a fade-out was rendered: out of the mix until released
    };

    std::mutex mutex_; // held by add, remove and the fades only briefly
    std::vector<Entry> streams_;
    uint32_t fadeFrames_;
    std::vector<int16_t> fadeTail_; // faded-out audio for the start of the next block
    uint32_t fadeTailFrames_ = 0;
    std::vector<int16_t> scratch_;
    std::vector<FiredSync> fired_;
    std::chrono::steady_clock::time_point blockStart_;
};

} // namespace sonbrook
