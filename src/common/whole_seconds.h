// Whole seconds of a length, as the position slider, the file list and the progress count them.
#pragma once

#include <limits>

namespace sonbrook {

// Rounded to single precision first, then truncated toward zero; negative and NaN give 0.
inline int wholeSeconds(double seconds)
{
    // A crafted file can claim a length beyond the range of int, which a plain cast leaves undefined.
    const float single = static_cast<float>(seconds);
    if (!(single > 0.0f))
        return 0;
    if (single >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    return static_cast<int>(single);
}

} // namespace sonbrook
