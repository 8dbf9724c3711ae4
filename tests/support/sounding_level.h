// The level the tests take for sound, not silence: it follows the synthesiser's gain.
#pragma once

#include "engine/engine.h"

namespace sonbrook::test {

// A forte note of the tests' fonts peaks near a fifth of the synthesiser's gain, as a share of
// full scale (middle C at velocity 127 on TimGM6mb's piano: 0.21). A third of that is a note
// sounding, far above silence, dither and the last of a release or a reverb.
constexpr int kSoundingPeak = int(32767 * kDefaultSynthGain / 15);

} // namespace sonbrook::test
