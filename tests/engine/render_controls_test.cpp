// The rendering controls of BASS_MIDI_StreamSetRender, each shown by its effect on the audio.
#include "engine_fixture.h"
#include "render.h"
#include "sine_font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace sonbrook::test {
namespace {

constexpr DWORD kRate = 44100;

class RenderControlsTest : public EngineTest {
protected:
    std::vector<int16_t> render(const MidiBuilder& b, const BASS_MIDI_RENDER& r, DWORD rate = kRate)
    {
        const HSTREAM s = open(b, BASS_STREAM_DECODE, rate);
        EXPECT_NE(s, 0u);
        EXPECT_TRUE(BASS_MIDI_StreamSetRender(s, &r)) << BASS_ErrorGetCode();
        return decodeAll(s);
    }

    // Root mean square of frames [from, to) seconds, both channels.
    static double rms(const std::vector<int16_t>& pcm, double from, double to)
    {
        const size_t a = std::min(pcm.size(), size_t(from * kRate) * 2),
                     z = std::min(pcm.size(), size_t(to * kRate) * 2);
        double sum = 0;
        for (size_t i = a; i < z; ++i)
            sum += double(pcm[i]) * pcm[i];
        return z > a ? std::sqrt(sum / double(z - a)) : 0;
    }

    // The fundamental in Hz of the left channel over [from, to) seconds, by autocorrelation.
    static double pitchOf(const std::vector<int16_t>& pcm, double from, double to)
    {
        std::vector<double> x;
        for (size_t i = size_t(from * kRate); i < size_t(to * kRate) && 2 * i < pcm.size(); ++i)
            x.push_back(pcm[2 * i]);
        auto correlation = [&](size_t lag) {
            double sum = 0;
            for (size_t i = 0; i + lag < x.size(); ++i)
                sum += x[i] * x[i + lag];
            return sum / double(x.size() - lag);
        };
        // The first lag whose correlation comes near the strongest: the period, not a multiple.
        const size_t minLag = kRate / 2000, maxLag = kRate / 50;
        double best = 0;
        for (size_t lag = minLag; lag < maxLag; ++lag)
            best = std::max(best, correlation(lag));
        for (size_t lag = minLag; lag < maxLag; ++lag) {
            const double c = correlation(lag);
            if (c > 0.9 * best && c >= correlation(lag - 1) && c >= correlation(lag + 1))
                return double(kRate) / double(lag);
        }
        return 0;
    }

    static double difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
    {
        double sum = 0;
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i)
            sum += std::pow(double(a[i]) - b[i], 2);
        return n ? std::sqrt(sum / double(n)) : 0;
    }
};

// A snare hit with full reverb and chorus sends, then its tail.
MidiBuilder staccato()
{
    MidiBuilder b(0);
    b.track().control(9, 91, 127).control(9, 93, 127).note(9, 38, 120, 120);
    return b;
}

TEST_F(RenderControlsTest, TheDefaultsRenderAsAStreamGivenNone)
{
    const MidiBuilder b = staccato();
    const std::vector<int16_t> plain = decodeAll(open(b));
    EXPECT_EQ(render(b, {}), plain);
    EXPECT_GT(peakOf(plain), 1000);
}

TEST_F(RenderControlsTest, ReverbAndChorusShapeTheTail)
{
    const MidiBuilder b = staccato();
    // The snare has died away by 0.6 s; what is heard after is the reverb.
    BASS_MIDI_RENDER noReverb, lowReverb, noEffects, noChorus, fullChorus;
    noReverb.reverb = FALSE;
    lowReverb.reverbLevel = 0.2;
    noEffects.reverb = noEffects.chorus = FALSE;
    noChorus.chorus = FALSE;
    fullChorus.chorusLevel = 10;
    const auto standard = render(b, {});
    const double tail = rms(standard, 0.6, 2.0);
    EXPECT_LT(rms(render(b, lowReverb), 0.6, 2.0), 0.6 * tail);
    const auto dry = render(b, noEffects);
    EXPECT_LT(rms(dry, 0.6, 2.0), 0.1 * tail);
    EXPECT_LT(dry.size(), standard.size()); // the rendering ends when its tail has died away
    EXPECT_LT(rms(render(b, noReverb), 0.6, 2.0), 0.5 * tail);
    // The chorus colours the note itself.
    const auto chorusless = render(b, noChorus);
    EXPECT_GT(difference(chorusless, standard), 0.05 * rms(standard, 0, 0.1));
    EXPECT_GT(difference(render(b, fullChorus), chorusless), 2 * difference(standard, chorusless));
}

TEST_F(RenderControlsTest, PolyphonyLimitsAChord)
{
    MidiBuilder b(0);
    auto& t = b.track().program(0, 48); // strings
    for (int key : {48, 52, 55, 60, 64, 67, 72, 76})
        t.at(0).note(0, key, 100, 960);
    BASS_MIDI_RENDER one, many;
    one.voices = 1;
    many.voices = 64;
    const double full = rms(render(b, many), 0.1, 0.9);
    EXPECT_EQ(full, rms(render(b, {}), 0.1, 0.9)); // 256 by default: the chord fits in both
    EXPECT_LT(rms(render(b, one), 0.1, 0.9), 0.5 * full);
}

TEST_F(RenderControlsTest, HigherInterpolationsReadASampleMoreCleanly)
{
    // A pure 3 kHz sine sample played a fifth above its root: the sample is read between its
    // points, and what the interpolation gets wrong is everything but a sine at the played pitch.
    const HSOUNDFONT sine = BASS_MIDI_FontInit(writeSineSf2(dir_.file("sine.sf2"), 3000, 69).c_str(), 0);
    ASSERT_NE(sine, 0u);
    const BASS_MIDI_FONT entry{sine, -1, 0};
    ASSERT_TRUE(BASS_MIDI_StreamSetFonts(0, &entry, 1));
    MidiBuilder b(0);
    b.track().note(0, 76, 110, 960);
    const double frequency = 3000 * std::pow(2.0, 7 / 12.0);
    auto noiseOf = [&](DWORD interpolation) {
        BASS_MIDI_RENDER r;
        r.reverb = r.chorus = FALSE;
        r.interpolation = interpolation;
        const auto pcm = render(b, r);
        // The part of the steady note's energy that the sine nearest to it leaves.
        const size_t from = kRate / 5, to = kRate / 5 * 3;
        double total = 0;
        for (size_t i = from; i < to; ++i)
            total += double(pcm[2 * i]) * pcm[2 * i];
        double fitted = 0;
        for (double f = frequency - 0.5; f < frequency + 0.5; f += 0.005) {
            // Least squares of a sin + b cos.
            double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
            for (size_t i = from; i < to; ++i) {
                const double phase = 2 * std::numbers::pi * f * double(i) / kRate;
                const double sn = std::sin(phase), cs = std::cos(phase), x = pcm[2 * i];
                ss += sn * sn, cc += cs * cs, sc += sn * cs, xs += x * sn, xc += x * cs;
            }
            const double det = ss * cc - sc * sc;
            const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
            fitted = std::max(fitted, a * xs + b * xc);
        }
        EXPECT_GT(total, 0);
        return (total - fitted) / total;
    };
    const double none = noiseOf(BASS_MIDI_INTERP_NONE), linear = noiseOf(BASS_MIDI_INTERP_LINEAR);
    const double fourth = noiseOf(BASS_MIDI_INTERP_4TH), seventh = noiseOf(BASS_MIDI_INTERP_7TH);
    // Measured: none -18 dB, linear -43 dB, 4th order -60 dB, 7th order -54 dB.
    EXPECT_LT(linear, 0.01 * none);
    EXPECT_LT(fourth, 0.2 * linear);
    EXPECT_LT(seventh, 0.2 * linear);
    BASS_MIDI_FontFree(sine);
}

TEST_F(RenderControlsTest, TransposeShiftsThePitchAndLeavesTheDrums)
{
    MidiBuilder melody(0), drums(0);
    melody.track().program(0, 73).note(0, 57, 100, 960); // a flute's A at 220 Hz
    drums.track().note(9, 36, 100, 240).at(240).note(9, 38, 100, 240).at(480).note(9, 42, 100, 240);
    const double written = pitchOf(render(melody, {}), 0.2, 0.45);
    EXPECT_NEAR(written, 220, 5);
    for (int semitones : {12, 7, -5}) {
        SCOPED_TRACE(semitones);
        BASS_MIDI_RENDER r;
        r.transpose = semitones;
        EXPECT_NEAR(pitchOf(render(melody, r), 0.2, 0.45) / written, std::pow(2.0, semitones / 12.0), 0.02);
        EXPECT_EQ(render(drums, r), render(drums, {}));
    }
    // A key taken off the keyboard is not played, and its note-off harms nothing.
    MidiBuilder top(0);
    top.track().note(0, 120, 100, 480).at(480).note(0, 60, 100, 480);
    BASS_MIDI_RENDER up;
    up.transpose = 12;
    const auto shifted = render(top, up);
    EXPECT_LT(rms(shifted, 0.0, 0.45), 1.0);
    EXPECT_GT(rms(shifted, 0.55, 0.9), 100);
}

TEST_F(RenderControlsTest, TempoScalesTheLengthAndTheMarks)
{
    MidiBuilder b(0);
    b.track().note(0, 60, 100, 480).at(ticksAt(2)).lyric("two").note(0, 64, 100, 480).at(ticksAt(4)).noteOff(0, 64);
    for (auto [tempo, factor] : {std::pair{2000u, 0.5}, {500u, 2.0}, {1500u, 1 / 1.5}}) {
        SCOPED_TRACE(tempo);
        BASS_MIDI_RENDER r;
        r.tempo = tempo;
        const HSTREAM plain = open(b), scaled = open(b);
        ASSERT_TRUE(BASS_MIDI_StreamSetRender(scaled, &r));
        EXPECT_NEAR(double(BASS_ChannelGetLength(scaled, BASS_POS_BYTE)),
                    factor * double(BASS_ChannelGetLength(plain, BASS_POS_BYTE)), 4);
        BASS_MIDI_MARK a{}, z{};
        ASSERT_TRUE(BASS_MIDI_StreamGetMark(plain, BASS_MIDI_MARK_LYRIC, 0, &a));
        ASSERT_TRUE(BASS_MIDI_StreamGetMark(scaled, BASS_MIDI_MARK_LYRIC, 0, &z));
        EXPECT_NEAR(double(z.pos), factor * double(a.pos), 4);
        // The second note starts where the mark says.
        const auto pcm = decodeAll(scaled);
        const std::vector<int16_t> after(pcm.begin() + long(z.pos / 2) - 2 * 2048, pcm.end());
        EXPECT_GT(rms(after, 2048.0 / kRate, 0.2), 4 * rms(after, 0, 1024.0 / kRate));
    }
}

TEST_F(RenderControlsTest, MutedChannelsAreSilentAndSoloedOnesAlone)
{
    // Channel 1 plays in the first second, channel 2 in the second.
    MidiBuilder b(0);
    b.track().program(0, 0).program(1, 73).note(0, 60, 100, 800).at(ticksAt(1)).note(1, 67, 100, 800);
    auto heard = [&](DWORD mute, DWORD solo) {
        BASS_MIDI_RENDER r;
        r.mute = mute;
        r.solo = solo;
        r.reverb = r.chorus = FALSE;
        const auto pcm = render(b, r);
        return std::pair{rms(pcm, 0.05, 0.8) > 100, rms(pcm, 1.05, 1.8) > 100};
    };
    using Heard = std::pair<bool, bool>;
    EXPECT_EQ(heard(0, 0), Heard(true, true));
    EXPECT_EQ(heard(0b01, 0), Heard(false, true));
    EXPECT_EQ(heard(0b10, 0), Heard(true, false));
    EXPECT_EQ(heard(0, 0b10), Heard(false, true));
    EXPECT_EQ(heard(0, 0b1), Heard(true, false));
    EXPECT_EQ(heard(0b1, 0b1), Heard(false, false)); // muting wins over solo
    EXPECT_EQ(heard(0, 0b100), Heard(false, false));
}

TEST_F(RenderControlsTest, SettingsAreCheckedAndFixedOnceRendering)
{
    const MidiBuilder b = staccato();
    const HSTREAM s = open(b);
    BASS_MIDI_RENDER bad[6];
    bad[0].reverbLevel = 1.5;
    bad[1].voices = 0;
    bad[2].interpolation = 3;
    bad[3].transpose = 49;
    bad[4].tempo = 100;
    bad[5].mute = 0x10000;
    for (const auto& r : bad) {
        EXPECT_FALSE(BASS_MIDI_StreamSetRender(s, &r));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
        EXPECT_FALSE(BASS_MIDI_StreamSetRender(0, &r));
    }
    const BASS_MIDI_RENDER good;
    EXPECT_TRUE(BASS_MIDI_StreamSetRender(0, &good));
    char block[1024];
    ASSERT_NE(BASS_ChannelGetData(s, block, sizeof block), DWORD(-1));
    EXPECT_FALSE(BASS_MIDI_StreamSetRender(s, &good));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
}

TEST_F(RenderControlsTest, StackedFontsGiveEachPresetFromTheFirstThatHasIt)
{
    // Bank 8, program 4 is a variation that the full font has and the small one lacks (the
    // small one falls back to its program 4 of bank 0); program 0 both have.
    MidiBuilder variation(0), piano(0);
    variation.track().control(0, 0, 8).program(0, 4).note(0, 60, 100, 480);
    piano.track().program(0, 0).note(0, 60, 100, 480);
    const HSOUNDFONT full = BASS_MIDI_FontInit(kFullFont, 0);
    ASSERT_NE(full, 0u);
    auto withFonts = [&](std::vector<HSOUNDFONT> fonts, const MidiBuilder& b) {
        std::vector<BASS_MIDI_FONT> entries;
        for (HSOUNDFONT f : fonts)
            entries.push_back({f, -1, 0});
        EXPECT_TRUE(BASS_MIDI_StreamSetFonts(0, entries.data(), DWORD(entries.size())));
        return decodeAll(open(b));
    };
    EXPECT_EQ(withFonts({font_, full}, piano), withFonts({font_}, piano));
    EXPECT_EQ(withFonts({full, font_}, piano), withFonts({full}, piano));
    EXPECT_NE(withFonts({font_}, piano), withFonts({full}, piano));
    EXPECT_EQ(withFonts({font_, full}, variation), withFonts({full}, variation));
    EXPECT_NE(withFonts({font_}, variation), withFonts({full}, variation));
    BASS_MIDI_FontFree(full);
}

TEST_F(RenderControlsTest, AnSf3FontWithVorbisSamplesPlays)
{
    const HSOUNDFONT sf3 = BASS_MIDI_FontInit(writeSineSf3(dir_.file("sine.sf3"), 440, 69).c_str(), 0);
    ASSERT_NE(sf3, 0u) << BASS_ErrorGetCode();
    const BASS_MIDI_FONT entry{sf3, -1, 0};
    ASSERT_TRUE(BASS_MIDI_StreamSetFonts(0, &entry, 1));
    MidiBuilder b(0);
    b.track().note(0, 69, 110, 480).at(480).note(0, 81, 110, 480);
    BASS_MIDI_RENDER dry;
    dry.reverb = dry.chorus = FALSE;
    const auto pcm = render(b, dry);
    EXPECT_GT(rms(pcm, 0.1, 0.4), 500);
    EXPECT_NEAR(pitchOf(pcm, 0.1, 0.4), 440, 5);
    EXPECT_NEAR(pitchOf(pcm, 0.6, 0.9), 880, 10);
    BASS_MIDI_FontFree(sf3);
}

} // namespace
} // namespace sonbrook::test
