#include "midi_stream.h"

#include "state_replay.h"
#include "timeline.h"
#include "transport_fade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sonbrook {

namespace {
// Below this the tail counts as silent: under one step of 16-bit audio.
constexpr float kQuiet = 1.0f / 32768;
constexpr uint32_t kQuietMs = 100;        // how long the tail must stay silent once its voices are gone
constexpr uint32_t kQuietVoicesMs = 1000; // ... or while voices still sound below hearing

thread_local DWORD callbackStream = 0;

int16_t toSample(float x)
{
    return int16_t(std::clamp(std::lrintf(x * 32767.0f), -32768L, 32767L));
}

// Full scale on the level scale when the synthesiser's output is past it, else 0 (to be read
// from the written sample).
uint16_t overloads(float x)
{
    return std::fabs(x) > 1.0f ? 32768 : 0;
}
} // namespace

DWORD MidiStream::inCallbackOf()
{
    return callbackStream;
}

MidiStream::MidiStream(DWORD handle, std::shared_ptr<const MidiSong> song, uint32_t rate, DWORD flags, FontList fonts)
    : handle_(handle), flags_(flags), rate_(rate), song_(std::move(song)), fonts_(std::move(fonts)),
      timeline_(*song_, rate_), lengthFrames_(timeline_.frameAt(song_->lastTick)),
      maxEndFrame_(lengthFrames_ + uint64_t(kMaxTailSeconds) * rate_)
{}

bool MidiStream::prepare()
{
    std::lock_guard lock(mutex_);
    return prepareLocked();
}

bool MidiStream::validRender(const BASS_MIDI_RENDER& render)
{
    const auto inRange = [](double level, double max) { return level >= 0 && level <= max; };
    const DWORD interp = render.interpolation;
    return inRange(render.reverbLevel, kMaxReverbLevel) && inRange(render.chorusLevel, kMaxChorusLevel)
           && render.voices >= kMinVoices && render.voices <= kMaxVoices
           && (interp == BASS_MIDI_INTERP_NONE || interp == BASS_MIDI_INTERP_LINEAR || interp == BASS_MIDI_INTERP_4TH
               || interp == BASS_MIDI_INTERP_7TH)
           && render.transpose >= -kMaxTranspose && render.transpose <= kMaxTranspose && render.tempo >= kMinTempo
           && render.tempo <= kMaxTempo && render.mute <= 0xFFFF && render.solo <= 0xFFFF;
}

int MidiStream::setRender(const BASS_MIDI_RENDER& render)
{
    std::lock_guard lock(mutex_);
    if (started_ || activity() != BASS_ACTIVE_STOPPED) // played: its preparation may run already
        return BASS_ERROR_ALREADY;
    render_ = render;
    timeline_ = Timeline(*song_, rate_, render.tempo);
    lengthFrames_ = timeline_.frameAt(song_->lastTick);
    maxEndFrame_ = lengthFrames_ + uint64_t(kMaxTailSeconds) * rate_;
    return BASS_OK;
}

bool MidiStream::prepareLocked()
{
    started_ = true;
    if (voices_ || failed_)
        return !failed_;
    auto voices = std::make_unique<SynthVoices>(rate_, fonts_, *song_, render_);
    prepared_ = true;
    if (!voices->loaded()) {
        failed_ = true;
        return false;
    }
    voices_ = std::move(voices);
    limiter_ = std::make_unique<PeakLimiter>(rate_);
    left_.resize(kMaxChunk);
    right_.resize(kMaxChunk);
    if (isFloat())
        pendingFloat_.resize(2 * kMaxChunk);
    else
        pending_.resize(2 * kMaxChunk);
    levelPending_.resize(2 * kMaxChunk);
    rawDelay_.resize(2 * PeakLimiter::kDelay);
    voices_->setMasterVolume(masterVolume_);
    seekLocked(outFrame_, false);
    return true;
}

void MidiStream::seekLocked(uint64_t frame, bool clearEffects)
{
    outFrame_ = frame;
    ended_ = false;
    endFrame_ = kNone;
    quietFrom_ = kNone;
    pendingFirst_ = frame;
    pendingFrames_ = 0;
    const auto& events = song_->events;
    cursor_ = std::partition_point(events.begin(), events.end(),
                                   [&](const MidiEvent& e) { return timeline_.frameAt(e.tick) < frame; })
              - events.begin();
    if (!voices_)
        return; // set up by prepare()
    voices_->reset(clearEffects);
    voices_->setMasterVolume(masterVolume_);
    // Restore programs, controllers, pitch and SysEx state without sounding any note.
    replayState(*song_, cursor_, [this](const MidiEvent& e) { voices_->restore(e, *song_); });
    limiter_->reset();
    std::fill(rawDelay_.begin(), rawDelay_.end(), 0.0f);
    synthFrame_ = frame;
    discard_ = PeakLimiter::kDelay;
}

// Renders whole synthesiser blocks into the pending chunk. Events are played before the
// block that contains them.
void MidiStream::renderBlocks()
{
    constexpr int kBlock = SynthVoices::kBlock;
    constexpr int kDelay = PeakLimiter::kDelay;
    const size_t count = song_->events.size();
    // A block plays a bounded number of events, so that no file can stall the mixer; the
    // rest wait for the blocks after.
    for (int played = 0; played < kMaxEventsPerBlock && cursor_ < count && frameOfEvent(cursor_) < synthFrame_ + kBlock;
         ++played)
        voices_->play(song_->events[cursor_++], *song_);
    int blocks = kMaxBlocksPerRender;
    if (cursor_ < count) {
        const uint64_t next = std::max(frameOfEvent(cursor_), synthFrame_);
        blocks = int(std::clamp<uint64_t>((next - synthFrame_) / kBlock, 1, kMaxBlocksPerRender));
    }
    // A loop needs audio up to its end only (plus what the limiter holds back).
    if (looping() && lengthFrames_ + kDelay > synthFrame_)
        blocks = int(std::clamp<uint64_t>((lengthFrames_ + kDelay - synthFrame_ + kBlock - 1) / kBlock, 1, blocks));
    const int frames = blocks * kBlock;
    voices_->render(left_.data(), right_.data(), frames);
    watchTail(frames);

    // Level readings are what is written, except where the synthesiser overloaded: the signal
    // before the limiter, delayed as the limiter delays it, tells where.
    const int skip = int(std::min<uint32_t>(discard_, frames));
    discard_ -= skip;
    uint16_t* level = levelPending_.data();
    for (int i = skip; i < frames; ++i) {
        const bool old = i < kDelay;
        *level++ = overloads(old ? rawDelay_[2 * i] : left_[i - kDelay]);
        *level++ = overloads(old ? rawDelay_[2 * i + 1] : right_[i - kDelay]);
    }
    for (int i = 0; i < kDelay; ++i) {
        rawDelay_[2 * i] = left_[frames - kDelay + i];
        rawDelay_[2 * i + 1] = right_[frames - kDelay + i];
    }

    limiter_->process(left_.data(), right_.data(), frames);
    fadeAtTheCap(frames);
    level = levelPending_.data();
    if (isFloat()) {
        float* out = pendingFloat_.data();
        for (int i = skip; i < frames; ++i, out += 2, level += 2) {
            out[0] = left_[i];
            out[1] = right_[i];
            for (int c = 0; c < 2; ++c)
                if (!level[c])
                    level[c] = uint16_t(std::min(std::abs(int(toSample(out[c]))), 32767));
        }
    } else {
        int16_t* out = pending_.data();
        for (int i = skip; i < frames; ++i, out += 2, level += 2) {
            out[0] = toSample(left_[i]);
            out[1] = toSample(right_[i]);
            for (int c = 0; c < 2; ++c)
                if (!level[c])
                    level[c] = uint16_t(std::min(std::abs(int(out[c])), 32767));
        }
    }
    pendingFirst_ = synthFrame_ + uint64_t(skip) - kDelay;
    pendingFrames_ = uint32_t(frames - skip);
    synthFrame_ += frames;
}

// A tail cut at the cap fades out over its last 10 ms rather than stopping with a click.
// `left_` and `right_` hold the limiter's output: frame i is output frame synthFrame_ + i - kDelay.
void MidiStream::fadeAtTheCap(int frames)
{
    const uint64_t fade = std::max<uint32_t>(1, rate_ / 100);
    const uint64_t fadeFrom = maxEndFrame_ - fade + PeakLimiter::kDelay; // in the synthesiser's frames
    if (looping() || synthFrame_ + uint64_t(frames) <= fadeFrom)
        return;
    for (int i = 0; i < frames; ++i) {
        const uint64_t out = synthFrame_ + uint64_t(i) - PeakLimiter::kDelay;
        if (out + PeakLimiter::kDelay < fadeFrom)
            continue;
        const float gain = out >= maxEndFrame_ ? 0.0f : float(maxEndFrame_ - out) / float(fade);
        left_[i] *= gain;
        right_[i] *= gain;
    }
}

// After the last event, finds where the voices and effects have died away. Output frames
// carry the numbers of the synthesiser frames they come from (the limiter's delay is dropped).
void MidiStream::watchTail(int frames)
{
    if (looping() || endFrame_ != kNone)
        return;
    for (int i = 0; i < frames; ++i) {
        const uint64_t frame = synthFrame_ + uint64_t(i);
        if (frame < lengthFrames_)
            continue;
        if (std::fabs(left_[i]) >= kQuiet || std::fabs(right_[i]) >= kQuiet)
            quietFrom_ = kNone;
        else if (quietFrom_ == kNone)
            quietFrom_ = frame;
    }
    const uint64_t end = synthFrame_ + uint64_t(frames);
    if (quietFrom_ != kNone) {
        const uint64_t quiet = end - quietFrom_;
        const bool idle = voices_->activeVoices() == 0;
        if (quiet * 1000 >= uint64_t(idle ? kQuietMs : kQuietVoicesMs) * rate_)
            endFrame_ = quietFrom_;
    }
    if (endFrame_ == kNone && end >= maxEndFrame_)
        endFrame_ = maxEndFrame_;
}

uint32_t MidiStream::produce(void* out, uint32_t frames, std::vector<FiredSync>& fired, uint32_t* level)
{
    const uint32_t frameBytes = bytesPerFrame();
    auto* bytes = static_cast<uint8_t*>(out);
    uint32_t done = 0;
    while (done < frames) {
        if (looping() && outFrame_ >= lengthFrames_) {
            fireEnd(done, fired);
            seekLocked(0, false); // voices and controllers reset; effects ring on across the loop
        }
        if (!looping() && outFrame_ >= endFrame_)
            break;
        // A quiet stretch of the tail is held back until it is known whether the audio ends
        // there; the mixer cannot wait for that (up to a second of rendering), so it plays it.
        const uint64_t limit = looping()            ? lengthFrames_
                               : endFrame_ != kNone ? endFrame_
                               : flushTo_           ? kNone
                                                    : quietFrom_;
        if (outFrame_ >= limit || outFrame_ >= pendingFirst_ + pendingFrames_) {
            renderBlocks();
            continue;
        }
        uint32_t n = uint32_t(std::min<uint64_t>(frames - done, limit - outFrame_));
        if (outFrame_ < pendingFirst_) {
            // Held back, then followed by sound after all: it was silence (under one step).
            n = uint32_t(std::min<uint64_t>(n, pendingFirst_ - outFrame_));
            std::memset(bytes + size_t(done) * frameBytes, 0, size_t(n) * frameBytes);
        } else {
            const size_t at = 2 * size_t(outFrame_ - pendingFirst_);
            n = uint32_t(std::min<uint64_t>(n, pendingFirst_ + pendingFrames_ - outFrame_));
            if (isFloat())
                std::memcpy(bytes + size_t(done) * frameBytes, pendingFloat_.data() + at, size_t(n) * frameBytes);
            else
                std::memcpy(bytes + size_t(done) * frameBytes, pending_.data() + at, size_t(n) * frameBytes);
            for (size_t i = at; level && i < at + 2 * n; i += 2) {
                level[0] = std::max<uint32_t>(level[0], levelPending_[i]);
                level[1] = std::max<uint32_t>(level[1], levelPending_[i + 1]);
            }
            if (looping() && isFloat())
                fadeAtTheTurn(reinterpret_cast<float*>(bytes) + 2 * done, n);
            else if (looping())
                fadeAtTheTurn(reinterpret_cast<int16_t*>(bytes) + 2 * done, n);
        }
        fireMarks(BASS_SYNC_MIDI_LYRIC, song_->lyrics, outFrame_, outFrame_ + n, done, fired);
        fireMarks(BASS_SYNC_MIDI_TEXT, song_->texts, outFrame_, outFrame_ + n, done, fired);
        outFrame_ += n;
        done += n;
    }
    // A read that ends where a quiet stretch begins learns whether the audio ends there, so
    // that the end is signalled with the last of the audio, not by a read that finds nothing.
    while (!flushTo_ && !looping() && endFrame_ == kNone && quietFrom_ != kNone && outFrame_ >= quietFrom_)
        renderBlocks();
    if (!looping() && outFrame_ >= endFrame_ && !ended_) {
        fireEnd(done, fired);
        ended_ = true;
    }
    return done;
}

// A loop cuts the voices sounding at its end: the audio fades out before the turn and in after it.
template <typename Sample>
void MidiStream::fadeAtTheTurn(Sample* out, uint32_t frames) const
{
    const uint64_t fade = transportFadeFrames(rate_);
    if (lengthFrames_ < 2 * fade)
        return;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint64_t frame = outFrame_ + i;
        if (frame < fade)
            fadeFrame(out + 2 * i, uint32_t(frame), uint32_t(fade), true);
        else if (frame >= lengthFrames_ - fade)
            fadeFrame(out + 2 * i, uint32_t(frame - (lengthFrames_ - fade)), uint32_t(fade), false);
    }
}

void MidiStream::fireMarks(DWORD type, const std::vector<TextMark>& marks, uint64_t from, uint64_t to, uint32_t offset,
                           std::vector<FiredSync>& fired)
{
    for (const auto& s : syncs_) {
        if (s.type != type)
            continue;
        auto first = std::partition_point(marks.begin(), marks.end(),
                                          [&](const TextMark& m) { return timeline_.frameAt(m.tick) < from; });
        for (auto it = first; it != marks.end(); ++it) {
            const uint64_t frame = timeline_.frameAt(it->tick);
            if (frame >= to)
                break;
            fire(fired,
                 {s.handle, s.proc, s.user, handle_, DWORD(it - marks.begin()), uint32_t(frame - from + offset)});
        }
    }
}

void MidiStream::fireEnd(uint32_t offset, std::vector<FiredSync>& fired)
{
    for (const auto& s : syncs_)
        if (s.type == BASS_SYNC_END)
            fire(fired, {s.handle, s.proc, s.user, handle_, 0, offset});
}

void MidiStream::fire(std::vector<FiredSync>& fired, const FiredSync& sync)
{
    // The mixer's list is sized once: a full one goes to the sink, so that it never grows
    // on the mixing thread.
    if (flushTo_ && fired.size() == fired.capacity()) {
        flushTo_->delivered(*this, fired, false);
        fired.clear();
    }
    fired.push_back(sync);
}

// Runs the DSP chain (highest priority first; equal priorities in the order they were
// set) and the encoder over what was produced.
uint32_t MidiStream::finish(void* buffer, uint32_t frames)
{
    const uint32_t delivered = frames * bytesPerFrame();
    if (delivered == 0)
        return 0;
    if (!dsps_.empty()) {
        callbackStream = handle_;
        for (const auto& d : dsps_)
            d.proc(d.handle, handle_, buffer, delivered, d.user);
        callbackStream = 0;
    }
    if (encoder_)
        encoder_->write(buffer, delivered);
    return delivered;
}

int64_t MidiStream::decode(void* buffer, uint32_t bytes, std::vector<FiredSync>& fired, uint32_t* level)
{
    std::lock_guard lock(mutex_);
    if (!prepareLocked())
        return -1;
    return finish(buffer, produce(buffer, bytes / bytesPerFrame(), fired, level));
}

bool MidiStream::mix(int16_t* buffer, uint32_t frames, uint32_t& got, std::vector<FiredSync>& fired, BlockSink& sink)
{
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    flushTo_ = &sink;
    got = voices_ ? produce(buffer, frames, fired, nullptr) : 0;
    flushTo_ = nullptr;
    finish(buffer, got);
    sink.delivered(*this, fired, got < frames);
    return true;
}

uint64_t MidiStream::positionBytes()
{
    std::lock_guard lock(mutex_);
    return outFrame_ * bytesPerFrame();
}

bool MidiStream::seek(uint64_t bytes, const std::function<void()>& dropQueued)
{
    std::lock_guard lock(mutex_);
    started_ = true;
    const uint64_t frame = bytes / bytesPerFrame();
    if (frame > lengthFrames_)
        return false;
    seekLocked(frame, true);
    if (dropQueued)
        dropQueued();
    return true;
}

bool MidiStream::ended()
{
    std::lock_guard lock(mutex_);
    return failed_ || ended_;
}

void MidiStream::setMasterVolume(uint32_t volume)
{
    std::lock_guard lock(mutex_);
    masterVolume_ = volume;
    if (voices_)
        voices_->setMasterVolume(volume);
}

bool MidiStream::mark(DWORD type, DWORD index, BASS_MIDI_MARK& out) const
{
    const bool inTicks = type & BASS_MIDI_MARK_TICK;
    type &= ~BASS_MIDI_MARK_TICK;
    const std::vector<TextMark>* marks = type == BASS_MIDI_MARK_LYRIC   ? &song_->lyrics
                                         : type == BASS_MIDI_MARK_TEXT  ? &song_->texts
                                         : type == BASS_MIDI_MARK_COPY  ? &song_->copyrights
                                         : type == BASS_MIDI_MARK_TRACK ? &song_->trackNames
                                                                        : nullptr;
    if (!marks || index >= marks->size())
        return false;
    const TextMark& m = (*marks)[index];
    out.track = m.track;
    out.pos = inTicks ? m.tick : DWORD(std::min<uint64_t>(timeline_.frameAt(m.tick) * bytesPerFrame(), 0xFFFFFFFFu));
    out.text = song_->textOf(m);
    return true;
}

const char* MidiStream::trackTexts(DWORD track) const
{
    const auto& blocks = song_->trackTexts;
    if (track >= blocks.size() || blocks[track].empty())
        return nullptr;
    return blocks[track].c_str();
}

const char* MidiStream::damage() const
{
    return song_->truncated ? "The MIDI file is cut short: a track ends before the size it announces, or the file "
                              "holds more tracks than are read; what is missing is not played"
                            : nullptr;
}

void MidiStream::addSync(HSYNC sync, DWORD type, SYNCPROC* proc, void* user)
{
    std::lock_guard lock(mutex_);
    syncs_.push_back({sync, type, proc, user});
}

bool MidiStream::removeSync(HSYNC sync)
{
    std::lock_guard lock(mutex_);
    return std::erase_if(syncs_, [&](const Sync& s) { return s.handle == sync; }) > 0;
}

void MidiStream::addDsp(HDSP dsp, DSPPROC* proc, void* user, int priority)
{
    std::lock_guard lock(mutex_);
    auto at = std::find_if(dsps_.begin(), dsps_.end(), [&](const Dsp& d) { return d.priority < priority; });
    dsps_.insert(at, {dsp, proc, user, priority});
}

bool MidiStream::removeDsp(HDSP dsp)
{
    std::lock_guard lock(mutex_);
    return std::erase_if(dsps_, [&](const Dsp& d) { return d.handle == dsp; }) > 0;
}

void MidiStream::attachEncoder(HENCODE handle, std::unique_ptr<WavEncoder> encoder)
{
    std::lock_guard lock(mutex_);
    encoderHandle_ = handle;
    encoder_ = std::move(encoder);
}

HENCODE MidiStream::encoderHandle()
{
    std::lock_guard lock(mutex_);
    return encoder_ ? encoderHandle_ : 0;
}

bool MidiStream::encoderActive()
{
    std::lock_guard lock(mutex_);
    return encoder_ && encoder_->active();
}

bool MidiStream::stopEncoder()
{
    std::lock_guard lock(mutex_);
    const bool written = !encoder_ || encoder_->close(); // patches the header with the final sizes
    encoder_.reset();
    encoderHandle_ = 0;
    return written;
}

} // namespace sonbrook
