/*
 * Helpers behind the read-out: the rate control's step, the sample period and the length rounding.
 */
#include "base/Readout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quavel {

std::int32_t CRateRange::Step(std::int32_t current, std::int64_t delta) const
{
    std::int64_t next = std::int64_t{current} + delta;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(next, nMin, nMax));
}

std::int32_t SamplePeriod(std::int32_t tr)
{
    // Integer division truncates: 8000 Hz gives 125, 3 Hz gives 333333.
    return tr < 1 ? 0 : 1000000 / tr;
}

double InHundredths(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return std::strtod(text, nullptr);
}

}  // namespace quavel
