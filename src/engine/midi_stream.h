// One MIDI stream: sequencer, voices, limiter, DSP chain, syncs and an optional WAV encoder.
// Every public method is safe to call from any thread.
#pragma once

#include "common/peak_limiter.h"
#include "engine.h"
#include "font_registry.h"
#include "midi_file.h"
#include "synth_voices.h"
#include "timeline.h"
#include "wav_encoder.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sonbrook {

// A sync reached while producing audio, `frame` frames into the delivered block.
struct FiredSync {
    HSYNC sync;
    SYNCPROC* proc;
    void* user;
    DWORD channel;
    DWORD data;
    uint32_t frame;
};

class MidiStream;

// Receives a mixed block's syncs while the stream is still locked, so that a seek that
// follows cannot be overtaken by the syncs of the audio before it.
class BlockSink {
public:
    virtual ~BlockSink() = default;
    virtual void delivered(MidiStream& stream, const std::vector<FiredSync>& fired, bool ended) = 0;
};

class MidiStream {
public:
    static constexpr uint32_t kBytesPerFrame = 4;      // 16-bit stereo
    static constexpr uint32_t kFloatBytesPerFrame = 8; // floating-point stereo (BASS_SAMPLE_FLOAT)

    MidiStream(DWORD handle, std::shared_ptr<const MidiSong> song, uint32_t rate, DWORD flags, FontList fonts);

    DWORD handle() const { return handle_; }
    DWORD flags() const { return flags_; }
    uint32_t rate() const { return rate_; }
    bool isDecode() const { return flags_ & BASS_STREAM_DECODE; }
    bool isFloat() const { return flags_ & BASS_SAMPLE_FLOAT; }
    uint32_t bytesPerFrame() const { return isFloat() ? kFloatBytesPerFrame : kBytesPerFrame; }
    // The time of the last event; the audio goes on after it while voices and effects die away.
    uint64_t lengthBytes() const { return lengthFrames_ * bytesPerFrame(); }

    // Loads the voices and every preset the song selects (slow). False when the fonts
    // cannot be read; the stream then counts as ended.
    bool prepare();
    // Whether prepare() has run, without waiting for one that runs.
    bool prepared() const { return prepared_.load(); }

    // Decode streams: produces up to `bytes` of audio through the DSP chain and the
    // encoder; fewer at the end. Syncs reached are appended to `fired` for the caller to run
    // outside the stream's lock. `level`, when given, receives the peaks of the delivered
    // audio as written (left, right), 32768 where the synthesiser overloaded and the limiter
    // held it back. Returns -1 when the
    // fonts cannot be read.
    int64_t decode(void* buffer, uint32_t bytes, std::vector<FiredSync>& fired, uint32_t* level = nullptr);
    // The mixer: renders a block unless another thread holds the stream (then returns false
    // at once, and the stream sits this block out). Never allocates.
    bool mix(int16_t* buffer, uint32_t frames, uint32_t& got, std::vector<FiredSync>& fired, BlockSink& sink);

    uint64_t positionBytes();
    // `dropQueued` runs under the stream's lock, before any audio after the seek exists.
    bool seek(uint64_t bytes, const std::function<void()>& dropQueued = {});
    bool ended();

    // Playing state of a non-decode stream.
    DWORD activity() const { return activity_.load(); }
    void setActivity(DWORD state) { activity_.store(state); }
    // Set once the handle is freed: the mixer then refuses the stream.
    bool freed() const { return freed_.load(); }
    void markFreed() { freed_.store(true); }

    void setMasterVolume(uint32_t volume);
    static bool validRender(const BASS_MIDI_RENDER& render);
    // BASS_OK, or BASS_ERROR_ALREADY once the stream has rendered, sought or been played.
    int setRender(const BASS_MIDI_RENDER& render);
    bool mark(DWORD type, DWORD index, BASS_MIDI_MARK& out) const;
    const char* trackTexts(DWORD track) const;
    // What the reader left out of the file, or null.
    const char* damage() const;

    void addSync(HSYNC sync, DWORD type, SYNCPROC* proc, void* user);
    bool removeSync(HSYNC sync);
    void addDsp(HDSP dsp, DSPPROC* proc, void* user, int priority);
    bool removeDsp(HDSP dsp);
    void attachEncoder(HENCODE handle, std::unique_ptr<WavEncoder> encoder);
    HENCODE encoderHandle();
    bool encoderActive();
    // Closes the file; false when something could not be written.
    bool stopEncoder();

    // The stream whose DSP callback runs on this thread (0: none): callbacks may not
    // change their own stream.
    static DWORD inCallbackOf();

private:
    struct Sync {
        HSYNC handle;
        DWORD type;
        SYNCPROC* proc;
        void* user;
    };
    struct Dsp {
        HDSP handle;
        DSPPROC* proc;
        void* user;
        int priority;
    };
    static constexpr uint64_t kNone = ~uint64_t(0);
    static constexpr int kMaxBlocksPerRender = 16; // keeps the pending audio short
    static constexpr int kMaxChunk = kMaxBlocksPerRender * SynthVoices::kBlock;
    // About 0.4 ms of FluidSynth's work for controllers: a 64-frame block lasts 1.3 ms at 48000 Hz.
    static constexpr int kMaxEventsPerBlock = 1024;

    bool looping() const { return (flags_ & BASS_SAMPLE_LOOP) && lengthFrames_ > 0; }
    bool prepareLocked();
    void seekLocked(uint64_t frame, bool clearEffects);
    void renderBlocks();
    void watchTail(int frames);
    void fadeAtTheCap(int frames);
    uint32_t produce(void* out, uint32_t frames, std::vector<FiredSync>& fired, uint32_t* level);
    uint32_t finish(void* buffer, uint32_t frames);
    template <typename Sample>
    void fadeAtTheTurn(Sample* out, uint32_t frames) const;
    uint64_t frameOfEvent(size_t index) const { return timeline_.frameAt(song_->events[index].tick); }
    void fireMarks(DWORD type, const std::vector<TextMark>& marks, uint64_t from, uint64_t to, uint32_t offset,
                   std::vector<FiredSync>& fired);
    void fireEnd(uint32_t offset, std::vector<FiredSync>& fired);
    void fire(std::vector<FiredSync>& fired, const FiredSync& sync);

    const DWORD handle_;
    const DWORD flags_;
    const uint32_t rate_;
    const std::shared_ptr<const MidiSong> song_;
    const FontList fonts_;
    // Set again by setRender() only, before anything is rendered or sought.
    BASS_MIDI_RENDER render_;
    Timeline timeline_; // frames are computed when needed: no table per stream
    uint64_t lengthFrames_;
    uint64_t maxEndFrame_;

    mutable std::recursive_mutex mutex_;
    bool started_ = false;                // rendered or sought: the rendering settings are fixed
    std::unique_ptr<SynthVoices> voices_; // made by prepare(): a length probe needs none
    std::unique_ptr<PeakLimiter> limiter_;
    bool failed_ = false;
    uint32_t masterVolume_ = kMasterVolumeFull;
    uint64_t outFrame_ = 0;      // next frame delivered
    uint64_t synthFrame_ = 0;    // next frame the synthesiser renders
    uint64_t endFrame_ = kNone;  // where the audio ends, once the tail has died away
    uint64_t quietFrom_ = kNone; // first frame of the current quiet stretch after the last event
    size_t cursor_ = 0;          // next event to play
    uint32_t discard_ = 0;       // limiter delay still to drop after a seek
    // Rendered, not yet delivered: the limited samples (16-bit, or floating-point for a
    // BASS_SAMPLE_FLOAT stream), and what level readings report of them (interleaved, one
    // chunk, sized once).
    std::vector<int16_t> pending_;
    std::vector<float> pendingFloat_;
    std::vector<uint16_t> levelPending_;
    uint64_t pendingFirst_ = 0; // the output frame of pending_[0]
    uint32_t pendingFrames_ = 0;
    std::vector<float> left_, right_;
    std::vector<float> rawDelay_; // the limiter's delay, applied to the unlimited signal
    bool ended_ = false;
    BlockSink* flushTo_ = nullptr; // while the mixer renders: where a full list of syncs goes
    std::atomic<DWORD> activity_{BASS_ACTIVE_STOPPED};
    std::atomic<bool> freed_{false};
    std::atomic<bool> prepared_{false};
    std::vector<Sync> syncs_;
    std::vector<Dsp> dsps_;
    HENCODE encoderHandle_ = 0;
    std::unique_ptr<WavEncoder> encoder_;
};

} // namespace sonbrook
