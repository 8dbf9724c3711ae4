#include "audio_output.h"

#include <SDL.h>

#include <algorithm>

namespace sonbrook {

std::unique_ptr<AudioOutput> AudioOutput::open(uint32_t rate, MixedHandler onMixed, int& error)
{
    // SDL would otherwise take over SIGINT and SIGTERM, and the program could no longer be
    // interrupted or terminated.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = BASS_ERROR_DRIVER;
        return nullptr;
    }
    std::unique_ptr<AudioOutput> output(new AudioOutput(rate, std::move(onMixed)));
    SDL_AudioSpec want{}, have{};
    want.freq = int(rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &AudioOutput::callback;
    want.userdata = output.get();
    output->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (output->device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        error = BASS_ERROR_DEVICE;
        return nullptr;
    }
    output->bufferFrames_ = have.samples;
    SDL_PauseAudioDevice(output->device_, 0);
    return output;
}

AudioOutput::~AudioOutput()
{
    SDL_CloseAudioDevice(device_); // waits for a running callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::add(std::shared_ptr<MidiStream> stream)
{
    std::lock_guard lock(mutex_);
    if (std::none_of(streams_.begin(), streams_.end(), [&](const auto& s) { return s == stream; }))
        streams_.push_back(std::move(stream));
}

void AudioOutput::remove(DWORD handle)
{
    std::lock_guard lock(mutex_);
    std::erase_if(streams_, [&](const auto& s) { return s->handle() == handle; });
}

void AudioOutput::callback(void* self, uint8_t* out, int bytes)
{
    static_cast<AudioOutput*>(self)->mix(reinterpret_cast<int16_t*>(out), bytes / int(MidiStream::kBytesPerFrame));
}

void AudioOutput::mix(int16_t* out, int frames)
{
    std::fill(out, out + 2 * frames, int16_t(0));
    // The block starts to sound once the device has played what it already holds.
    const auto heard = std::chrono::steady_clock::now() + std::chrono::microseconds(uint64_t(bufferFrames_) * 1000000 / rate_);
    scratch_.resize(size_t(2 * frames));
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < streams_.size();) {
        MidiStream& stream = *streams_[i];
        if (stream.activity() != BASS_ACTIVE_PLAYING) {
            ++i;
            continue;
        }
        fired_.clear();
        const uint32_t got = stream.deliver(scratch_.data(), uint32_t(frames) * MidiStream::kBytesPerFrame, fired_)
                             / MidiStream::kBytesPerFrame;
        for (uint32_t s = 0; s < 2 * got; ++s)
            out[s] = int16_t(std::clamp(int(out[s]) + scratch_[s], -32768, 32767));
        const bool ended = got < uint32_t(frames);
        if (ended) stream.setActivity(BASS_ACTIVE_STOPPED);
        onMixed_(stream, fired_, ended, heard);
        if (ended)
            streams_.erase(streams_.begin() + long(i));
        else
            ++i;
    }
}

} // namespace sonbrook
