#include "render.h"

#include "volume_stage.h"

#include <algorithm>
#include <vector>

namespace sonbrook {

namespace {
constexpr DWORD kReadBytes = 32001;

int wholeSeconds(HSTREAM stream, QWORD bytes) { return int(float(BASS_ChannelBytes2Seconds(stream, bytes))); }
} // namespace

HSTREAM openRenderStream(const std::string& midiPath, DWORD rate, int volume, bool normalize, HSTREAM& peakstream,
                         RenderObserver& observer)
{
    const HSTREAM stream = BASS_MIDI_StreamCreateFile(FALSE, midiPath.c_str(), 0, 0, BASS_STREAM_DECODE, rate);
    if (!stream) return 0;
    observer.started(wholeSeconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE)));
    observer.dispatch();
    // The level is measured at the output rate, like every other level reading.
    peakstream = BASS_MIDI_StreamCreateFile(FALSE, midiPath.c_str(), 0, 0, BASS_STREAM_DECODE, 0);
    observer.measuringPeak();
    observer.dispatch();
    peaklevel = normalize ? getpeak(peakstream) : 32767;
    BASS_StreamFree(peakstream);
    peakstream = 0;
    outputvolume = volume;
    BASS_ChannelSetDSP(stream, volumeStage, peakAsUser(peaklevel), 0);
    return stream;
}

RenderOutcome renderMidiToWav(const std::string& midiPath, DWORD rate, const std::string& wavPath, int volume,
                              bool normalize, RenderHandles h, RenderObserver& observer)
{
    BASS_StreamFree(h.playstream);
    observer.dispatch();
    h.playstream = openRenderStream(midiPath, rate, volume, normalize, h.peakstream, observer);
    if (!h.playstream) return RenderOutcome::CannotOpen;
    const HSTREAM stream = h.playstream;
    const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    const int totalSeconds = wholeSeconds(stream, length);
    h.encoder = BASS_Encode_Start(stream, wavPath.c_str(), BASS_ENCODE_PCM | BASS_ENCODE_AUTOFREE, nullptr, nullptr);
    observer.dispatch();

    std::vector<char> buffer(kReadBytes);
    bool encoderFailed = false, synthFailed = false;
    while (BASS_ChannelIsActive(h.playstream) == BASS_ACTIVE_PLAYING) {
        if (BASS_Encode_IsActive(h.encoder) != BASS_ACTIVE_PLAYING) {
            encoderFailed = true;
            break;
        }
        observer.dispatch();
        if (BASS_ChannelGetData(h.playstream, buffer.data(), kReadBytes) == DWORD(-1)
            && BASS_ErrorGetCode() == BASS_ERROR_FILEFORM) {
            synthFailed = true; // the font could not be read
            break;
        }
        const QWORD position = BASS_ChannelGetPosition(h.playstream, BASS_POS_BYTE);
        // Shorter than a second: count in bytes, the seconds would divide by zero.
        // The tail after the last event goes past the length: progress stays at 100 %.
        const int percent = std::min(100, totalSeconds > 0 ? wholeSeconds(stream, position) * 100 / totalSeconds
                                                           : int(length ? position * 100 / length : 100));
        observer.progress(percent);
    }
    const QWORD reached = BASS_ChannelGetPosition(stream, BASS_POS_BYTE); // -1 once someone freed it
    // Closing writes what was buffered: a full disk may show only now. A stream freed by
    // someone else took its encoder along (the handle is gone).
    if (!BASS_Encode_Stop(h.encoder) && BASS_ErrorGetCode() != BASS_ERROR_HANDLE) encoderFailed = true;
    BASS_StreamFree(stream);
    if (h.playstream == stream) h.playstream = 0;
    h.encoder = 0;
    if (synthFailed) return RenderOutcome::CannotOpen;
    if (encoderFailed) return RenderOutcome::CannotWrite;
    return reached != QWORD(-1) && reached >= length ? RenderOutcome::Rendered : RenderOutcome::Interrupted;
}

} // namespace sonbrook
