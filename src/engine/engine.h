// Sonbrook's synthesiser engine: a C-style interface over 32-bit handles.
//
// Streams synthesise MIDI files through a SoundFont (FluidSynth voices, our own
// reader and sequencer) into 16-bit stereo PCM, or, for decode streams that ask for it,
// 32-bit floating-point stereo. Decode streams are pulled with
// BASS_ChannelGetData; playing streams are mixed to the default SDL2 device.
// A handle of 0 means failure; BASS_ErrorGetCode tells why (per thread).
//
// Threads and callbacks
// - Any thread may call any operation, except where an operation says otherwise. Calls on
//   one stream are serialised by the stream; slow ones (creating a stream, playing it the
//   first time, seeking, decoding, loading a font) never hold up the mixing thread, which
//   skips a stream that another thread holds for the length of one block.
// - The mixing thread (SDL's audio callback) renders playing streams and runs their DSP
//   callbacks. It never loads, allocates or waits on a lock that a slow call holds.
// - Decode streams render, and run their DSP callbacks and syncs, on the thread that calls
//   BASS_ChannelGetData or BASS_ChannelGetLevel; syncs run after the data is produced,
//   outside the stream's lock.
// - Syncs of playing streams run on the engine's sync thread, when their audio is heard.
//   A sync callback may call any operation, on its own stream too (freeing it included).
// - A DSP callback edits its buffer and may read its stream (position, length, marks,
//   state) and set the master volume. Operations that would change its own stream
//   (BASS_ChannelGetData/GetLevel, SetPosition, StreamFree, Set/RemoveDSP, Encode_Start/
//   Stop) fail with BASS_ERROR_NOTAVAIL. On the mixing thread, BASS_StreamFree,
//   BASS_ChannelPlay, BASS_Init and BASS_Free (which need the mixer) and the operations
//   above on any stream fail the same way.
#pragma once

#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using QWORD = uint64_t;
using BOOL = int;
using HSTREAM = DWORD;
using HSYNC = DWORD;
using HDSP = DWORD;
using HENCODE = DWORD;
using HSOUNDFONT = DWORD;
using HPLUGIN = DWORD;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Engine version: the high 16 bits are the interface level the program checks.
constexpr DWORD BASSVERSION = 0x0204;

// Error codes.
enum : int {
    BASS_OK = 0,
    BASS_ERROR_MEM = 1,
    BASS_ERROR_FILEOPEN = 2,
    BASS_ERROR_DRIVER = 3,
    BASS_ERROR_HANDLE = 5,
    BASS_ERROR_FORMAT = 6,
    BASS_ERROR_POSITION = 7,
    BASS_ERROR_INIT = 8,
    BASS_ERROR_ALREADY = 14,
    BASS_ERROR_ILLTYPE = 19,
    BASS_ERROR_ILLPARAM = 20,
    BASS_ERROR_DEVICE = 23,
    BASS_ERROR_NOTAVAIL = 37,
    BASS_ERROR_DECODE = 38,
    BASS_ERROR_FILEFORM = 41,
    BASS_ERROR_CREATE = 33,
    BASS_ERROR_ENDED = 45,
    BASS_ERROR_UNKNOWN = -1,
    // The engine's own: a song longer than kMaxSongHours, which it does not render.
    BASS_ERROR_SONGLENGTH = 1000,
};

// Stream flags.
constexpr DWORD BASS_SAMPLE_LOOP = 4;
constexpr DWORD BASS_STREAM_AUTOFREE = 0x40000;
constexpr DWORD BASS_STREAM_DECODE = 0x200000;
// Decode streams only: 32-bit floating-point samples (full scale 1.0), straight from the
// limiter with no rounding. Byte positions, lengths and DSP buffers then count 8 bytes a frame.
constexpr DWORD BASS_SAMPLE_FLOAT = 0x100;

// Channel states.
constexpr DWORD BASS_ACTIVE_STOPPED = 0;
constexpr DWORD BASS_ACTIVE_PLAYING = 1;
constexpr DWORD BASS_ACTIVE_STALLED = 2;
constexpr DWORD BASS_ACTIVE_PAUSED = 3;

constexpr DWORD BASS_POS_BYTE = 0;

// Syncs: data is 0 for the end, the mark index for lyrics and texts.
constexpr DWORD BASS_SYNC_END = 2;
constexpr DWORD BASS_SYNC_MIDI_LYRIC = 0x10002;
constexpr DWORD BASS_SYNC_MIDI_TEXT = 0x10003;

// Marks.
constexpr DWORD BASS_MIDI_MARK_LYRIC = 2;
constexpr DWORD BASS_MIDI_MARK_TEXT = 3;
constexpr DWORD BASS_MIDI_MARK_COPY = 6;       // copyright notices (FF 02)
constexpr DWORD BASS_MIDI_MARK_TRACK = 7;      // sequence and track names (FF 03)
constexpr DWORD BASS_MIDI_MARK_TICK = 0x10000; // position in ticks instead of bytes

// Tags: BASS_TAG_MIDI_TRACK + n gives the texts of track n, each zero-terminated,
// the last followed by a second zero.
constexpr DWORD BASS_TAG_MIDI_TRACK = 0x11000;
// The engine's own: what the reader left out of a damaged file, in English (one text), or none.
constexpr DWORD BASS_TAG_MIDI_DAMAGE = 0x10FFF;

// The longest song the engine renders; longer ones are corrupt or hostile files.
constexpr DWORD kMaxSongHours = 24;
// How long the audio may run on after a song's last event while its voices die away.
constexpr DWORD kMaxTailSeconds = 10;

// The synthesiser's gain at the default master volume, on FluidSynth's scale (synth.gain).
// 4.4 dB below FluidSynth's own default (0.2): the largest round gain at which the peak limiter
// acts on at most 1 % of the blocks of every song bench/limiter_share_bench.sh plays, so that
// the limiter guards against clipping instead of compressing. --loudness and --normalize
// raise quiet songs.
constexpr double kDefaultSynthGain = 0.12;

// Events.
constexpr DWORD MIDI_EVENT_MASTERVOL = 9; // 0 (silence) to 16383 (the default level); more counts as 16383

// Encoder flags.
constexpr DWORD BASS_ENCODE_PCM = 0x40;
constexpr DWORD BASS_ENCODE_AUTOFREE = 0x40000;

struct BASS_MIDI_FONT {
    HSOUNDFONT font;
    int preset; // -1: every preset
    int bank;
};

// The engine's own: how a stream renders, set with BASS_MIDI_StreamSetRender. The defaults are
// FluidSynth's and the song as written; a stream that is never given any renders with them.
constexpr DWORD BASS_MIDI_INTERP_NONE = 0; // nearest sample
constexpr DWORD BASS_MIDI_INTERP_LINEAR = 1;
constexpr DWORD BASS_MIDI_INTERP_4TH = 4; // 4th-order polynomial, the default
constexpr DWORD BASS_MIDI_INTERP_7TH = 7; // 7th-order polynomial
constexpr DWORD kMinVoices = 1, kMaxVoices = 65535;
constexpr DWORD kMinTempo = 250, kMaxTempo = 4000;
constexpr int kMaxTranspose = 48;
constexpr double kMaxReverbLevel = 1.0, kMaxChorusLevel = 10.0;

struct BASS_MIDI_RENDER {
    BOOL reverb = TRUE;
    double reverbLevel = 0.9; // 0 to kMaxReverbLevel: the reverb's wet level
    BOOL chorus = TRUE;
    double chorusLevel = 2.0; // 0 to kMaxChorusLevel: the chorus' wet level
    DWORD voices = 256;       // polyphony: the most voices sounding at once (a stereo note takes two)
    DWORD interpolation = BASS_MIDI_INTERP_4TH;
    int transpose = 0;  // semitones, -kMaxTranspose to kMaxTranspose; drum kits (bank 128) keep their keys
    DWORD tempo = 1000; // per mille of the written tempo (kMinTempo to kMaxTempo): 2000 plays twice as fast
    DWORD mute = 0;     // bit n: MIDI channel n + 1 plays no notes
    DWORD solo = 0;     // bit n: channel n + 1 soloed; when any is, the channels not soloed play no notes
};

struct BASS_MIDI_MARK {
    DWORD track;
    DWORD pos;        // byte position, or tick with BASS_MIDI_MARK_TICK
    const char* text; // valid while the stream lives
};

using SYNCPROC = void(HSYNC handle, DWORD channel, DWORD data, void* user);
using DSPPROC = void(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);

extern "C" {

DWORD BASS_GetVersion();
DWORD BASS_FX_GetVersion();
int BASS_ErrorGetCode();

// device -1 is the default device; freq is the output rate (0: 44100; 8000 to 96000).
// Not from the mixing thread.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* window, const void* clsid);
// Frees every stream and closes the device. Not from the mixing thread.
BOOL BASS_Free();
// There are no plug-ins to load: returns 0 and has no effect.
HPLUGIN BASS_PluginLoad(const char* file, DWORD flags);

// Checks the font and keeps its file open: the handle keeps working if the file is then
// deleted or replaced. Reads the font's preset table: call it off the mixing thread.
HSOUNDFONT BASS_MIDI_FontInit(const char* file, DWORD flags);
BOOL BASS_MIDI_FontFree(HSOUNDFONT font);
// Handle 0 sets or gets the default fonts used by streams created afterwards.
BOOL BASS_MIDI_StreamSetFonts(HSTREAM handle, const BASS_MIDI_FONT* fonts, DWORD count);
DWORD BASS_MIDI_StreamGetFonts(HSTREAM handle, BASS_MIDI_FONT* fonts, DWORD count);

// freq 0: the output rate; else 8000 to 96000 (BASS_ERROR_ILLPARAM). BASS_SAMPLE_FLOAT without
// BASS_STREAM_DECODE fails with BASS_ERROR_FORMAT. Reads and times the
// song only; the voices and samples load on the first play or decode.
HSTREAM BASS_MIDI_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags, DWORD freq);
// The engine's own: sets how the stream renders, before its first play, decode or seek
// (BASS_ERROR_ALREADY afterwards); the tempo changes its length (it may stretch a song past
// kMaxSongHours), its marks' positions and its syncs' times. BASS_ERROR_ILLPARAM for a value
// out of range; handle 0 only checks the values. Not from the mixing thread.
BOOL BASS_MIDI_StreamSetRender(HSTREAM handle, const BASS_MIDI_RENDER* render);
BOOL BASS_MIDI_StreamEvent(HSTREAM handle, DWORD chan, DWORD event, DWORD param);
BOOL BASS_MIDI_StreamGetMark(HSTREAM handle, DWORD type, DWORD index, BASS_MIDI_MARK* mark);
const char* BASS_ChannelGetTags(DWORD handle, DWORD tags);
// Waits for a running sync callback of the stream (unless called from it).
BOOL BASS_StreamFree(HSTREAM handle);

// Loads the voices and every preset the song selects before the stream joins the mixer. The
// first play of a stream returns at once and loads on the engine's own thread (seconds for a
// large song); the stream counts as playing meanwhile, and stops if the font cannot be read.
// Later plays fail with BASS_ERROR_FILEFORM then. A stream's synthesiser knows only those
// presets, and of them only the zones the song's notes sound (no operation plays other
// notes); streams of one font share the loaded samples.
// A pause, a seek or a free of a playing stream fades it out over 7 ms, in the audio (the
// calls do not wait), and the stream fades in when it plays again; a loop fades at its turn.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
BOOL BASS_ChannelPause(DWORD handle);
DWORD BASS_ChannelIsActive(DWORD handle);

// The time of the last event. The audio goes on after it until the last notes and the
// effects have died away (10 s at most; a looping stream restarts at the last event
// instead), so positions may pass the length. The END sync comes with the last audio.
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
// Silences the voices, clears the effects and replays the channels' state up to `pos`
// (at most the length). Syncs queued for the audio before the seek are dropped.
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);
QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos);

// Returns the bytes decoded, or (DWORD)-1 with BASS_ERROR_ENDED at the end
// (BASS_ERROR_FILEFORM when the font cannot be read).
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);
// Decodes 20 ms: left peak in the low word, right in the high (0 to 32768); -1 on failure.
// The peaks are those of the stream's output as written, after its limiter; 32768 where the
// synthesiser overloaded and the limiter held it back.
DWORD BASS_ChannelGetLevel(DWORD handle);

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user);
// Its callbacks already queued for audio not yet heard are dropped; one already running goes on.
BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync);
HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC* proc, void* user, int priority);
BOOL BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp);

// Writes a 16-bit PCM WAV file of everything the stream delivers after its DSPs; a
// floating-point stream fails with BASS_ERROR_FORMAT.
HENCODE BASS_Encode_Start(DWORD handle, const char* file, DWORD flags, void* proc, void* user);
DWORD BASS_Encode_IsActive(DWORD handle);
// Closes the file; FALSE (BASS_ERROR_FILEOPEN) when any of it could not be written.
BOOL BASS_Encode_Stop(DWORD handle);

} // extern "C"
