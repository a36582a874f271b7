// What either conversion shows of a source before it runs: the read-out the window and the
// command line show, and the target rates it allows. The conversions fill them (exact/Arithmetic.h,
// convert/Readout.h); the front ends show them.
#pragma once

#include <cstdint>
#include <string>

namespace quavel {

inline constexpr std::int32_t kDefaultTargetRate = 8000;
inline constexpr std::int32_t kMaxTargetRateBeforeLoad = 96000;

// Why the target rates are what they are, for a front end to say.
enum class ERateBasis {
    Resampled,    // nMin to nMax, whatever the source's rate (the filtered conversion)
    SteppedDown,  // 1 up to the source's own rate (nMax), or 8000
    OwnRateOnly,  // the source's own rate (nMax) alone: it is copied as it is
    NoRate,       // none: the source is refused at every rate (the conversion's refusal says why)
};

// The target rates a loaded file allows: 1 up to its own rate, and always 8000 (the rate every
// load starts at, even above a slower source's rate). A source rate below 1 allows 1 and 8000.
struct CRateRange {
    std::int32_t nMin = 1;
    std::int32_t nMax = kMaxTargetRateBeforeLoad;
    ERateBasis eBasis = ERateBasis::SteppedDown;
    bool Allows(std::int64_t rate) const
    {
        return (rate >= nMin && rate <= nMax) || rate == kDefaultTargetRate;
    }
    // One step of the rate control: moves by delta and stays inside the range, never wraps. A
    // value outside the range (8000 above a slow source) comes back to the nearest end.
    std::int32_t Step(std::int32_t current, std::int64_t delta) const;
};

// The read-out as the window and the command line show it.
struct CReadout {
    std::string strSampleRate;  // "%d"
    std::string strChannels;
    std::string strBits;
    std::string strDataSize;    // unsigned: a size of 2^31 or more is not shown negative
    std::string strLength;      // "%3.2f"
    std::string strOutputSize;
    std::string strPeriod;
    // The same as numbers, for JSON: the length as its text shows it (in hundredths).
    double dLength = 0;
    std::int64_t nOutputSize = 0;
};

// Microseconds per output sample: 1000000 div Tr; 0 for a rate below 1.
std::int32_t SamplePeriod(std::int32_t tr);

// seconds rounded to hundredths as "%3.2f" rounds them, so that a length given as a number is
// the very length shown as text.
double InHundredths(double seconds);

}  // namespace quavel
