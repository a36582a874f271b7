#include "cli/Commands.h"

#include "convert/OptionLimits.h"
#include "output/Budget.h"
#include "output/Sketch.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ostream>

namespace quavel::cli {
namespace {

// Version 1: what the page and later tools read; a field more keeps the version, a field that
// changes its meaning or goes raises it.
constexpr int kCapabilitiesVersion = 1;

nlohmann::json TextOrNull(const char* text)
{
    return text ? nlohmann::json(text) : nlohmann::json(nullptr);
}

// A bound or default as JSON: a whole number as an integer, so that 3600000 reads as written.
nlohmann::json NumberOrNull(const std::optional<double>& value)
{
    if (!value)
        return nullptr;
    if (std::floor(*value) == *value && std::fabs(*value) < 9e15)
        return static_cast<std::int64_t>(*value);
    return *value;
}

nlohmann::ordered_json BoardsJson()
{
    nlohmann::ordered_json boards = nlohmann::ordered_json::array();
    for (const CBoard& b : Boards()) {
        const CBoardBuild build = BuildFor(b);
        nlohmann::ordered_json j;
        j["name"] = b.pszOption;
        j["title"] = b.pszName;
        j["mcu"] = b.pszMcu;
        j["flash"] = b.nFlash;
        j["reserve"] = b.nReserve;
        j["budget"] = BoardBudget(b);
        j["progmem"] = build.bProgmem;
        j["far_parts"] = build.bFarFlash;
        j["sketch"] = TextOrNull(b.pSketch ? b.pSketch->pszName : nullptr);
        j["pin"] = TextOrNull(b.pszPin);
        j["timers"] = TextOrNull(b.pszTimers);
        boards.push_back(j);
    }
    return boards;
}

nlohmann::ordered_json FormatsJson()
{
    nlohmann::ordered_json formats = nlohmann::ordered_json::array();
    for (const CSampleFormatInfo& f : SampleFormats()) {
        nlohmann::ordered_json j;
        j["name"] = f.pszName;
        j["help"] = f.pszHelp;
        j["bits_per_sample"] = f.nBitsPerSample;
        j["exact"] = f.eFormat == kExactFormat;
        formats.push_back(j);
    }
    return formats;
}

nlohmann::ordered_json OptionsJson()
{
    nlohmann::ordered_json options = nlohmann::ordered_json::array();
    for (const COptionLimit& l : OptionLimits()) {
        nlohmann::ordered_json j;
        j["name"] = l.strName;
        j["option"] = "--" + l.strName;
        switch (l.eKind) {
        case EOptionKind::Number:
            j["lowest"] = NumberOrNull(l.dLowest);
            j["highest"] = NumberOrNull(l.highest);
            j["default"] = NumberOrNull(l.dflt);
            j["unit"] = l.strUnit;
            break;
        case EOptionKind::Choice:
            j["choices"] = l.choices;
            j["default"] = l.strDefaultChoice.empty() ? nlohmann::json(nullptr) : nlohmann::json(l.strDefaultChoice);
            break;
        case EOptionKind::Flag:
            j["default"] = false;
            break;
        }
        options.push_back(j);
    }
    return options;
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
            out << LimitText(l.dLowest) << " to " << (l.highest ? LimitText(*l.highest) : std::string("any"))
                << (l.strUnit.empty() ? "" : " " + l.strUnit);
            if (l.dflt)
                out << ", default " << LimitText(*l.dflt);
        } else if (l.eKind == EOptionKind::Choice) {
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
    errno = 0;
    if (a.bJson) {
        nlohmann::ordered_json j;
        j["version"] = kCapabilitiesVersion;
        j["boards"] = BoardsJson();
        j["sample_formats"] = FormatsJson();
        j["options"] = OptionsJson();
        out << j.dump(2) << "\n";
    } else {
        PrintText(out);
    }
    out.flush();
    if (out)
        return kExitOk;
    const int code = errno;
    err << "quavel-cli: writing the capabilities to standard output failed"
        << (code != 0 ? std::string(" (") + std::strerror(code) + ")" : std::string()) << "\n";
    return kExitFailed;
}

}  // namespace quavel::cli
