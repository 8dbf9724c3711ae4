#include "render.h"

#include "volume_stage.h"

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
    bool encoderFailed = false;
    while (BASS_ChannelIsActive(h.playstream) == BASS_ACTIVE_PLAYING) {
        if (BASS_Encode_IsActive(h.encoder) != BASS_ACTIVE_PLAYING) {
            encoderFailed = true;
            break;
        }
        observer.dispatch();
        BASS_ChannelGetData(h.playstream, buffer.data(), kReadBytes);
        const QWORD position = BASS_ChannelGetPosition(h.playstream, BASS_POS_BYTE);
        // Shorter than a second: count in bytes, the seconds would divide by zero.
        const int percent = totalSeconds > 0 ? wholeSeconds(stream, position) * 100 / totalSeconds
                                             : int(length ? position * 100 / length : 100);
        observer.progress(percent);
    }
    const QWORD reached = BASS_ChannelGetPosition(stream, BASS_POS_BYTE); // -1 once someone freed it
    BASS_StreamFree(stream);
    BASS_Encode_Stop(h.encoder);
    if (h.playstream == stream) h.playstream = 0;
    h.encoder = 0;
    if (encoderFailed) return RenderOutcome::CannotWrite;
    return reached == length ? RenderOutcome::Rendered : RenderOutcome::Interrupted;
}

} // namespace sonbrook
