/*
 * Builds, once on first use, the table of option rows that OptionLimits hands out, and answers
 * lookups and bound checks against it. Three small makers each fill one row for a number, a choice
 * or a flag. MakeLimits takes the filtered defaults from a default-built CFilteredOptions and the
 * format and board names from their own tables, so the rows follow those tables. OptionLimit
 * searches the rows by name, and WithinLimit and LimitText serve the messages that check a value
 * against a row.
 */
#include "convert/OptionLimits.h"

#include "exact/Arithmetic.h"
#include "filtered/Pipeline.h"
#include "output/Boards.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace quavel {
namespace {

// eKind stays at its default, Number. A nullopt highest means no upper bound, and a nullopt dflt
// means no default.
COptionLimit Number(const char* name, double lowest, std::optional<double> highest, std::optional<double> dflt,
                    const char* unit, bool whole = false)
{
    COptionLimit l;
    l.strName = name;
    l.dLowest = lowest;
    l.highest = highest;
    l.dflt = dflt;
    l.strUnit = unit;
    l.bWhole = whole;
    return l;
}

COptionLimit Choice(const char* name, std::vector<std::string> choices, std::string dflt)
{
    COptionLimit l;
    l.strName = name;
    l.eKind = EOptionKind::Choice;
    l.choices = std::move(choices);
    l.strDefaultChoice = std::move(dflt);
    return l;
}

COptionLimit Flag(const char* name)
{
    COptionLimit l;
    l.strName = name;
    l.eKind = EOptionKind::Flag;
    return l;
}

std::vector<COptionLimit> MakeLimits()
{
    // A default-built CFilteredOptions supplies the defaults, so each row shows what the pipeline
    // takes when the option is absent.
    const CFilteredOptions filtered;
    std::vector<std::string> formats, boards;
    for (const CSampleFormatInfo& f : SampleFormats())
        formats.emplace_back(f.pszName);
    for (const CBoard& b : Boards())
        boards.emplace_back(b.pszOption);
    return {
        Number("rate", kFilteredMinRate, kFilteredMaxRate, kDefaultTargetRate, "Hz", true),
        Flag("exact"),
        Choice("channel", {"left", "right", "mix"}, "mix"),
        Choice("dither", {"tpdf", "none"}, "tpdf"),
        Flag("no-normalize"),
        Number("trim-silence", -200, 0, filtered.dTrimDb, "dBFS"),
        // An hour: as long as a fade can usefully be, and what scripts and CMake's FADE already give.
        Number("fade", 0, 3600000, filtered.dFadeMs, "ms"),
        Number("loudness", -70, 0, kDefaultLoudnessLufs, "LUFS"),
        Number("limit", 0, 24, std::nullopt, "dB"),
        Number("limit-release", 1, 5000, kDefaultReleaseMs, "ms"),
        Choice("sample-format", formats, SampleFormatName(filtered.eFormat)),
        Number("ima-trellis", 0, kImaMaxStates, filtered.imaSearch.nStates, "states", true),
        // START:END, both within these bounds, START before END.
        Number("loop", 0, std::nullopt, std::nullopt, "s"),
        Number("per-line", 1, 4096, 16, "values", true),
        Number("jobs", 1, 4096, std::nullopt, "files", true),
        Number("budget", 1, std::nullopt, std::nullopt, "bytes", true),
        Choice("board", boards, ""),
        Number("reserve", 0, std::nullopt, std::nullopt, "bytes", true),
    };
}

}  // namespace

const std::vector<COptionLimit>& OptionLimits()
{
    // A function-local static is built on the first call only, and that first build is thread-safe
    // since C++11.
    static const std::vector<COptionLimit> kLimits = MakeLimits();
    return kLimits;
}

const COptionLimit& OptionLimit(std::string_view name)
{
    for (const COptionLimit& l : OptionLimits())
        if (l.strName == name)
            return l;
    // Every name the code asks for is in the table, so a name that is not found is a programming
    // error rather than user input.
    throw std::logic_error("no option limit named " + std::string(name));
}

bool WithinLimit(const COptionLimit& limit, double value)
{
    // Without an upper bound, only the lowest value is checked. A whole-only row also rejects
    // fractions: rate 8000.5 fails because floor(8000.5) is 8000. NaN fails the first comparison.
    return value >= limit.dLowest && (!limit.highest || value <= *limit.highest) &&
           (!limit.bWhole || std::floor(value) == value);
}

std::string LimitText(double value)
{
    char text[32];
    // Whole values under 1e15 are printed through long long, which holds them exactly, so 3600000
    // prints in full instead of %g's 3.6e+06. Fractions such as 0.5 fall to %g.
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    else
        std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace quavel
