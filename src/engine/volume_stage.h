// The volume stage (a DSP that scales 16-bit samples) and the peak probe.
#pragma once

#include "engine.h"

#include <atomic>
#include <cstdint>

namespace sonbrook {

// Output volume in percent (0 to 130), read by the volume stage on the mixing thread.
extern std::atomic<int32_t> outputvolume;
// Divisor of the volume stage: the measured peak, or 32767 for a plain gain.
extern std::atomic<int32_t> peaklevel;

// DSP callback: each sample S becomes S x outputvolume / 100 x 32767 / peak, truncated
// toward zero and saturated to 16 bits. The user value is the peak; 0 counts as 32767.
void volumeStage(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
void* peakAsUser(int32_t peak);

// Decodes the whole stream from its start and returns its highest sample level, 0 to
// 32767. Readings at full scale (32768) are ignored.
int32_t getpeak(HSTREAM stream);

} // namespace sonbrook
