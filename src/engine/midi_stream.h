// One MIDI stream: sequencer, voices, limiter, DSP chain, syncs and an optional WAV encoder.
// Every public method is safe to call from any thread.
#pragma once

#include "engine.h"
#include "midi_file.h"
#include "peak_limiter.h"
#include "synth_voices.h"
#include "timeline.h"
#include "wav_encoder.h"

#include <memory>
#include <mutex>
#include <string>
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

class MidiStream {
public:
    static constexpr uint32_t kBytesPerFrame = 4; // 16-bit stereo

    MidiStream(DWORD handle, std::shared_ptr<const MidiSong> song, uint32_t rate, DWORD flags,
               std::vector<std::string> fontPaths);

    DWORD handle() const { return handle_; }
    DWORD flags() const { return flags_; }
    uint32_t rate() const { return rate_; }
    bool isDecode() const { return flags_ & BASS_STREAM_DECODE; }
    uint64_t lengthBytes() const { return lengthFrames_ * kBytesPerFrame; }

    // Produces up to `bytes` of audio through the DSP chain and the encoder; fewer at the end.
    // Syncs reached are appended to `fired` for the caller to run outside the stream's lock.
    uint32_t deliver(void* buffer, uint32_t bytes, std::vector<FiredSync>& fired);

    uint64_t positionBytes();
    bool seek(uint64_t bytes);
    bool ended();

    // Playing state of a non-decode stream.
    DWORD activity();
    void setActivity(DWORD state);

    void setMasterVolume(uint32_t volume);
    bool mark(DWORD type, DWORD index, BASS_MIDI_MARK& out) const;
    const char* trackTexts(DWORD track) const;

    void addSync(HSYNC sync, DWORD type, SYNCPROC* proc, void* user);
    bool removeSync(HSYNC sync);
    void addDsp(HDSP dsp, DSPPROC* proc, void* user, int priority);
    bool removeDsp(HDSP dsp);
    void attachEncoder(HENCODE handle, std::unique_ptr<WavEncoder> encoder);
    HENCODE encoderHandle();
    bool encoderActive();
    void stopEncoder();

private:
    struct Sync { HSYNC handle; DWORD type; SYNCPROC* proc; void* user; };
    struct Dsp { HDSP handle; DSPPROC* proc; void* user; int priority; };

    void ensureVoices();
    void seekLocked(uint64_t frame);
    void renderBlocks();
    uint32_t produce(int16_t* out, uint32_t frames, std::vector<FiredSync>& fired);
    uint64_t frameOfEvent(size_t index) const { return timeline_.frameAt(song_->events[index].tick); }
    void fireMarks(DWORD type, const std::vector<TextMark>& marks, uint64_t from, uint64_t to, uint32_t offset,
                   std::vector<FiredSync>& fired) const;
    void fireEnd(uint32_t offset, std::vector<FiredSync>& fired) const;

    const DWORD handle_;
    const DWORD flags_;
    const uint32_t rate_;
    const std::shared_ptr<const MidiSong> song_;
    const std::vector<std::string> fontPaths_;
    const Timeline timeline_; // frames are computed when needed: no table per stream
    const uint64_t lengthFrames_;

    mutable std::recursive_mutex mutex_;
    std::unique_ptr<SynthVoices> voices_; // created on first use: a length probe needs none
    std::unique_ptr<PeakLimiter> limiter_;
    uint32_t masterVolume_ = kMasterVolumeFull;
    uint64_t outFrame_ = 0; // next frame delivered
    uint64_t synthFrame_ = 0; // next frame the synthesiser renders
    size_t cursor_ = 0; // next event to play
    uint32_t discard_ = 0; // limiter delay still to drop after a seek
    std::vector<int16_t> pending_; // rendered, not yet delivered (interleaved)
    size_t pendingRead_ = 0;
    std::vector<float> left_, right_;
    bool ended_ = false;
    DWORD activity_ = BASS_ACTIVE_STOPPED;
    std::vector<Sync> syncs_;
    std::vector<Dsp> dsps_;
    HENCODE encoderHandle_ = 0;
    std::unique_ptr<WavEncoder> encoder_;
};

} // namespace sonbrook
