#include "shell/core/bitrate_rules.h"

namespace sonbrook {

int mp3IndexAfterFirstRateChecked(bool mp3Format, int index)
{
    return mp3Format && index > mp3Index160k ? mp3Index160k : index;
}

int mp3IndexAfterOtherRateChecked(bool firstRateChecked, int index)
{
    return !firstRateChecked && index < mp3Index32k ? mp3Index32k : index;
}

Mp3Choice mp3IndexAfterUserChoice(bool firstRateChecked, int index)
{
    if (firstRateChecked && index > mp3Index160k)
        return {mp3Index160k, QStringLiteral("Max 160")};
    if (!firstRateChecked && index < mp3Index32k)
        return {mp3Index32k, QStringLiteral("Min 32")};
    return {index, std::nullopt};
}

// A maximum or minimum needs a nominal rate; a maximum below it or a minimum above the
// nominal rate or the maximum falls back to "AutoSelect".
OggBitrates afterNominalChosen(OggBitrates r)
{
    if (r.maximum < r.nominal)
        r.maximum = r.nominal;
    if (r.nominal < r.minimum)
        r.minimum = 0;
    if (r.maximum == 0)
        r.maximum = r.nominal;
    return r;
}

OggBitrates afterMaximumChosen(OggBitrates r)
{
    if (r.nominal == 0)
        r.maximum = 0;
    if (r.maximum < r.nominal)
        r.maximum = 0;
    if (r.maximum < r.minimum)
        r.minimum = 0;
    return r;
}

OggBitrates afterMinimumChosen(OggBitrates r)
{
    if (r.nominal == 0)
        r.minimum = 0;
    if (r.nominal < r.minimum)
        r.minimum = 0;
    if (r.maximum < r.minimum)
        r.minimum = 0;
    return r;
}

} // namespace sonbrook
