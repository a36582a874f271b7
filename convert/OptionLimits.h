// The conversion's options with their bounds and defaults, one row each: the command line checks
// and describes its options by them, the window sets its fields' ranges from them, and
// `quavel-cli capabilities --json` hands them to the page. The exact conversion's target rate is
// not here: it depends on the source (IConversion::Rates).
#pragma once

#include "output/SampleFormat.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quavel {

enum class EOptionKind {
    Number,  // dLowest to highest, in strUnit
    Choice,  // one of choices
    Flag,    // given or not; off by default
};

struct COptionLimit {
    std::string strName;  // the option without its dashes: "fade" is --fade
    EOptionKind eKind = EOptionKind::Number;
    double dLowest = 0;
    std::optional<double> highest;  // nullopt: no bound but what can be counted
    // The value the conversion takes when the option is not given, or (an option that turns a
    // stage on: --trim-silence, --loudness) when it is given without one; nullopt: none.
    std::optional<double> dflt;
    std::string strUnit;   // "ms", "Hz", "dB", ...; empty for a plain count
    bool bWhole = false;   // whole numbers only
    std::vector<std::string> choices;
    std::string strDefaultChoice;  // empty: no choice is made unless the option is given
};

// Every row, in the order the command line's help gives the options.
const std::vector<COptionLimit>& OptionLimits();
// The row of an option by its name ("fade"); every name the code asks for is in the table.
const COptionLimit& OptionLimit(std::string_view name);
// Whether value lies within the row's bounds (and is whole, where it must be).
bool WithinLimit(const COptionLimit& limit, double value);
// A bound as the messages write it: "3600000", "-70", "0.5".
std::string LimitText(double value);

}  // namespace quavel
