/*
 * Measures a sound's bytes against a flash budget and words the result: whether it fits, what
 * share it takes, and which smaller format or lower rate would fit when it does not. Every check
 * reads one CBudgetCheck, and CheckedBytes settles its byte count the same way for each caller.
 * OverBudgetMessage and BudgetVerdict build on BudgetAdvice, which tries formats through
 * BytesForSamples and lower rates through RateThatFits and SamplesAtRate. ParseBudget turns option
 * text into bytes; Listed and WithThousands turn counts and names back into text.
 */
#include "output/Budget.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace quavel {
namespace {

// Example: 10 samples from 3 Hz to 2 Hz give 10 / 3 * 2 = 6 plus (1 * 2 + 2) / 3 = 1, so 7, the
// ceiling of 20 / 3; from must not be zero.
std::uint64_t SamplesAtRate(std::uint64_t samples, std::int32_t from, std::int32_t to)
{
    const auto f = static_cast<std::uint64_t>(from);
    const auto t = static_cast<std::uint64_t>(to);
    // Rounded up, and in two parts so that samples * to cannot overflow.
    return samples / f * t + ((samples % f) * t + f - 1) / f;
}

// The highest whole thousand of Hz below rate at which format fits the budget; 0 when none from
// 1000 Hz does.
std::int32_t RateThatFits(const CBudgetCheck& c, ESampleFormat format)
{
    // Starts at the thousand strictly below the rate: 8000 Hz tries 7000 first and 8500 tries
    // 8000, while a rate of 1000 Hz or less tries none.
    for (std::int32_t r = (c.nRate - 1) / 1000 * 1000; r >= 1000; r -= 1000)
        if (BytesForSamples(format, SamplesAtRate(c.nSamples, c.nRate, r)) <= c.nBudget)
            return r;
    return 0;
}

std::uint64_t CheckedBytes(const CBudgetCheck& c)
{
    // A byte count of 0 means none was given, so the count is worked out from the format and the
    // samples.
    return c.nBytes ? c.nBytes : BytesForSamples(c.eFormat, c.nSamples);
}

}  // namespace

// Each item after the first is preceded by last when it ends the list and by comma otherwise: "a",
// "b", "c" with ", " and " or " give "a, b or c"; one item stands alone and none gives "".
std::string Listed(const std::vector<std::string>& items, const char* comma, const char* last)
{
    std::string list;
    for (std::size_t i = 0; i < items.size(); ++i)
        list += (i == 0 ? "" : i + 1 == items.size() ? last : comma) + items[i];
    return list;
}

std::string WithThousands(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    // Commas go in from the right every three digits while a digit stays to their left: 1234567
    // takes one at 4, then at 1, giving "1,234,567".
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    return digits;
}

// Only decimal digits with one optional K or M, in either case, as the last character are taken,
// the suffix multiplying by 1024 or 1048576; a bare suffix, other characters, a total past 64 bits
// or zero set strError and give nullopt.
std::optional<std::uint64_t> ParseBudget(const std::string& text, std::string& strError, const std::string& strWhat)
{
    std::uint64_t value = 0;
    std::uint64_t unit = 1;
    std::size_t digits = text.size();
    if (!text.empty()) {
        const char last = text.back();
        if (last == 'K' || last == 'k')
            unit = 1024;
        else if (last == 'M' || last == 'm')
            unit = 1048576;
        if (unit != 1)
            --digits;
    }
    bool ok = digits > 0;
    for (std::size_t i = 0; ok && i < digits; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            ok = false;
            break;
        }
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Checked before each digit is added, so that value * 10 + d never wraps.
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
            strError = strWhat + " " + text + ": more bytes than can be counted";
            return std::nullopt;
        }
        value = value * 10 + d;
    }
    if (!ok) {
        strError = strWhat + " " + text + ": not a number of bytes (as 32256, 32K or 2M)";
        return std::nullopt;
    }
    // "4K" gives 4096; a value whose product with the unit would wrap is refused here.
    if (value > std::numeric_limits<std::uint64_t>::max() / unit) {
        strError = strWhat + " " + text + ": more bytes than can be counted";
        return std::nullopt;
    }
    if (value == 0) {
        strError = strWhat + " " + text + ": a budget of no bytes holds no sound";
        return std::nullopt;
    }
    return value * unit;
}

// A budget of 0 means none is set and the line gives only size and length; otherwise it ends as
// "fits the Uno's 32,256 bytes", or names "the budget" when no board is given.
std::string SizeLine(std::uint64_t nBytes, double dSeconds, std::uint64_t nBudget, const std::string& strBoard)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", dSeconds);
    std::string line = WithThousands(nBytes) + " bytes, " + seconds + " s";
    if (nBudget == 0)
        return line;
    line += nBytes <= nBudget ? ": fits " : ": over ";
    line += strBoard.empty() ? std::string("the budget of ") : "the " + strBoard + "'s ";
    return line + WithThousands(nBudget) + " bytes";
}

std::optional<std::string> OverBudgetMessage(const CBudgetCheck& c)
{
    const std::uint64_t bytes = CheckedBytes(c);
    // A present message is what marks a sound as over the budget.
    if (bytes <= c.nBudget)
        return std::nullopt;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", c.dSeconds);
    return (c.strFile.empty() ? std::string() : c.strFile + ": ") + seconds + " s at " + std::to_string(c.nRate) + " Hz, " +
           SampleFormatName(c.eFormat) + ": " + WithThousands(bytes) + " bytes; " +
           (c.strBoard.empty() ? std::string("the budget") : "the " + c.strBoard + "'s budget") + " is " +
           WithThousands(c.nBudget) + " bytes: " + BudgetAdvice(c);
}

double BudgetPercent(const CBudgetCheck& c)
{
    // No budget gives 0.0 rather than a division by zero.
    if (c.nBudget == 0)
        return 0.0;
    // Rounded down to a tenth, so that what fits never shows 100.0 unless it fills the budget;
    // in whole numbers, where they cannot overflow, so that 3 of 10 is 30.0 and not 29.9.
    const std::uint64_t bytes = CheckedBytes(c);
    // The integer path needs remainder * 1000 to fit, which the budget's bound ensures since the
    // remainder is below the budget; past either bound floating point is used.
    if (c.nBudget > std::numeric_limits<std::uint64_t>::max() / 1000 || bytes / c.nBudget > 1000000)
        return std::floor(1000.0 * static_cast<double>(bytes) / static_cast<double>(c.nBudget)) / 10.0;
    // Example: 3 of 10 gives 0 * 1000 + 3 * 1000 / 10 = 300 tenths, 30.0; 2 of 3 gives 666 tenths,
    // 66.6.
    const std::uint64_t tenths = bytes / c.nBudget * 1000 + bytes % c.nBudget * 1000 / c.nBudget;
    return static_cast<double>(tenths) / 10.0;
}

std::string BudgetVerdict(const CBudgetCheck& c)
{
    if (auto over = OverBudgetMessage(c))
        return "does not fit: " + *over;
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f", BudgetPercent(c));
    return "fits (" + WithThousands(CheckedBytes(c)) + " of " + WithThousands(c.nBudget) + " bytes, " + percent + " %)";
}

std::string BudgetAdvice(const CBudgetCheck& c)
{
    const std::uint64_t bytes = CheckedBytes(c);
    if (bytes <= c.nBudget)
        return {};
    // A smaller format at this rate, the better-sounding first (mu-law before ima4).
    std::string smaller;
    const std::vector<ESampleFormat> weighed = SizeFormats(true);
    for (ESampleFormat f : weighed) {
        const std::uint64_t b = BytesForSamples(f, c.nSamples);
        if (b < bytes && b <= c.nBudget) {
            smaller = std::string(SampleFormatName(f)) + " fits (" + WithThousands(b) + ")";
            break;
        }
    }
    // A lower rate: the highest at which any format that does not fit at this rate does (one that
    // fits here is offered above), so ima4 at 6000 Hz comes before u8 at 3000 for the same bytes;
    // on equal rates, this format, then the better-sounding.
    std::string lower;
    std::int32_t best = 0;
    // The checked format is tried first, so it wins a tie, since only a strictly higher rate
    // replaces best.
    std::vector<ESampleFormat> tried{c.eFormat};
    tried.insert(tried.end(), weighed.begin(), weighed.end());
    for (ESampleFormat f : tried) {
        const std::uint64_t b = BytesForSamples(f, c.nSamples);
        // Skips formats larger than the current one at this rate and those that already fit at it.
        if (b > bytes || b <= c.nBudget)
            continue;
        if (const std::int32_t r = RateThatFits(c, f); r > best) {
            best = r;
            lower = std::string(SampleFormatName(f)) + " at " + std::to_string(r) + " Hz";
            // The byte count at the lower rate is added only when no smaller format was found.
            if (smaller.empty())
                lower += " fits (" + WithThousands(BytesForSamples(f, SamplesAtRate(c.nSamples, c.nRate, r))) + ")";
        }
    }
    // Both empty: no weighed format fits at this rate, and none of those tried fits at any whole
    // thousand from 1000 Hz.
    if (smaller.empty() && lower.empty())
        return "nothing fits, not even ima4 at 1000 Hz";
    if (smaller.empty() || lower.empty())
        return smaller + lower;
    return smaller + ", or " + lower;
}

}  // namespace quavel
