// The engine's handle table and the operations of engine.h.
#include "engine.h"

#include "audio_output.h"
#include "font_registry.h"
#include "midi_stream.h"
#include "song_cache.h"
#include "sync_dispatcher.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

using namespace sonbrook;

namespace {

// Used when BASS_Init is given rate 0, and for a decode stream given no rate when no output
// exists.
constexpr DWORD kDefaultRate = 44100;
// FluidSynth renders the right pitch only within this range.
constexpr DWORD kMinRate = 8000, kMaxRate = 96000;
// All bits set: the failure value of calls that otherwise return a count.
constexpr DWORD kError = DWORD(-1);

// Per thread, so BASS_ErrorGetCode reports the last call made on the calling thread.
thread_local int lastError = BASS_OK;

// Records `code` as this thread's last error and returns `result`, so a failing call ends in one
// return statement.
template <typename T>
T fail(int code, T result)
{
    lastError = code;
    return result;
}

// Resets the last error to BASS_OK, so a failure code from an earlier call does not survive a
// later success.
template <typename T>
T ok(T result)
{
    lastError = BASS_OK;
    return result;
}

// Operations that would change a stream while one of its DSP callbacks runs, or that need
// the mixer while the mixing thread runs a callback: refused, never a deadlock.
bool refusedInCallback(DWORD handle)
{
    return MidiStream::inCallbackOf() == handle || AudioOutput::onMixingThread();
}

// Joins a prepared stream to the mixer, from its start when asked or when it had ended.
bool startPlaying(const std::shared_ptr<MidiStream>& s, bool restart, AudioOutput& output);

// Holds the stream and encoder tables under mutex_, the output device under outputMutex_, and a
// queue for the preparing thread under prepareMutex_. Lookups copy out a shared_ptr, so a caller
// keeps using a stream after the lock is released and even after it is freed.
class Engine {
public:
    Engine() : preparer_([this] { prepareStreams(); }) {}
    // The mixer posts to the dispatcher: close the device before members go.
    ~Engine()
    {
        {
            std::lock_guard lock(prepareMutex_);
            // quit_ is set under the lock so the waiting predicate cannot miss it; queued requests
            // are dropped, and the join comes before the output reset, so no prepared stream joins
            // the mixer while the device closes.
            quit_ = true;
        }
        toPrepare_.notify_one();
        preparer_.join();
        output_.reset();
    }

    // Prepares `stream` on the engine's preparing thread, then plays it unless it was paused
    // or freed meanwhile; a stream whose fonts cannot be read stops.
    void prepareThenPlay(std::shared_ptr<MidiStream> stream, bool restart)
    {
        {
            std::lock_guard lock(prepareMutex_);
            // Requests wait in FIFO order and one thread prepares them one at a time.
            pending_.push_back({std::move(stream), restart});
        }
        toPrepare_.notify_one();
    }

    DWORD newHandle()
    {
        // Handles start at 0x100 and 0 is not given out: when the counter wraps to 0, the next
        // value is taken instead. One counter serves streams, syncs, DSPs, encoders and fonts.
        DWORD h = nextHandle_.fetch_add(1);
        return h ? h : nextHandle_.fetch_add(1);
    }

    std::shared_ptr<MidiStream> stream(DWORD handle)
    {
        std::lock_guard lock(mutex_);
        auto it = streams_.find(handle);
        // A missing handle gives null, which the BASS calls turn into BASS_ERROR_HANDLE.
        return it == streams_.end() ? nullptr : it->second;
    }

    std::shared_ptr<MidiStream> streamOfEncoder(HENCODE encoder)
    {
        std::lock_guard lock(mutex_);
        auto it = encoders_.find(encoder);
        if (it == encoders_.end())
            return nullptr;
        // Two lookups, encoder to stream handle and then handle to stream; either one missing
        // gives null.
        auto s = streams_.find(it->second);
        return s == streams_.end() ? nullptr : s->second;
    }

    void addStream(std::shared_ptr<MidiStream> stream)
    {
        std::lock_guard lock(mutex_);
        streams_[stream->handle()] = std::move(stream);
    }

    void addEncoder(HENCODE encoder, DWORD stream)
    {
        std::lock_guard lock(mutex_);
        encoders_[encoder] = stream;
    }

    void forgetEncoder(HENCODE encoder)
    {
        std::lock_guard lock(mutex_);
        encoders_.erase(encoder);
    }

    bool freeStream(DWORD handle)
    {
        if (refusedInCallback(handle))
            return fail(BASS_ERROR_NOTAVAIL, false);
        std::shared_ptr<MidiStream> stream;
        {
            std::lock_guard lock(mutex_);
            auto it = streams_.find(handle);
            if (it == streams_.end())
                return fail(BASS_ERROR_HANDLE, false);
            // The entry is moved out, so lookups fail from here on while this function still holds
            // the stream; the stream's encoder handles leave the table with it.
            stream = std::move(it->second);
            streams_.erase(it);
            std::erase_if(encoders_, [&](const auto& e) { return e.second == handle; });
        }
        // Outside the table's lock: a running sync callback may be reading marks.
        auto output = currentOutput();
        // The fade must come before markFreed: fadeOut renders nothing for a stream already marked
        // freed.
        if (output)
            output->fadeOut(handle);
        stream->markFreed(); // before the removal: a racing play cannot put it back
        if (output)
            output->remove(handle);
        // Called after remove, when the mixer no longer renders the stream and so posts nothing
        // new for it.
        dispatcher_.cancel(handle);
        stream->stopEncoder();
        // The result of stopping the encoder is not reported; the free succeeds once the handle is
        // gone.
        return ok(true);
    }

    bool init(DWORD rate)
    {
        std::lock_guard lock(outputMutex_);
        // A second init without shutdown fails with BASS_ERROR_ALREADY and keeps the open device.
        if (initialised_)
            return fail(BASS_ERROR_ALREADY, false);
        int error = BASS_OK;
        auto output = AudioOutput::open(rate ? rate : kDefaultRate, dispatcher_, error);
        if (!output)
            return fail(error, false);
        // Shared, so whoever took it from currentOutput keeps the device open until done, even
        // across a shutdown.
        output_ = std::shared_ptr<AudioOutput>(std::move(output));
        initialised_ = true;
        return ok(true);
    }

    bool shutdown()
    {
        // Handles are copied out first because freeStream takes mutex_ itself. Every stream is
        // freed even when no device was open; only then does the missing device report
        // BASS_ERROR_INIT.
        std::vector<DWORD> handles;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [h, s] : streams_)
                handles.push_back(h);
        }
        for (DWORD h : handles)
            freeStream(h);
        std::lock_guard lock(outputMutex_);
        if (!initialised_)
            return fail(BASS_ERROR_INIT, false);
        // A copy still held from currentOutput keeps the device open until that copy goes.
        output_.reset();
        initialised_ = false;
        return ok(true);
    }

    std::shared_ptr<AudioOutput> currentOutput()
    {
        std::lock_guard lock(outputMutex_);
        return output_;
    }

    // Decode streams run their syncs at once, on the thread that decodes.
    static void runNow(std::vector<FiredSync>& fired)
    {
        // Stable by frame: syncs run in audio order, and those on one frame keep the order the
        // stream reported them in.
        std::stable_sort(fired.begin(), fired.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
        for (const auto& f : fired)
            f.proc(f.sync, f.channel, f.data, f.user);
    }

    // Font handles come from the engine's shared counter.
    FontRegistry fonts{[this] { return newHandle(); }};
    SyncDispatcher& syncs() { return dispatcher_; }
    SongCache songs;

private:
    struct PendingPlay {
        std::shared_ptr<MidiStream> stream;
        bool restart;
    };

    void prepareStreams()
    {
        std::unique_lock lock(prepareMutex_);
        for (;;) {
            toPrepare_.wait(lock, [&] { return quit_ || !pending_.empty(); });
            // Quitting takes priority over pending requests, which are dropped unprepared.
            if (quit_)
                return;
            const PendingPlay play = std::move(pending_.front());
            pending_.pop_front();
            // The lock is released around prepare, which can take seconds, so new requests can be
            // queued meanwhile.
            lock.unlock();
            // A failed preparation marks the stream stopped. A stream paused or freed while it was
            // being prepared, or left without an output, is not added to the mixer.
            if (!play.stream->prepare())
                play.stream->setActivity(BASS_ACTIVE_STOPPED);
            else if (auto output = currentOutput();
                     output && play.stream->activity() == BASS_ACTIVE_PLAYING && !play.stream->freed())
                startPlaying(play.stream, play.restart, *output);
            lock.lock();
        }
    }

    std::atomic<DWORD> nextHandle_{0x100};
    std::mutex mutex_;
    std::unordered_map<DWORD, std::shared_ptr<MidiStream>> streams_;
    std::unordered_map<HENCODE, DWORD> encoders_;
    // When the dispatcher frees a handle, it goes through freeStream with all its checks and
    // locks.
    SyncDispatcher dispatcher_{[this](DWORD handle) { freeStream(handle); }}; // outlives the output
    std::mutex outputMutex_;
    bool initialised_ = false;
    std::shared_ptr<AudioOutput> output_;
    std::mutex prepareMutex_;
    std::condition_variable toPrepare_;
    std::deque<PendingPlay> pending_;
    bool quit_ = false;
    std::thread preparer_; // last: it starts once the members it uses exist
};

Engine& engine()
{
    // Built on the first call even when several threads make it at once, and destroyed at exit,
    // which joins the preparing thread.
    static Engine instance;
    return instance;
}

bool startPlaying(const std::shared_ptr<MidiStream>& s, bool restart, AudioOutput& output)
{
    // A restart, or a stream that had ended, seeks to 0: the fade first renders the tail at the
    // old position, and the drop discards syncs posted for audio before the seek.
    if (restart || s->ended()) {
        output.fadeOut(s->handle());
        s->seek(0, [&] { engine().syncs().drop(s->handle()); });
    }
    // Marked playing and released from any hold before the add. add refuses a stream freed
    // meanwhile, and one already in the mixer stays a single entry.
    s->setActivity(BASS_ACTIVE_PLAYING);
    output.release(s->handle());
    return output.add(s);
}

int midiReadErrorCode(MidiReadError e)
{
    // FileOpen and TooLong have their own codes; every other read error reports
    // BASS_ERROR_FILEFORM.
    return e == MidiReadError::FileOpen  ? BASS_ERROR_FILEOPEN
           : e == MidiReadError::TooLong ? BASS_ERROR_SONGLENGTH
                                         : BASS_ERROR_FILEFORM;
}

} // namespace

extern "C" {

DWORD BASS_GetVersion()
{
    // BASSVERSION in the high 16 bits and 0x0100 in the low 16 bits.
    return BASSVERSION << 16 | 0x0100;
}
DWORD BASS_FX_GetVersion()
{
    return BASSVERSION << 16;
}
int BASS_ErrorGetCode()
{
    // The last error of the calling thread only.
    return lastError;
}

BOOL BASS_Init(int device, DWORD freq, DWORD, void*, const void*)
{
    // Device 0 succeeds without opening anything; only decode streams can then be created, since a
    // playing stream needs an output.
    if (device == 0)
        return ok(TRUE); // "no sound": decode streams only
    // Only -1 and 1 are accepted, both opening the default device.
    if (device != -1 && device != 1)
        return fail(BASS_ERROR_DEVICE, FALSE);
    // 0 means the default rate; any other rate must lie between 8000 and 96000.
    if (freq && (freq < kMinRate || freq > kMaxRate))
        return fail(BASS_ERROR_ILLPARAM, FALSE);
    if (AudioOutput::onMixingThread())
        return fail(BASS_ERROR_NOTAVAIL, FALSE);
    return engine().init(freq);
}

BOOL BASS_Free()
{
    // On the mixing thread, closing the device would wait for the callback this thread is running.
    if (AudioOutput::onMixingThread())
        return fail(BASS_ERROR_NOTAVAIL, FALSE);
    return engine().shutdown();
}

HPLUGIN BASS_PluginLoad(const char*, DWORD)
{
    // Plugins are not supported: every call fails with BASS_ERROR_NOTAVAIL.
    return fail(BASS_ERROR_NOTAVAIL, HPLUGIN(0));
}

HSOUNDFONT BASS_MIDI_FontInit(const char* file, DWORD)
{
    if (!file)
        return fail(BASS_ERROR_ILLPARAM, HSOUNDFONT(0));
    if (HSOUNDFONT font = engine().fonts.open(file))
        return ok(font);
    // When the registry cannot open the font, a trial open tells an unreadable file (FILEOPEN)
    // from one that opens but is not a usable font (FILEFORM).
    FILE* f = std::fopen(file, "rb");
    if (!f)
        return fail(BASS_ERROR_FILEOPEN, HSOUNDFONT(0));
    std::fclose(f);
    return fail(BASS_ERROR_FILEFORM, HSOUNDFONT(0));
}

BOOL BASS_MIDI_FontFree(HSOUNDFONT font)
{
    return engine().fonts.close(font) ? ok(TRUE) : fail(BASS_ERROR_HANDLE, FALSE);
}

BOOL BASS_MIDI_StreamSetFonts(HSTREAM handle, const BASS_MIDI_FONT* fonts, DWORD count)
{
    if (handle != 0)
        return fail(BASS_ERROR_NOTAVAIL, FALSE); // a stream keeps the fonts it was made with
    // A null array is accepted only with count 0, which passes an empty list.
    if (count && !fonts)
        return fail(BASS_ERROR_ILLPARAM, FALSE);
    std::vector<uint32_t> list;
    for (DWORD i = 0; i < count; ++i)
        list.push_back(fonts[i].font);
    return engine().fonts.setDefaults(list) ? ok(TRUE) : fail(BASS_ERROR_HANDLE, FALSE);
}

DWORD BASS_MIDI_StreamGetFonts(HSTREAM handle, BASS_MIDI_FONT* fonts, DWORD count)
{
    if (handle != 0)
        return fail(BASS_ERROR_NOTAVAIL, kError);
    auto list = engine().fonts.defaults();
    // Copies at most `count` entries, none when `fonts` is null, yet returns the full number of
    // defaults, so a caller can learn the size first with a null array.
    for (DWORD i = 0; fonts && i < count && i < list.size(); ++i)
        fonts[i] = {list[i], -1, 0};
    return ok(DWORD(list.size()));
}

HSTREAM BASS_MIDI_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags, DWORD freq)
{
    if (!file)
        return fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
    std::shared_ptr<const MidiSong> song;
    MidiReadError read;
    if (mem) {
        auto parsed = std::make_shared<MidiSong>();
        // The buffer is parsed from `offset` for `length` bytes into a song of its own, not shared
        // through the song cache.
        read = parseMidi({static_cast<const uint8_t*>(file) + offset, size_t(length)}, *parsed);
        song = std::move(parsed);
    } else {
        // Files are read whole: a non-zero offset or length is refused.
        if (offset || length)
            return fail(BASS_ERROR_NOTAVAIL, HSTREAM(0));
        song = engine().songs.open(static_cast<const char*>(file), read); // streams of one file share it
    }
    if (read != MidiReadError::None)
        return fail(midiReadErrorCode(read), HSTREAM(0));

    const bool decode = flags & BASS_STREAM_DECODE;
    if ((flags & BASS_SAMPLE_FLOAT) && !decode)
        return fail(BASS_ERROR_FORMAT, HSTREAM(0)); // the mixer plays 16-bit streams
    auto output = engine().currentOutput();
    if (!decode && !output)
        return fail(BASS_ERROR_INIT, HSTREAM(0));
    // A playing stream always runs at the device's rate.
    const uint32_t rate = decode ? (freq ? freq : (output ? output->rate() : kDefaultRate)) : output->rate();
    // For example, a decode stream with freq 0 and no output gets 44100, and one asking for 4000
    // is refused here.
    if (rate < kMinRate || rate > kMaxRate)
        return fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
    auto stream =
        std::make_shared<MidiStream>(engine().newHandle(), std::move(song), rate, flags, engine().fonts.defaultFonts());
    const HSTREAM handle = stream->handle();
    engine().addStream(std::move(stream));
    return ok(handle);
}

BOOL BASS_StreamFree(HSTREAM handle)
{
    return engine().freeStream(handle) ? TRUE : FALSE;
}

BOOL BASS_MIDI_StreamSetRender(HSTREAM handle, const BASS_MIDI_RENDER* render)
{
    // The render settings are checked even for handle 0, which then succeeds without applying
    // them.
    if (!render || !MidiStream::validRender(*render))
        return fail(BASS_ERROR_ILLPARAM, FALSE);
    if (handle == 0)
        return ok(TRUE);
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, FALSE);
    if (AudioOutput::onMixingThread())
        return fail(BASS_ERROR_NOTAVAIL, FALSE);
    const int error = s->setRender(*render);
    return error == BASS_OK ? ok(TRUE) : fail(error, FALSE);
}

BOOL BASS_MIDI_StreamEvent(HSTREAM handle, DWORD, DWORD event, DWORD param)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, FALSE);
    // Only master volume is accepted; the channel argument is ignored.
    if (event != MIDI_EVENT_MASTERVOL)
        return fail(BASS_ERROR_NOTAVAIL, FALSE);
    s->setMasterVolume(param);
    return ok(TRUE);
}

BOOL BASS_MIDI_StreamGetMark(HSTREAM handle, DWORD type, DWORD index, BASS_MIDI_MARK* mark)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, FALSE);
    BASS_MIDI_MARK m;
    // An unknown mark reports ILLPARAM; with a null `mark` the call only tells whether it exists.
    if (!s->mark(type, index, m))
        return fail(BASS_ERROR_ILLPARAM, FALSE);
    if (mark)
        *mark = m;
    return ok(TRUE);
}

const char* BASS_ChannelGetTags(DWORD handle, DWORD tags)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, static_cast<const char*>(nullptr));
    if (tags == BASS_TAG_MIDI_DAMAGE) {
        const char* damage = s->damage();
        return damage ? ok(damage) : fail(BASS_ERROR_NOTAVAIL, damage);
    }
    // Track tags span 0x10000 values from BASS_TAG_MIDI_TRACK, and the offset is the track index.
    if (tags < BASS_TAG_MIDI_TRACK || tags >= BASS_TAG_MIDI_TRACK + 0x10000)
        return fail(BASS_ERROR_NOTAVAIL, static_cast<const char*>(nullptr));
    const char* texts = s->trackTexts(tags - BASS_TAG_MIDI_TRACK);
    return texts ? ok(texts) : fail(BASS_ERROR_NOTAVAIL, texts);
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, FALSE);
    // A decode stream is read through BASS_ChannelGetData and cannot be played.
    if (s->isDecode())
        return fail(BASS_ERROR_DECODE, FALSE);
    if (refusedInCallback(handle))
        return fail(BASS_ERROR_NOTAVAIL, FALSE);
    auto output = engine().currentOutput();
    if (!output)
        return fail(BASS_ERROR_INIT, FALSE);
    if (!s->prepared()) {
        // Everything the song needs is loaded before the mixer sees the stream, on the
        // engine's own thread: a large song takes seconds, which the caller does not wait.
        s->setActivity(BASS_ACTIVE_PLAYING);
        // Being marked playing before it is queued lets a pause or free during preparation reach
        // prepareStreams, which then leaves the stream out; the call reports success at once.
        engine().prepareThenPlay(s, restart);
        return ok(TRUE);
    }
    if (!s->prepare())
        return fail(BASS_ERROR_FILEFORM, FALSE);
    // startPlaying fails only when add refuses a stream freed meanwhile.
    return startPlaying(s, restart, *output) ? ok(TRUE) : fail(BASS_ERROR_HANDLE, FALSE);
}

BOOL BASS_ChannelPause(DWORD handle)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, FALSE);
    if (s->isDecode())
        return fail(BASS_ERROR_DECODE, FALSE);
    // A stream still waiting for preparation counts as playing, and pausing it here keeps
    // prepareStreams from adding it.
    if (s->activity() != BASS_ACTIVE_PLAYING)
        return fail(BASS_ERROR_ALREADY, FALSE);
    auto output = engine().currentOutput();
    if (output)
        output->fadeOut(handle); // the stream fades out rather than stops dead
    // Fade and hold, then paused, then release: the mixer skips the stream throughout, first
    // because it is held, then because it is not playing.
    s->setActivity(BASS_ACTIVE_PAUSED);
    if (output)
        output->release(handle);
    return ok(TRUE);
}

DWORD BASS_ChannelIsActive(DWORD handle)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, BASS_ACTIVE_STOPPED);
    // A decode stream has no activity of its own and reads as playing until it ends.
    if (s->isDecode())
        return ok(s->ended() ? BASS_ACTIVE_STOPPED : BASS_ACTIVE_PLAYING);
    return ok(s->activity());
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, QWORD(-1));
    if (mode != BASS_POS_BYTE)
        return fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
    return ok(s->lengthBytes());
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, QWORD(-1));
    if (mode != BASS_POS_BYTE)
        return fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
    return ok(s->positionBytes());
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, FALSE);
    if (mode != BASS_POS_BYTE)
        return fail(BASS_ERROR_NOTAVAIL, FALSE);
    if (refusedInCallback(handle))
        return fail(BASS_ERROR_NOTAVAIL, FALSE);
    // Compared in whole frames: with 4-byte frames and a length of 400, 402 is accepted and 404
    // refused; the exact end is a valid position.
    if (pos / s->bytesPerFrame() > s->lengthBytes() / s->bytesPerFrame())
        return fail(BASS_ERROR_POSITION, FALSE);
    // A playing stream fades out at the old position and in at the new one.
    auto output = s->isDecode() ? nullptr : engine().currentOutput();
    if (output)
        output->fadeOut(handle);
    // The syncs of the audio before the seek are stale once it is done.
    const bool moved = s->seek(pos, [&] { engine().syncs().drop(handle); });
    if (output)
        output->release(handle);
    return moved ? ok(TRUE) : fail(BASS_ERROR_POSITION, FALSE);
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, -1.0);
    if (pos == QWORD(-1))
        return fail(BASS_ERROR_ILLPARAM, -1.0);
    // The byte position is truncated to whole frames first; with 4-byte frames at 44100 Hz, 176400
    // gives 1.0 s.
    return ok(double(pos / s->bytesPerFrame()) / s->rate());
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, QWORD(-1));
    // floor drops a partial frame, so 1.5 s at 44100 Hz gives 66150 frames; a NaN fails the check
    // below, because every comparison with it is false.
    const double frames = std::floor(pos * s->rate());
    // Also refuses what no byte count can hold, rather than overflow.
    if (!(frames >= 0 && frames < 0x1p60))
        return fail(BASS_ERROR_ILLPARAM, QWORD(-1));
    return ok(QWORD(frames) * s->bytesPerFrame());
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, kError);
    if (!s->isDecode())
        return fail(BASS_ERROR_NOTAVAIL, kError);
    if (!buffer)
        return fail(BASS_ERROR_ILLPARAM, kError);
    if (refusedInCallback(handle))
        return fail(BASS_ERROR_NOTAVAIL, kError);
    if (s->ended())
        return fail(BASS_ERROR_ENDED, kError);
    std::vector<FiredSync> fired;
    // Only the low 28 bits of `length` are taken as the byte count.
    const int64_t got = s->decode(buffer, length & 0x0FFFFFFF, fired);
    if (got < 0)
        return fail(BASS_ERROR_FILEFORM, kError);
    // The syncs of this block run now, on the caller's thread, after the data is in the buffer.
    Engine::runNow(fired);
    return ok(DWORD(got));
}

DWORD BASS_ChannelGetLevel(DWORD handle)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, kError);
    if (!s->isDecode())
        return fail(BASS_ERROR_NOTAVAIL, kError);
    if (refusedInCallback(handle))
        return fail(BASS_ERROR_NOTAVAIL, kError);
    if (s->ended())
        return fail(BASS_ERROR_ENDED, kError);
    thread_local std::vector<uint8_t> block;
    // One 20 ms block of at least one frame, for example 882 frames at 44100 Hz, reused between
    // calls on the same thread.
    block.resize(std::max<uint32_t>(1, s->rate() / 50) * s->bytesPerFrame()); // 20 ms
    std::vector<FiredSync> fired;
    uint32_t level[2] = {0, 0}; // as written; overload reads as full scale
    const int64_t got = s->decode(block.data(), DWORD(block.size()), fired, level);
    if (got < 0)
        return fail(BASS_ERROR_FILEFORM, kError);
    Engine::runNow(fired);
    // Zero bytes decoded means the end was reached within this call.
    if (got == 0)
        return fail(BASS_ERROR_ENDED, kError);
    // level[0] in the low 16 bits and level[1] in the high 16 bits.
    return ok(level[0] | level[1] << 16);
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD, SYNCPROC* proc, void* user)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, HSYNC(0));
    // Only end, lyric and text syncs are accepted; the position argument is ignored.
    if (type != BASS_SYNC_END && type != BASS_SYNC_MIDI_LYRIC && type != BASS_SYNC_MIDI_TEXT)
        return fail(BASS_ERROR_ILLTYPE, HSYNC(0));
    if (!proc)
        return fail(BASS_ERROR_ILLPARAM, HSYNC(0));
    const HSYNC sync = engine().newHandle();
    s->addSync(sync, type, proc, user);
    return ok(sync);
}

BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync)
{
    auto s = engine().stream(handle);
    if (!s || !s->removeSync(sync))
        return fail(BASS_ERROR_HANDLE, FALSE);
    // Once removed from the stream the mixer posts no more of it: what it posted is dropped.
    engine().syncs().dropSync(sync);
    return ok(TRUE);
}

HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC* proc, void* user, int priority)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, HDSP(0));
    if (!proc)
        return fail(BASS_ERROR_ILLPARAM, HDSP(0));
    if (refusedInCallback(handle))
        return fail(BASS_ERROR_NOTAVAIL, HDSP(0));
    const HDSP dsp = engine().newHandle();
    s->addDsp(dsp, proc, user, priority);
    return ok(dsp);
}

BOOL BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp)
{
    auto s = engine().stream(handle);
    // A missing stream falls through to the HANDLE failure; the callback check applies only to an
    // existing one.
    if (s && refusedInCallback(handle))
        return fail(BASS_ERROR_NOTAVAIL, FALSE);
    return s && s->removeDsp(dsp) ? ok(TRUE) : fail(BASS_ERROR_HANDLE, FALSE);
}

HENCODE BASS_Encode_Start(DWORD handle, const char* file, DWORD flags, void*, void*)
{
    auto s = engine().stream(handle);
    if (!s)
        return fail(BASS_ERROR_HANDLE, HENCODE(0));
    // Only PCM to a named file is available, written by WavEncoder as two-channel audio at the
    // stream's rate; float streams are refused.
    if (!(flags & BASS_ENCODE_PCM) || !file)
        return fail(BASS_ERROR_NOTAVAIL, HENCODE(0));
    if (s->isFloat())
        return fail(BASS_ERROR_FORMAT, HENCODE(0));
    if (refusedInCallback(handle))
        return fail(BASS_ERROR_NOTAVAIL, HENCODE(0));
    auto encoder = std::make_unique<WavEncoder>(file, s->rate(), 2);
    if (!encoder->active())
        return fail(BASS_ERROR_CREATE, HENCODE(0));
    // A new encoder replaces the stream's previous one, whose handle leaves the table and reads as
    // unknown from then on.
    if (HENCODE previous = s->encoderHandle())
        engine().forgetEncoder(previous);
    const HENCODE handleOut = engine().newHandle();
    s->attachEncoder(handleOut, std::move(encoder));
    engine().addEncoder(handleOut, handle);
    return ok(handleOut);
}

DWORD BASS_Encode_IsActive(DWORD handle)
{
    auto s = engine().streamOfEncoder(handle);
    // A handle still in the table but no longer the stream's current encoder is treated as
    // unknown.
    if (!s || s->encoderHandle() != handle)
        return fail(BASS_ERROR_HANDLE, BASS_ACTIVE_STOPPED);
    return ok(s->encoderActive() ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED);
}

BOOL BASS_Encode_Stop(DWORD handle)
{
    auto s = engine().streamOfEncoder(handle);
    if (s && refusedInCallback(s->handle()))
        return fail(BASS_ERROR_NOTAVAIL, FALSE);
    // Forgotten even when the handle is stale or the stop fails, so a second stop reports
    // BASS_ERROR_HANDLE.
    engine().forgetEncoder(handle);
    if (!s || s->encoderHandle() != handle)
        return fail(BASS_ERROR_HANDLE, FALSE);
    // A failed stop reports BASS_ERROR_FILEOPEN.
    return s->stopEncoder() ? ok(TRUE) : fail(BASS_ERROR_FILEOPEN, FALSE);
}

} // extern "C"
