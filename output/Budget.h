// The flash budget: how many bytes of sound a board holds, and what to say when a sound does not fit.
#pragma once

#include "output/Boards.h"
#include "output/SampleFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quavel {

// "32256", "32K", "1M" (K = 1024, M = 1048576, either case). nullopt with strError set for anything
// else: junk, a sign, zero, more than 2^64 - 1. The message starts with strWhat and the text: the
// option on the command line, the field's name in the window.
std::optional<std::uint64_t> ParseBudget(const std::string& text, std::string& strError,
                                         const std::string& strWhat = "--budget");

// The facts of one conversion the check needs.
struct CBudgetCheck {
    std::string strFile;       // as the user gave it: "voice.wav"; empty: the message names no file
    double dSeconds = 0;       // the output's length
    std::int32_t nRate = 0;    // the output's rate
    ESampleFormat eFormat = ESampleFormat::U8;
    std::uint64_t nSamples = 0;  // the output's samples
    std::uint64_t nBudget = 0;
    std::string strBoard;      // the board's name for the message; empty after --budget
    // The bytes written, where they are not BytesForSamples of nSamples: a bank of several ima4
    // sounds rounds each sound up to a whole byte. 0: BytesForSamples.
    std::uint64_t nBytes = 0;
};

// nullopt when the sound's bytes fit the budget; otherwise the message, with what would fit:
// "voice.wav: 5.2 s at 8000 Hz, u8: 41,600 bytes; the Uno's budget is 32,256 bytes: ima4 fits
// (20,800), or u8 at 6000 Hz". The other rate is the highest whole thousand below this one at which
// a format that does not fit at this rate fits (the sample count scaled and rounded up): for 10 s
// of u8 on the Uno, ima4 at 6000 Hz rather than u8 at 3000, the same bytes.
std::optional<std::string> OverBudgetMessage(const CBudgetCheck& check);

// What would fit of a sound that does not: "ima4 fits (20,800), or u8 at 6000 Hz", the end of
// OverBudgetMessage's message; empty when the sound fits.
std::string BudgetAdvice(const CBudgetCheck& check);

// The sound's bytes as a share of the budget in per cent, rounded down to a tenth (above 100 when
// it does not fit).
double BudgetPercent(const CBudgetCheck& check);

// Whether the sound fits, in words, without converting it: "fits (12,000 of 28,160 bytes,
// 42.6 %)", or "does not fit: " and OverBudgetMessage's message.
std::string BudgetVerdict(const CBudgetCheck& check);

// The output's size in one line, and with a budget (nBudget > 0) whether it fits:
// "41,600 bytes, 5.20 s: over the Uno's 32,256 bytes", "...: fits the budget of 65,536 bytes".
std::string SizeLine(std::uint64_t nBytes, double dSeconds, std::uint64_t nBudget, const std::string& strBoard);

// 41600 as "41,600".
std::string WithThousands(std::uint64_t value);

// Items in a list for a message: "a", "a or b", "a, b or c" with comma ", " and last " or ".
std::string Listed(const std::vector<std::string>& items, const char* comma, const char* last);

}  // namespace quavel
