// Writes a tiny SoundFont: one preset (bank 0, program 0) whose one sample is a sine, stored
// as Ogg Vorbis as SoundFont 3 files store their samples, or as 16-bit PCM (SoundFont 2).
#pragma once

#include <string>

namespace sonbrook::test {

// A sine of `frequency` Hz, one second at 44100 Hz, played unlooped with its root key at
// `rootKey`. Returns `path`.
std::string writeSineSf3(const std::string& path, double frequency, int rootKey);
std::string writeSineSf2(const std::string& path, double frequency, int rootKey);

} // namespace sonbrook::test
