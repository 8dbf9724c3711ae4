// Rounding to the nearest integer with halves to even (12.5 gives 12, 13.5 gives 14),
// the rule of the pipeline's percentages and derived byte counts.
#pragma once

#include <cmath>

inline long long RoundHalfEven(double Value)
{
    // nearbyint follows the current rounding mode, which is round-to-nearest-even
    // unless a program changes it; the pipeline never does.
    return static_cast<long long>(std::nearbyint(Value));
}
