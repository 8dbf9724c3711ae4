/*
 * Turns a BASS_MIDI_RENDER into the settings file's line of words and back again. renderingText
 * compares each field with a default-constructed BASS_MIDI_RENDER and writes a word only for the
 * fields that differ. renderingFromText starts from that same default and lets each readable word
 * overwrite one field. The two directions share the key names, the interpolation table, the
 * decimal point and the channel list form.
 */
#include "convert/core/rendering_text.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

namespace sonbrook {

namespace {

// These are the only interpolation names that are read or written. A render value missing from
// this table produces no word, and an unknown name in the text leaves the setting as it was.
const std::pair<const char*, DWORD> kInterpolations[] = {
    {"none", BASS_MIDI_INTERP_NONE},
    {"linear", BASS_MIDI_INTERP_LINEAR},
    {"4th", BASS_MIDI_INTERP_4TH},
    {"7th", BASS_MIDI_INTERP_7TH},
};

// The classic locale keeps a point as the decimal separator (1.5, never 1,5), which matches
// from_chars, since from_chars ignores the locale.
std::string decimal(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// A number written in full, within [least, most]; a point before the decimals, whatever the locale.
template <typename Number>
bool parse(const std::string& text, double least, double most, Number& value)
{
    Number parsed{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole text must be consumed, so "1.5x" and "" both fail. The negated range test also
    // rejects a NaN, because every comparison with NaN is false.
    if (error != std::errc() || end != text.data() + text.size() || !(parsed >= least && parsed <= most))
        return false;
    value = parsed;
    return true;
}

// Bit n-1 of the mask stands for channel n, and only the low 16 bits are read; for example, 0x201
// gives "1,10".
std::string channelsText(DWORD bits)
{
    std::string text;
    for (int channel = 1; channel <= 16; ++channel) {
        if (!(bits & 1u << (channel - 1)))
            continue;
        if (!text.empty())
            text += ',';
        text += std::to_string(channel);
    }
    return text;
}

// Reads the form channelsText writes. Any item that is not a whole number from 1 to 16, including
// an empty one as in "1,,2", rejects the whole list and leaves `bits` untouched. An empty text
// yields no item, so it sets bits to 0.
bool parseChannels(const std::string& text, DWORD& bits)
{
    DWORD parsed = 0;
    std::istringstream list(text);
    for (std::string item; std::getline(list, item, ',');) {
        int channel = 0;
        if (!parse(item, 1, 16, channel))
            return false;
        parsed |= 1u << (channel - 1);
    }
    bits = parsed;
    return true;
}

} // namespace

std::string renderingText(const BASS_MIDI_RENDER& render)
{
    // The defaults come from a default-constructed render, so a setting equal to its default never
    // appears in the text.
    const BASS_MIDI_RENDER standard;
    std::vector<std::string> words;
    // The switches are written only as "off"; a switch that is on produces no word.
    if (!render.reverb)
        words.push_back("reverb=off");
    if (render.reverbLevel != standard.reverbLevel)
        words.push_back("reverb-level=" + decimal(render.reverbLevel));
    if (!render.chorus)
        words.push_back("chorus=off");
    if (render.chorusLevel != standard.chorusLevel)
        words.push_back("chorus-level=" + decimal(render.chorusLevel));
    if (render.voices != standard.voices)
        words.push_back("polyphony=" + std::to_string(render.voices));
    for (const auto& [name, value] : kInterpolations)
        if (render.interpolation == value && value != standard.interpolation)
            words.push_back(std::string("interpolation=") + name);
    if (render.transpose)
        words.push_back("transpose=" + std::to_string(render.transpose));
    // Tempo is kept in thousandths, so 1500 is written as tempo=1.5.
    if (render.tempo != standard.tempo)
        words.push_back("tempo=" + decimal(render.tempo / 1000.0));
    if (render.mute)
        words.push_back("mute=" + channelsText(render.mute));
    if (render.solo)
        words.push_back("solo=" + channelsText(render.solo));
    std::string text;
    // Words are joined by single spaces with none at the ends. When no field differs from the
    // default, the text is empty.
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

BASS_MIDI_RENDER renderingFromText(const std::string& text)
{
    BASS_MIDI_RENDER render;
    std::istringstream words(text);
    // Splitting on whitespace means a word never holds a space. A word with no "=" is skipped, and
    // when a key repeats, the last readable word wins.
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = word.substr(0, equals), value = word.substr(equals + 1);
        double number = 0;
        int whole = 0;
        // Any value other than on or off leaves the switch at its default.
        if (key == "reverb" || key == "chorus") {
            if (value == "off" || value == "on")
                (key == "reverb" ? render.reverb : render.chorus) = value == "on";
        } else if (key == "reverb-level" && parse(value, 0, kMaxReverbLevel, number)) {
            render.reverbLevel = number;
        } else if (key == "chorus-level" && parse(value, 0, kMaxChorusLevel, number)) {
            render.chorusLevel = number;
        } else if (key == "polyphony" && parse(value, kMinVoices, kMaxVoices, whole)) {
            render.voices = DWORD(whole);
        } else if (key == "interpolation") {
            for (const auto& [name, method] : kInterpolations)
                if (value == name)
                    render.interpolation = method;
        } else if (key == "transpose" && parse(value, -kMaxTranspose, kMaxTranspose, whole)) {
            render.transpose = whole;
        } else if (key == "tempo" && parse(value, kMinTempo / 1000.0, kMaxTempo / 1000.0, number)) {
            render.tempo = DWORD(std::lround(number * 1000));
        } else if (key == "mute" || key == "solo") {
            // A rejected list leaves the mask at its default, because parseChannels writes only on
            // success.
            parseChannels(value, key == "mute" ? render.mute : render.solo);
        }
    }
    return render;
}

} // namespace sonbrook
