// The volume stage (a DSP that scales the samples) and the peak probe.
#pragma once

#include "engine.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace sonbrook {

// The gain of one stream's volume stage. Each rendering or playback owns its own, so
// several run in one process; the stage reads it on the thread that mixes or decodes.
struct VolumeLevels {
    std::atomic<int32_t> outputvolume{100}; // percent, 0 to 130
    std::atomic<int32_t> peaklevel{32767};  // divisor: the measured peak, or 32767 for a plain gain
    std::atomic<int32_t> outputpeak{0};     // the highest magnitude the stage has put out

    // The stage's own state (one thread at a time runs a stream's stage): the gain it
    // applied last, on which stream, and how far a ramp to a new gain has come.
    struct Ramp {
        bool started = false;
        DWORD stream = 0;
        double gain = 0, from = 0;
        uint32_t done = 0; // frames of the current ramp; kVolumeRampFrames when none runs
    } ramp;
};

// A change of gain glides over this many frames (6 ms at 44100 Hz) instead of stepping,
// which would click.
constexpr uint32_t kVolumeRampFrames = 256;

// DSP callback for 16-bit stereo whose user value is the stream's VolumeLevels: each sample
// S becomes S x outputvolume / 100 x 32767 / peaklevel, truncated toward zero and saturated
// to 16 bits. A peaklevel of 0 counts as 32767. When the gain changes while the stream
// plays, the stage moves to it linearly over kVolumeRampFrames.
void volumeStage(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);

// The same gain for a floating-point stream (BASS_SAMPLE_FLOAT): samples are scaled, neither
// rounded nor saturated; outputpeak is counted on the 16-bit scale, at most 32767.
void volumeStageFloat(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);

// Decodes the whole stream from its start and returns its highest sample level as written,
// 0 to 32767; where the synthesiser overloaded (readings of 32768) it is full scale, so that
// a gain by this peak never clips. `carryOn`, when given, is asked
// after every second or so of audio; false ends the measure early.
int32_t getpeak(HSTREAM stream, const std::function<bool()>& carryOn = {});

// The same from the stream's position to byte `end` (to its end when 0), in readings of
// 20 ms: the last one may reach past `end`.
int32_t peakUntil(HSTREAM stream, QWORD end, const std::function<bool()>& carryOn = {});

} // namespace sonbrook
