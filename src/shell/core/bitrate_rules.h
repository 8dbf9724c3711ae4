// Rules that keep the options dialog's bit-rate choices consistent with the sample rate
// and with each other. Indexes are those of the dialog's lists.
#pragma once

#include <QString>

#include <optional>

namespace sonbrook {

// MP3 list: 0 is "8 kbps", 3 is "32 kbps", 13 is "160 kbps" (the most at 22050 Hz).
inline constexpr int mp3Index32k = 3;
inline constexpr int mp3Index160k = 13;

// The first rate button was checked.
int mp3IndexAfterFirstRateChecked(bool mp3Format, int index);
// The second or third rate button was checked, whatever the format.
int mp3IndexAfterOtherRateChecked(bool firstRateChecked, int index);

struct Mp3Choice {
    int index;
    std::optional<QString> message; // "Max 160" or "Min 32"
};
// The user picked an MP3 bit rate.
Mp3Choice mp3IndexAfterUserChoice(bool firstRateChecked, int index);

// Ogg lists: 0 is "AutoSelect", higher indexes are higher rates.
struct OggBitrates {
    int nominal;
    int maximum;
    int minimum;
    bool operator==(const OggBitrates&) const = default;
};

OggBitrates afterNominalChosen(OggBitrates rates);
OggBitrates afterMaximumChosen(OggBitrates rates);
OggBitrates afterMinimumChosen(OggBitrates rates);

} // namespace sonbrook
