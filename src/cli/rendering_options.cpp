/*
 * Registers the MIDI rendering flags with CLI11, writing into a RenderingFlags, and turns the
 * parsed flags into the engine's BASS_MIDI_RENDER. One table both lists the interpolation names
 * that are accepted and maps them to engine values, so the choices and the mapping cannot drift
 * apart. The ranges come from the engine's limits. Each validator's description is emptied because
 * type_name already shows the range in the help.
 */
#include "rendering_options.h"

#include <cmath>

namespace {

const std::vector<std::pair<std::string, DWORD>> kInterpolations = {
    {"none", BASS_MIDI_INTERP_NONE},
    {"linear", BASS_MIDI_INTERP_LINEAR},
    {"4th", BASS_MIDI_INTERP_4TH},
    {"7th", BASS_MIDI_INTERP_7TH},
};

// Channel n sets bit n-1, so {1, 10} gives 0x201. The range check of 1 to 16 keeps the shift
// between 0 and 15, and a duplicate channel sets its bit twice without harm.
DWORD channelBits(const std::vector<int>& channels)
{
    DWORD bits = 0;
    for (const int channel : channels)
        bits |= 1u << (channel - 1);
    return bits;
}

} // namespace

void addRenderingOptions(CLI::App& app, RenderingFlags& flags)
{
    const std::string group = "Rendering of MIDI files";
    app.add_flag("--no-reverb", flags.noReverb, "No reverb")->group(group);
    // capture_default_str shows the default value in the help.
    app.add_option("--reverb-level", flags.reverbLevel, "Reverb level")
        ->type_name("0..1")
        ->check(CLI::Range(0.0, kMaxReverbLevel).description(""))
        ->capture_default_str()
        ->group(group);
    app.add_flag("--no-chorus", flags.noChorus, "No chorus")->group(group);
    app.add_option("--chorus-level", flags.chorusLevel, "Chorus level")
        ->type_name("0..10")
        ->check(CLI::Range(0.0, kMaxChorusLevel).description(""))
        ->capture_default_str()
        ->group(group);
    app.add_option("--polyphony", flags.polyphony, "Most voices sounding at once (a stereo note takes two)")
        ->type_name("1..65535")
        ->check(CLI::Range(kMinVoices, kMaxVoices).description(""))
        ->capture_default_str()
        ->group(group);
    std::vector<std::string> names;
    for (const auto& [name, value] : kInterpolations)
        names.push_back(name);
    app.add_option("--interpolation", flags.interpolation,
                   "Interpolation of the samples: none, linear, 4th or 7th order")
        ->type_name(CLI::detail::join(names, "|"))
        ->check(CLI::IsMember(names).description(""))
        ->capture_default_str()
        ->group(group);
    app.add_option("--transpose", flags.transpose, "Transpose by SEMITONES; drum kits keep their keys")
        ->type_name("SEMITONES")
        ->check(CLI::Range(-kMaxTranspose, kMaxTranspose).description(""))
        ->group(group);
    // The engine's tempo limits are in thousandths, so they are divided by 1000 to give a factor.
    app.add_option("--tempo", flags.tempo,
                   "Play at FACTOR times the written tempo (2 is twice as fast); the length and the lyrics' times "
                   "follow")
        ->type_name("FACTOR")
        ->check(CLI::Range(kMinTempo / 1000.0, kMaxTempo / 1000.0).description(""))
        ->group(group);
    // Only the argument that follows is taken, split at commas: "--mute 1,10 a.mid" mutes 1 and 10
    // and leaves a.mid as an input.
    app.add_option("--mute", flags.muted, "Silence the MIDI channels given (1 to 16, comma-separated)")
        ->type_name("CHANNELS")
        ->allow_extra_args(false) // the inputs that follow are no channels
        ->delimiter(',')
        ->check(CLI::Range(1, 16).description(""))
        ->group(group);
    app.add_option("--solo", flags.soloed, "Play only the MIDI channels given (1 to 16, comma-separated)")
        ->type_name("CHANNELS")
        ->allow_extra_args(false) // the inputs that follow are no channels
        ->delimiter(',')
        ->check(CLI::Range(1, 16).description(""))
        ->group(group);
}

BASS_MIDI_RENDER renderingOf(const RenderingFlags& flags)
{
    BASS_MIDI_RENDER render;
    render.reverb = !flags.noReverb;
    render.reverbLevel = flags.reverbLevel;
    render.chorus = !flags.noChorus;
    render.chorusLevel = flags.chorusLevel;
    render.voices = flags.polyphony;
    // Only a matching name sets interpolation; parsing admits only names from the table, and the
    // default "4th" is among them.
    for (const auto& [name, value] : kInterpolations)
        if (name == flags.interpolation)
            render.interpolation = value;
    render.transpose = flags.transpose;
    // The factor becomes thousandths, rounded to the nearest: 1.5 gives 1500.
    render.tempo = DWORD(std::lround(flags.tempo * 1000));
    render.mute = channelBits(flags.muted);
    render.solo = channelBits(flags.soloed);
    return render;
}
