#include "audio_output.h"

#include "transport_fade.h"

#include <SDL.h>

#include <algorithm>

namespace sonbrook {

namespace {
constexpr int kDeviceFrames = 1024;
constexpr size_t kMaxStreams = 64; // room reserved up front, so that adding rarely reallocates
constexpr size_t kSyncsPerBlock = 1024;
thread_local bool mixingThread = false;
} // namespace

AudioOutput::AudioOutput(uint32_t rate, SyncDispatcher& syncs)
    : rate_(rate), syncs_(syncs), fadeFrames_(transportFadeFrames(rate))
{
    streams_.reserve(kMaxStreams);
    fired_.reserve(kSyncsPerBlock);
}

std::unique_ptr<AudioOutput> AudioOutput::open(uint32_t rate, SyncDispatcher& syncs, int& error)
{
    // SDL would otherwise take over SIGINT and SIGTERM, and the program could no longer be
    // interrupted or terminated.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = BASS_ERROR_DRIVER;
        return nullptr;
    }
    std::unique_ptr<AudioOutput> output(new AudioOutput(rate, syncs));
    SDL_AudioSpec want{}, have{};
    want.freq = int(rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = &AudioOutput::callback;
    want.userdata = output.get();
    // The mixer's buffers are sized before the device starts calling it.
    output->scratch_.resize(2 * size_t(kDeviceFrames) * 4);
    output->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (output->device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        error = BASS_ERROR_DEVICE;
        return nullptr;
    }
    output->scratch_.resize(std::max<size_t>(output->scratch_.size(), 2 * size_t(have.samples)));
    // A fade-out is heard within one block.
    output->fadeFrames_ = std::min<uint32_t>(output->fadeFrames_, have.samples);
    output->fadeTail_.assign(2 * size_t(output->fadeFrames_), 0);
    output->latency_ = std::chrono::microseconds(uint64_t(have.samples) * 1000000 / rate);
    SDL_PauseAudioDevice(output->device_, 0);
    return output;
}

AudioOutput::~AudioOutput()
{
    SDL_CloseAudioDevice(device_); // waits for a running callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioOutput::onMixingThread()
{
    return mixingThread;
}

bool AudioOutput::add(std::shared_ptr<MidiStream> stream)
{
    std::lock_guard lock(mutex_);
    // The free marks the stream before it takes this lock to remove it: either it finds
    // the stream here, or the stream is refused here.
    if (stream->freed())
        return false;
    if (std::none_of(streams_.begin(), streams_.end(), [&](const Entry& e) { return e.stream == stream; }))
        streams_.push_back({std::move(stream)});
    return true;
}

void AudioOutput::remove(DWORD handle)
{
    std::lock_guard lock(mutex_);
    std::erase_if(streams_, [&](const Entry& e) { return e.stream->handle() == handle; });
}

void AudioOutput::fadeOut(DWORD handle)
{
    if (onMixingThread())
        return; // the mixer holds the lock
    std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(streams_.begin(), streams_.end(), [&](const Entry& e) { return e.stream->handle() == handle; });
    if (it == streams_.end() || it->held)
        return;
    MidiStream& stream = *it->stream;
    it->held = true;
    const uint32_t faded = it->faded;
    it->faded = 0;
    uint32_t got = 0;
    fired_.clear();
    // Silent when it was not playing, or still fading in from silence.
    if (stream.activity() != BASS_ACTIVE_PLAYING || stream.freed() || faded == 0
        || !stream.mix(scratch_.data(), fadeFrames_, got, fired_, *this))
        return;
    const float level = float(std::min(faded, fadeFrames_)) / float(fadeFrames_);
    for (uint32_t i = 0; i < got; ++i) {
        int16_t* frame = scratch_.data() + 2 * i;
        fadeFrame(frame, i, fadeFrames_, false);
        for (int c = 0; c < 2; ++c)
            fadeTail_[2 * i + c] =
                int16_t(std::clamp(int(fadeTail_[2 * i + c]) + int(float(frame[c]) * level), -32768, 32767));
    }
    fadeTailFrames_ = std::max(fadeTailFrames_, got);
    if (got < fadeFrames_) {
        stream.setActivity(BASS_ACTIVE_STOPPED); // it ended within the fade
        streams_.erase(it);
    }
}

void AudioOutput::release(DWORD handle)
{
    std::lock_guard lock(mutex_);
    for (Entry& e : streams_)
        if (e.stream->handle() == handle)
            e.held = false;
}

void AudioOutput::callback(void* self, uint8_t* out, int bytes)
{
    mixingThread = true;
    static_cast<AudioOutput*>(self)->mix(reinterpret_cast<int16_t*>(out), bytes / int(MidiStream::kBytesPerFrame));
}

void AudioOutput::mix(int16_t* out, int frames)
{
    std::fill(out, out + 2 * frames, int16_t(0));
    blockStart_ = std::chrono::steady_clock::now();
    frames = std::min(frames, int(scratch_.size() / 2));
    std::lock_guard lock(mutex_);
    // What was faded out since the last block comes first, right after the audio it continues.
    const uint32_t tail = std::min(fadeTailFrames_, uint32_t(frames));
    std::copy(fadeTail_.begin(), fadeTail_.begin() + 2 * tail, out);
    std::fill(fadeTail_.begin(), fadeTail_.end(), int16_t(0));
    fadeTailFrames_ = 0;
    for (size_t i = 0; i < streams_.size();) {
        Entry& entry = streams_[i];
        MidiStream& stream = *entry.stream;
        uint32_t got = 0;
        fired_.clear();
        // A stream that another thread holds (a seek, say) sits this block out.
        if (entry.held || stream.activity() != BASS_ACTIVE_PLAYING || stream.freed()
            || !stream.mix(scratch_.data(), uint32_t(frames), got, fired_, *this)) {
            ++i;
            continue;
        }
        for (uint32_t f = 0; f < got && entry.faded < fadeFrames_; ++f, ++entry.faded)
            fadeFrame(scratch_.data() + 2 * f, entry.faded, fadeFrames_, true);
        for (uint32_t s = 0; s < 2 * got; ++s)
            out[s] = int16_t(std::clamp(int(out[s]) + scratch_[s], -32768, 32767));
        if (got < uint32_t(frames)) {
            stream.setActivity(BASS_ACTIVE_STOPPED);
            streams_.erase(streams_.begin() + long(i));
        } else {
            ++i;
        }
    }
}

void AudioOutput::delivered(MidiStream& stream, const std::vector<FiredSync>& fired, bool ended)
{
    // The block sounds once the device has played what it holds, or once it is handed
    // over, if rendering it took longer than that.
    const auto heard = std::max(blockStart_ + latency_, std::chrono::steady_clock::now());
    auto at = [&](uint32_t frame) { return heard + std::chrono::microseconds(uint64_t(frame) * 1000000 / rate_); };
    for (const auto& f : fired)
        syncs_.post({at(f.frame), stream.handle(), f.proc, f.sync, f.data, f.user});
    if (ended && (stream.flags() & BASS_STREAM_AUTOFREE))
        syncs_.post({at(fired.empty() ? 0 : fired.back().frame), stream.handle(), nullptr, 0, 0, nullptr});
}

} // namespace sonbrook
