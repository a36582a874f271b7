// The command line's words: the options as CLI11 parses them (cli/Args.cpp), and the choices
// they make, checked against the core's limits (cli/Checks.cpp).
#pragma once

#include "cli/Cli.h"
#include "convert/Conversion.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

namespace quavel::cli {

struct CArgs {
    std::string strCommand;
    std::vector<std::string> operands;
    std::string strRate;
    bool bJson = false;
    bool bCArray = false;
    std::optional<std::string> arrayName;  // given with --c-array
    bool bProgmem = false;
    std::string strPerLine;
    std::string strPreview;
    std::string strOutputDir;
    std::string strJobs;
    bool bVerbose = false;
    bool bProgress = false;
    bool bProgressJson = false;  // --progress as JSON lines
    bool bNoSync = false;
    bool bForce = false;  // replace an output that is a sound file
    // The exact conversion, where the default is the filtered one.
    bool bExact = false;
    // The filtered pipeline.
    bool bFiltered = false;  // the default; kept for scripts
    std::string strChannel;
    std::string strDither;
    bool bNoNormalize = false;
    std::optional<std::string> trimDb;
    std::string strFade;
    std::string strSampleFormat;
    std::string strImaTrellis;
    std::optional<std::string> loudness;  // given with --loudness, its LUFS or the default
    std::string strLimit;
    std::string strRelease;
    // The flash budget, and the bank.
    std::string strBudget;
    std::string strBoard;
    std::string strReserve;
    std::string strBankName;
    std::string strLoop;
};

// What the arguments ask of one conversion, checked.
struct CChoices {
    EMode eMode = EMode::Filtered;
    CConvertOptions options;
    std::optional<std::int64_t> nRate;  // as given; the exact conversion checks it against the file
    std::size_t nPerLine = 16;
    std::size_t nJobs = 0;  // 0: every core
    std::optional<std::uint64_t> nBudget;
    std::string strBoard;   // the board's name, for messages
    bool bProgmem = false;  // --progmem, or a board whose arrays must stay in flash
    bool bCArray = false;   // --c-array, or such a board with OUTPUT.h
    bool bFarFlash = false;  // an AVR board with more than 64 KiB of flash: a bank's sounds go in parts
};

// A usage problem: one line, and where to read more. Returns kExitUsage.
int Usage(std::ostream& err, const std::string& problem);

// --c-array takes its NAME only when it follows as a word that cannot be a file, --trim-silence
// its level only after '=', --loudness its LUFS after '=' or as a negative number that follows:
// these are taken out of in before the parser (the rest goes to out,
// what follows "--" to afterDashes).
void Normalise(const std::vector<std::string>& in, std::vector<std::string>& out, CArgs& a,
               std::vector<std::string>& afterDashes);
std::unique_ptr<CLI::App> MakeParser(CArgs& a);
// CLI11's account of a usage error, as one line naming the option and what it takes.
std::string ParseProblem(const CLI::ParseError& e);
// The choices of a, or the usage problem that stops them (cli/Checks.cpp).
std::string CheckChoices(const CArgs& a, CChoices& c);

// The whole text as a number, as from_chars reads it (no blanks, no '+'); a real one also finite.
bool ParseInteger(const std::string& text, std::int64_t& value);
bool ParseReal(const std::string& text, double& value);
// An option's choices from the limits table (convert/OptionLimits.h) in a list: "tpdf or none".
std::string ChoiceWords(const std::string& option, const char* comma = ", ", const char* last = " or ");
// A number option's bounds in words: "1 to 4096", and "from 1 to 4096".
std::string Range(const std::string& option);
std::string Bounds(const std::string& option);

}  // namespace quavel::cli
