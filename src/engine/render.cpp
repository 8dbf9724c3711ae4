#include "render.h"

#include "common/whole_seconds.h"
#include "render_parts.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace sonbrook {

namespace {

constexpr QWORD kBytesPerFrame = 4;

HSTREAM openPeakStream(const std::string& midiPath, const BASS_MIDI_RENDER& render)
{
    // The level is measured at the output rate, like every other level reading.
    return openMidiStream(midiPath, BASS_STREAM_DECODE, 0, render);
}

// A part whose level could not be read: full scale, so that nothing is raised.
constexpr int32_t kUnknownPeak = 32767;

// The peak of one part: its pre-roll renders and is dropped, then the levels are read to its end.
int32_t partPeak(HSTREAM stream, const RenderPart& part, bool last, const std::function<bool()>& carryOn)
{
    if (!BASS_ChannelSetPosition(stream, part.preRoll * kBytesPerFrame, BASS_POS_BYTE))
        return kUnknownPeak;
    std::vector<char> dropped(64 * 1024);
    for (QWORD left = (part.from - part.preRoll) * kBytesPerFrame; left;) {
        const DWORD got = BASS_ChannelGetData(stream, dropped.data(), DWORD(std::min<QWORD>(left, dropped.size())));
        if (got == DWORD(-1) || got == 0)
            return kUnknownPeak;
        left -= got;
    }
    return peakUntil(stream, last ? 0 : part.to * kBytesPerFrame, carryOn);
}

} // namespace

HSTREAM openMidiStream(const std::string& midiPath, DWORD flags, DWORD rate, const BASS_MIDI_RENDER& render)
{
    // Settings out of range are refused before the stream exists, so that the error code says so.
    if (!BASS_MIDI_StreamSetRender(0, &render))
        return 0;
    const HSTREAM stream = BASS_MIDI_StreamCreateFile(FALSE, midiPath.c_str(), 0, 0, flags, rate);
    if (stream)
        BASS_MIDI_StreamSetRender(stream, &render); // a new stream takes valid settings
    return stream;
}

int32_t measurePeak(const std::string& midiPath, const BASS_MIDI_RENDER& render, int threads,
                    const std::function<bool()>& carryOn, std::atomic<int>* secondsMeasured)
{
    // peakUntil asks after every second of audio: each question counts one.
    auto counted = [secondsMeasured](const std::function<bool()>& ask) {
        return [secondsMeasured, ask] {
            if (secondsMeasured)
                ++*secondsMeasured;
            return !ask || ask();
        };
    };
    const HSTREAM first = openPeakStream(midiPath, render);
    const auto rate = uint32_t(BASS_ChannelSeconds2Bytes(first, 1.0) / kBytesPerFrame);
    const std::vector<RenderPart> parts = planRenderParts(midiPath, rate, threads, render.tempo);
    if (parts.size() == 1) {
        const int32_t peak = getpeak(first, counted(carryOn));
        BASS_StreamFree(first);
        return peak;
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;
    int32_t peak = 0;
    size_t helpersDone = 0;
    // Takes parts until none is left, each on a synthesiser of its own started at its pre-roll,
    // as the rendering does: one that played another part first would sound otherwise.
    auto measure = [&](const std::function<bool()>& ask) {
        for (size_t i; !stop && (i = next++) < parts.size();) {
            const HSTREAM stream = openPeakStream(midiPath, render);
            const int32_t p = stream ? partPeak(stream, parts[i], i + 1 == parts.size(), ask) : kUnknownPeak;
            if (stream)
                BASS_StreamFree(stream);
            std::lock_guard lock(mutex);
            peak = std::max(peak, p);
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < std::min<int>(threads, int(parts.size())); ++t)
        helpers.emplace_back([&] {
            measure(counted([&] { return !stop; }));
            std::lock_guard lock(mutex);
            ++helpersDone;
            finished.notify_one();
        });
    auto ask = [&] {
        if (carryOn && !carryOn())
            stop = true;
        return !stop;
    };
    measure(counted(ask));
    {
        std::unique_lock lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return helpersDone == helpers.size(); })) {
            lock.unlock();
            if (!stop)
                ask(); // keeps the caller's events flowing
            lock.lock();
        }
    }
    for (auto& helper : helpers)
        helper.join();
    BASS_StreamFree(first);
    // The measuring synthesisers' memory, freed on threads now gone, goes back to the system
    // rather than idle beside the rendering's.
    malloc_trim(0);
    return std::min(peak, 32767);
}

int wholeSeconds(HSTREAM stream, QWORD bytes)
{
    return wholeSeconds(BASS_ChannelBytes2Seconds(stream, bytes));
}

namespace {
DSPPROC* volumeStageFor(DWORD sampleFlags)
{
    return sampleFlags & BASS_SAMPLE_FLOAT ? volumeStageFloat : volumeStage;
}
} // namespace

HSTREAM openRenderStream(const std::string& midiPath, DWORD rate, const BASS_MIDI_RENDER& render, int volume,
                         bool normalize, VolumeLevels& levels, RenderObserver& observer, int threads, DWORD sampleFlags)
{
    const HSTREAM stream = openMidiStream(midiPath, BASS_STREAM_DECODE | sampleFlags, rate, render);
    if (!stream)
        return 0;
    observer.started(wholeSeconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE)));
    observer.dispatch();
    observer.measuringPeak();
    observer.dispatch();
    int32_t peak = 32767;
    if (normalize)
        peak = measurePeak(midiPath, render, threads, [&] {
            observer.dispatch();
            return !observer.stopRequested();
        });
    levels.peaklevel = peak;
    levels.outputvolume = volume;
    BASS_ChannelSetDSP(stream, volumeStageFor(sampleFlags), &levels, 0);
    return stream;
}

HSTREAM openPartStream(const std::string& midiPath, DWORD rate, const BASS_MIDI_RENDER& render, VolumeLevels& levels,
                       DWORD sampleFlags)
{
    const HSTREAM stream = openMidiStream(midiPath, BASS_STREAM_DECODE | sampleFlags, rate, render);
    if (stream)
        BASS_ChannelSetDSP(stream, volumeStageFor(sampleFlags), &levels, 0);
    return stream;
}

} // namespace sonbrook
