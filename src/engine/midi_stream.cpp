#include "midi_stream.h"

#include "state_replay.h"
#include "timeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sonbrook {

namespace {
constexpr int kMaxBlocksPerRender = 16; // keeps the pending audio short

int16_t toSample(float x)
{
    return int16_t(std::clamp(std::lrintf(x * 32767.0f), -32768L, 32767L));
}
} // namespace

MidiStream::MidiStream(DWORD handle, std::shared_ptr<const MidiSong> song, uint32_t rate, DWORD flags,
                       std::vector<std::string> fontPaths)
    : handle_(handle), flags_(flags), rate_(rate), song_(std::move(song)), fontPaths_(std::move(fontPaths)),
      timeline_(*song_, rate_), lengthFrames_(timeline_.frameAt(song_->lastTick))
{
}

void MidiStream::ensureVoices()
{
    if (voices_) return;
    voices_ = std::make_unique<SynthVoices>(rate_, fontPaths_);
    limiter_ = std::make_unique<PeakLimiter>(rate_);
    voices_->setMasterVolume(masterVolume_);
    seekLocked(outFrame_);
}

void MidiStream::seekLocked(uint64_t frame)
{
    outFrame_ = frame;
    ended_ = false;
    pending_.clear();
    pendingRead_ = 0;
    const auto& events = song_->events;
    cursor_ = std::partition_point(events.begin(), events.end(),
                                   [&](const MidiEvent& e) { return timeline_.frameAt(e.tick) < frame; })
              - events.begin();
    if (!voices_) return; // set up on first render
    voices_->reset();
    voices_->setMasterVolume(masterVolume_);
    // Restore programs, controllers, pitch and SysEx state without sounding any note.
    replayState(*song_, cursor_, [this](const MidiEvent& e) { voices_->play(e, *song_); });
    limiter_->reset();
    synthFrame_ = frame;
    discard_ = PeakLimiter::kDelay;
}

// Renders whole synthesiser blocks. Events are played before the block that contains them.
void MidiStream::renderBlocks()
{
    constexpr int kBlock = SynthVoices::kBlock;
    const size_t count = song_->events.size();
    while (cursor_ < count && frameOfEvent(cursor_) < synthFrame_ + kBlock) voices_->play(song_->events[cursor_++], *song_);
    int blocks = kMaxBlocksPerRender;
    if (cursor_ < count)
        blocks = int(std::clamp<uint64_t>((frameOfEvent(cursor_) - synthFrame_) / kBlock, 1, kMaxBlocksPerRender));
    const int frames = blocks * kBlock;
    left_.resize(frames);
    right_.resize(frames);
    voices_->render(left_.data(), right_.data(), frames);
    limiter_->process(left_.data(), right_.data(), frames);
    synthFrame_ += frames;

    const int skip = int(std::min<uint32_t>(discard_, frames));
    discard_ -= skip;
    if (pendingRead_ > 0 && pendingRead_ == pending_.size()) pending_.clear(), pendingRead_ = 0;
    const size_t at = pending_.size();
    pending_.resize(at + 2 * size_t(frames - skip));
    int16_t* out = pending_.data() + at;
    for (int i = skip; i < frames; ++i) {
        *out++ = toSample(left_[i]);
        *out++ = toSample(right_[i]);
    }
}

uint32_t MidiStream::produce(int16_t* out, uint32_t frames, std::vector<FiredSync>& fired)
{
    uint32_t done = 0;
    while (done < frames) {
        if (outFrame_ >= lengthFrames_) {
            fireEnd(done, fired);
            if (!(flags_ & BASS_SAMPLE_LOOP) || lengthFrames_ == 0) {
                ended_ = true;
                break;
            }
            seekLocked(0);
        }
        ensureVoices();
        const uint32_t take = uint32_t(std::min<uint64_t>(frames - done, lengthFrames_ - outFrame_));
        uint32_t copied = 0;
        while (copied < take) {
            if (pendingRead_ == pending_.size()) renderBlocks();
            const uint32_t n = uint32_t(std::min<size_t>(take - copied, (pending_.size() - pendingRead_) / 2));
            std::memcpy(out + 2 * (done + copied), pending_.data() + pendingRead_, n * kBytesPerFrame);
            pendingRead_ += 2 * n;
            copied += n;
        }
        fireMarks(BASS_SYNC_MIDI_LYRIC, song_->lyrics, outFrame_, outFrame_ + take, done, fired);
        fireMarks(BASS_SYNC_MIDI_TEXT, song_->texts, outFrame_, outFrame_ + take, done, fired);
        outFrame_ += take;
        done += take;
    }
    return done;
}

void MidiStream::fireMarks(DWORD type, const std::vector<TextMark>& marks, uint64_t from, uint64_t to,
                           uint32_t offset, std::vector<FiredSync>& fired) const
{
    for (const auto& s : syncs_) {
        if (s.type != type) continue;
        auto first = std::partition_point(marks.begin(), marks.end(),
                                          [&](const TextMark& m) { return timeline_.frameAt(m.tick) < from; });
        for (auto it = first; it != marks.end(); ++it) {
            const uint64_t frame = timeline_.frameAt(it->tick);
            if (frame >= to) break;
            fired.push_back({s.handle, s.proc, s.user, handle_, DWORD(it - marks.begin()), uint32_t(frame - from + offset)});
        }
    }
}

void MidiStream::fireEnd(uint32_t offset, std::vector<FiredSync>& fired) const
{
    if (ended_) return; // only once per end
    for (const auto& s : syncs_)
        if (s.type == BASS_SYNC_END) fired.push_back({s.handle, s.proc, s.user, handle_, 0, offset});
}

uint32_t MidiStream::deliver(void* buffer, uint32_t bytes, std::vector<FiredSync>& fired)
{
    std::lock_guard lock(mutex_);
    const uint32_t frames = produce(static_cast<int16_t*>(buffer), bytes / kBytesPerFrame, fired);
    const uint32_t delivered = frames * kBytesPerFrame;
    if (delivered == 0) return 0;
    // Highest priority first; equal priorities in the order they were set.
    for (const auto& d : dsps_) d.proc(d.handle, handle_, buffer, delivered, d.user);
    if (encoder_) encoder_->write(buffer, delivered);
    return delivered;
}

uint64_t MidiStream::positionBytes()
{
    std::lock_guard lock(mutex_);
    return outFrame_ * kBytesPerFrame;
}

bool MidiStream::seek(uint64_t bytes)
{
    std::lock_guard lock(mutex_);
    const uint64_t frame = bytes / kBytesPerFrame;
    if (frame > lengthFrames_) return false;
    seekLocked(frame);
    return true;
}

bool MidiStream::ended()
{
    std::lock_guard lock(mutex_);
    if (flags_ & BASS_SAMPLE_LOOP) return lengthFrames_ == 0 && outFrame_ >= lengthFrames_;
    return outFrame_ >= lengthFrames_;
}

DWORD MidiStream::activity()
{
    std::lock_guard lock(mutex_);
    return activity_;
}

void MidiStream::setActivity(DWORD state)
{
    std::lock_guard lock(mutex_);
    activity_ = state;
}

void MidiStream::setMasterVolume(uint32_t volume)
{
    std::lock_guard lock(mutex_);
    masterVolume_ = volume;
    if (voices_) voices_->setMasterVolume(volume);
}

bool MidiStream::mark(DWORD type, DWORD index, BASS_MIDI_MARK& out) const
{
    const bool inTicks = type & BASS_MIDI_MARK_TICK;
    type &= ~BASS_MIDI_MARK_TICK;
    const std::vector<TextMark>* marks = type == BASS_MIDI_MARK_LYRIC ? &song_->lyrics
                                         : type == BASS_MIDI_MARK_TEXT ? &song_->texts
                                                                        : nullptr;
    if (!marks || index >= marks->size()) return false;
    const TextMark& m = (*marks)[index];
    out.track = m.track;
    out.pos = inTicks ? m.tick : DWORD(std::min<uint64_t>(timeline_.frameAt(m.tick) * kBytesPerFrame, 0xFFFFFFFFu));
    out.text = song_->textOf(m);
    return true;
}

const char* MidiStream::trackTexts(DWORD track) const
{
    const auto& blocks = song_->trackTexts;
    if (track >= blocks.size() || blocks[track].empty()) return nullptr;
    return blocks[track].c_str();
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

void MidiStream::stopEncoder()
{
    std::lock_guard lock(mutex_);
    encoder_.reset(); // closes the file with its final sizes
    encoderHandle_ = 0;
}

} // namespace sonbrook
