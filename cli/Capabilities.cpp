/*
 * Answers the capabilities command with the core's tables of boards, sample formats and option
 * limits, either as one JSON document or as lines a person reads. With --json, ArrayOf turns each
 * table into an array, and BoardJson, FormatJson or OptionJson builds one ordered object for each
 * row, so keys come out in the order written here. Otherwise PrintText writes the same facts.
 * Either way, the exit code is kExitOk only when Delivered accepts the stream afterwards.
 */
#include "cli/Commands.h"

#include "convert/Conversion.h"
#include "convert/OptionLimits.h"
#include "output/Budget.h"
#include "output/Sketch.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <ostream>

namespace quavel::cli {
namespace {

// Version 1: what the page and later tools read; a field more keeps the version, a field that
// changes its meaning or goes raises it.
constexpr int kCapabilitiesVersion = 1;

// A null pointer becomes JSON null instead of reaching the string constructor, so a board without
// a sketch gives null for "sketch".
nlohmann::json TextOrNull(const char* text)
{
    return text ? nlohmann::json(text) : nlohmann::json(nullptr);
}

// A bound or default as JSON: a whole number as an integer, so that 3600000 reads as written.
nlohmann::json NumberOrNull(const std::optional<double>& value)
{
    if (!value)
        return nullptr;
    // Below 9e15 the value is under 2^53, where every whole double converts to int64 exactly:
    // 3600000.0 is written as 3600000, while 0.5 or 1e20 stays a double.
    if (std::floor(*value) == *value && std::fabs(*value) < 9e15)
        return static_cast<std::int64_t>(*value);
    return *value;
}

// One JSON object a row of a table, in the table's order.
template <class Rows, class RowJson>
nlohmann::ordered_json ArrayOf(const Rows& rows, RowJson rowJson)
{
    // Starting from an explicit array makes an empty table dump as [] instead of null.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& row : rows)
        array.push_back(rowJson(row));
    return array;
}

nlohmann::ordered_json BoardJson(const CBoard& b)
{
    // The same BuildFor result sets a CChoices' bProgmem and bFarFlash under --board, so these two
    // fields say what that board makes the conversion do.
    const CBoardBuild build = BuildFor(b);
    return {{"name", b.pszOption},
            {"title", b.pszName},
            {"mcu", b.pszMcu},
            {"flash", b.nFlash},
            {"reserve", b.nReserve},
            {"budget", BoardBudget(b)},
            {"progmem", build.bProgmem},
            {"far_parts", build.bFarFlash},
            {"sketch", TextOrNull(b.pSketch ? b.pSketch->pszName : nullptr)},
            {"pin", TextOrNull(b.pszPin)},
            {"timers", TextOrNull(b.pszTimers)}};
}

nlohmann::ordered_json FormatJson(const CSampleFormatInfo& f)
{
    return {{"name", f.pszName},
            {"help", f.pszHelp},
            {"bits_per_sample", f.nBitsPerSample},
            {"exact", f.eFormat == kExactFormat}};
}

nlohmann::ordered_json OptionJson(const COptionLimit& l)
{
    // Every kind starts with name and option. The keys after them depend on the kind, so a reader
    // tells the kinds apart by "lowest", "choices" or a lone "default".
    nlohmann::ordered_json j = {{"name", l.strName}, {"option", "--" + l.strName}};
    switch (l.eKind) {
    case EOptionKind::Number:
        j["lowest"] = NumberOrNull(l.dLowest);
        // A missing bound or default is written as null, where the text form prints "any" for a
        // missing highest bound.
        j["highest"] = NumberOrNull(l.highest);
        j["default"] = NumberOrNull(l.dflt);
        j["unit"] = l.strUnit;
        break;
    case EOptionKind::Choice:
        j["choices"] = l.choices;
        j["default"] = l.strDefaultChoice.empty() ? nlohmann::json(nullptr) : nlohmann::json(l.strDefaultChoice);
        break;
    case EOptionKind::Flag:
        // A flag's default is always false: it is on only when given.
        j["default"] = false;
        break;
    }
    return j;
}

// The same facts in lines a person reads.
void PrintText(std::ostream& out)
{
    out << "Boards (--board):\n";
    for (const CBoard& b : Boards()) {
        out << "  " << b.pszOption << ": " << b.pszName << ", " << b.pszMcu << ", " << WithThousands(b.nFlash)
            << " bytes of flash, " << WithThousands(b.nReserve) << " kept for the program, a budget of "
            << WithThousands(BoardBudget(b)) << " bytes";
        if (BuildFor(b).bProgmem)
            out << "; arrays in flash (PROGMEM)" << (BuildFor(b).bFarFlash ? ", a bank in parts" : "");
        if (b.pSketch)
            out << "; sketch: " << b.pSketch->pszName << ", sound on " << b.pszPin << ", " << b.pszTimers;
        out << "\n";
    }
    out << "Sample formats (--sample-format):\n";
    for (const CSampleFormatInfo& f : SampleFormats())
        out << "  " << f.pszName << ": " << f.pszHelp << ", " << f.nBitsPerSample << " bits a sample"
            << (f.eFormat == kExactFormat ? "; the exact conversion's" : "") << "\n";
    out << "Options:\n";
    for (const COptionLimit& l : OptionLimits()) {
        out << "  --" << l.strName << ": ";
        if (l.eKind == EOptionKind::Number) {
            // With no highest bound the line reads as the lowest, then "to any", then the unit
            // when there is one.
            out << LimitText(l.dLowest) << " to " << (l.highest ? LimitText(*l.highest) : std::string("any"))
                << (l.strUnit.empty() ? "" : " " + l.strUnit);
            if (l.dflt)
                out << ", default " << LimitText(*l.dflt);
        } else if (l.eKind == EOptionKind::Choice) {
            // Choices are joined with '|' here, unlike the word list ChoiceWords makes.
            for (std::size_t i = 0; i < l.choices.size(); ++i)
                out << (i ? "|" : "") << l.choices[i];
            if (!l.strDefaultChoice.empty())
                out << ", default " << l.strDefaultChoice;
        } else {
            out << "a flag, off by default";
        }
        out << "\n";
    }
}

}  // namespace

int Capabilities(const CArgs& a, std::ostream& out, std::ostream& err)
{
    if (!a.operands.empty())
        return Usage(err, "capabilities takes no files, not '" + a.operands.front() + "'");
    // errno is cleared before anything is written, so any value it holds afterwards was set while
    // writing this output.
    errno = 0;
    if (a.bJson) {
        nlohmann::ordered_json j;
        j["version"] = kCapabilitiesVersion;
        j["boards"] = ArrayOf(Boards(), BoardJson);
        j["sample_formats"] = ArrayOf(SampleFormats(), FormatJson);
        j["options"] = ArrayOf(OptionLimits(), OptionJson);
        out << j.dump(2) << "\n";
    } else {
        PrintText(out);
    }
    return Delivered(out, err, "writing the capabilities") ? kExitOk : kExitFailed;
}

}  // namespace quavel::cli
