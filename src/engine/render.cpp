#include "render.h"

#include "common/whole_seconds.h"

namespace sonbrook {

int wholeSeconds(HSTREAM stream, QWORD bytes)
{
    return wholeSeconds(BASS_ChannelBytes2Seconds(stream, bytes));
}

HSTREAM openRenderStream(const std::string& midiPath, DWORD rate, int volume, bool normalize, VolumeLevels& levels,
                         RenderObserver& observer)
{
    const HSTREAM stream = BASS_MIDI_StreamCreateFile(FALSE, midiPath.c_str(), 0, 0, BASS_STREAM_DECODE, rate);
    if (!stream)
        return 0;
    observer.started(wholeSeconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE)));
    observer.dispatch();
    observer.measuringPeak();
    observer.dispatch();
    int32_t peak = 32767;
    if (normalize) {
        // The level is measured at the output rate, like every other level reading.
        const HSTREAM peakstream = BASS_MIDI_StreamCreateFile(FALSE, midiPath.c_str(), 0, 0, BASS_STREAM_DECODE, 0);
        peak = getpeak(peakstream, [&] {
            observer.dispatch();
            return !observer.stopRequested();
        });
        BASS_StreamFree(peakstream);
    }
    levels.peaklevel = peak;
    levels.outputvolume = volume;
    BASS_ChannelSetDSP(stream, volumeStage, &levels, 0);
    return stream;
}

HSTREAM openPartStream(const std::string& midiPath, DWORD rate, VolumeLevels& levels)
{
    const HSTREAM stream = BASS_MIDI_StreamCreateFile(FALSE, midiPath.c_str(), 0, 0, BASS_STREAM_DECODE, rate);
    if (stream)
        BASS_ChannelSetDSP(stream, volumeStage, &levels, 0);
    return stream;
}

} // namespace sonbrook
