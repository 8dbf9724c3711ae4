/*
 * Passes the samples through the K-weighted measure and folds what its callback reports into
 * stretches of kStretch calls, each keeping its highest sample and summed energy. LossDb then
 * replays a limiter's gain over those stretches, with the unfinished Current as the last one, and
 * compares the energy the gain keeps with the energy that came in.
 */
#include "pipeline/loudness_forecast.h"

#include "common/peak_limiter.h"

#include <algorithm>
#include <cmath>

LoudnessForecast::LoudnessForecast(int channels, int rate, int bits, bool asMono)
    : Measure(channels, rate, bits, asMono),
      ReleaseStep(1.0 - std::exp(-kStretch / (sonbrook::PeakLimiter::kReleaseSeconds * rate)))
{}

void LoudnessForecast::Add(const void* samples, size_t frames)
{
    Measure.Add(samples, frames, [this](double energy, float highest) {
        Current.peak = std::max(Current.peak, highest);
        Current.energy += float(energy);
        // A stretch closes after kStretch callbacks; a partial one stays in Current and still
        // counts in LossDb.
        if (++InCurrent == kStretch) {
            Stretches.push_back(Current);
            Current = {};
            InCurrent = 0;
        }
    });
}

double LoudnessForecast::LossDb(double gainDb, double ceilingDb) const
{
    // Example: gain 6 dB, ceiling -2 dBTP gives highest = 10^(-8/20) ≈ 0.398, so a stretch peaking
    // at 0.5 needs a gain of about 0.796.
    const double highest = std::pow(10.0, (ceilingDb - gainDb) / 20); // the peak that reaches the ceiling
    const auto needs = [&](size_t k) {
        const float peak = k < Stretches.size() ? Stretches[k].peak : k == Stretches.size() ? Current.peak : 0.0f;
        return peak > highest ? highest / peak : 1.0;
    };
    // The gain falls to what a peak needs one look-ahead before it, holds one after it, and
    // then recovers exponentially.
    double released = 1, kept = 0, total = 0;
    for (size_t k = 0; k <= Stretches.size(); ++k) {
        const double energy = k < Stretches.size() ? Stretches[k].energy : Current.energy;
        // The neighbours on both sides make the gain fall one stretch early and hold one stretch
        // late.
        const double held = std::min({k > 0 ? needs(k - 1) : 1.0, needs(k), needs(k + 1)});
        released = std::min(held, released + (1 - released) * ReleaseStep);
        kept += released * released * energy;
        total += energy;
    }
    // Energy is weighted by the gain squared, so kept never exceeds total and the result is 0 dB
    // or more; silence gives 0.
    return kept > 0 && total > 0 ? 10 * std::log10(total / kept) : 0.0;
}
