/*
 * Turns the option texts gathered in CArgs into checked CChoices, returning the first usage
 * problem as one line, or an empty string when every option is accepted. CheckChoices reads the
 * rate and refuses filtered-only options under --exact (ExactConflict). It then fills the filtered
 * options (CheckSoundChoices, which ends with CheckLevelChoices), range-checks the rate only for
 * the filtered conversion, and calls CheckOutputChoices last. Numbers pass through InLimit against
 * the limits table, and messages quote the same bounds through Bounds and Range. A problem
 * returned partway leaves c partly filled.
 */
#include "cli/Args.h"

#include "convert/OptionLimits.h"
#include "output/BaseName.h"
#include "output/Budget.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>

namespace quavel::cli {

bool ParseInteger(const std::string& text, std::int64_t& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes no leading blanks or '+', and ptr == last refuses trailing text: "12"
    // passes, while " 12", "+12" and "12x" fail. A value too large for int64 gives
    // result_out_of_range and fails too.
    auto [ptr, ec] = std::from_chars(first, last, value);
    return !text.empty() && ec == std::errc() && ptr == last;
}

bool ParseReal(const std::string& text, double& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
#if defined(__cpp_lib_to_chars)
    auto [ptr, ec] = std::from_chars(first, last, value);
    // from_chars reads "inf" and "nan"; isfinite refuses them, so only finite numbers pass.
    return !text.empty() && ec == std::errc() && ptr == last && std::isfinite(value);
#else
    // libc++ 14 (the WebAssembly build's) reads no double with from_chars. strtod reads more
    // (leading blanks, '+', hexadecimal): those are refused first, as from_chars refuses them.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || text[0] == '+' ||
        text.find_first_of("xX") != std::string::npos)
        return false;
    char* ptr = nullptr;
    // Cleared first, so an ERANGE left by an earlier call is not taken for this one's.
    errno = 0;
    value = std::strtod(first, &ptr);
    // strtod says ERANGE for a subnormal result too, which from_chars takes; only one that
    // underflows to zero is out of range for both.
    return !(errno == ERANGE && value == 0) && ptr == last && std::isfinite(value);
#endif
}

std::string ChoiceWords(const std::string& option, const char* comma, const char* last)
{
    return Listed(OptionLimit(option).choices, comma, last);
}

std::string Range(const std::string& option)
{
    const COptionLimit& limit = OptionLimit(option);
    return LimitText(limit.dLowest) + " to " + LimitText(limit.highest.value_or(limit.dLowest));
}

std::string Bounds(const std::string& option)
{
    return "from " + Range(option);
}

namespace {

// text as a number within the option's limits, into value: a whole one where the option takes
// only those, as the parser reads it.
bool InLimit(const std::string& text, const char* option, double& value)
{
    const COptionLimit& limit = OptionLimit(option);
    // A whole-number option reads through ParseInteger, so "4.0" or "1e3" is refused for it even
    // though the value is whole; a real option accepts both.
    if (limit.bWhole) {
        std::int64_t n = 0;
        if (!ParseInteger(text, n))
            return false;
        value = static_cast<double>(n);
    } else if (!ParseReal(text, value)) {
        return false;
    }
    // value is already written when the range test fails, so a caller must not use it after false.
    return WithinLimit(limit, value);
}

// The level: a loudness target or a gain, and the limiter's release.
std::string CheckLevelChoices(const CArgs& a, CFilteredOptions& filtered)
{
    // Both would set eLevel, and the later block would silently win; refusing the pair first
    // avoids that.
    if (a.loudness && !a.strLimit.empty())
        return "--loudness and --limit both set the level: give one";
    // A refused value leaves the options half set: they are then never used.
    if (a.loudness) {
        // Parsed straight into dLoudnessLufs, with eLevel set only once the value is accepted.
        if (!InLimit(*a.loudness, "loudness", filtered.dLoudnessLufs))
            return "--loudness takes a level in LUFS " + Bounds("loudness") + " (--loudness -16), not '" + *a.loudness + "'";
        filtered.eLevel = ELevel::Loudness;
    }
    if (!a.strLimit.empty()) {
        if (!InLimit(a.strLimit, "limit", filtered.dLimitDb))
            return "--limit takes a gain in dB " + Bounds("limit") + ", not '" + a.strLimit + "'";
        filtered.eLevel = ELevel::Limit;
    }
    if (!a.strRelease.empty()) {
        if (!InLimit(a.strRelease, "limit-release", filtered.dReleaseMs))
            return "--limit-release takes milliseconds " + Bounds("limit-release") + ", not '" + a.strRelease + "'";
        // Runs after both level blocks. eLevel still being Peak is read as neither --loudness nor
        // --limit having been given.
        if (filtered.eLevel == ELevel::Peak)
            return "--limit-release sets the limiter of --loudness or --limit: give one of them too";
    }
    return {};
}

// The filtered conversion's own choices.
std::string CheckSoundChoices(const CArgs& a, CFilteredOptions& filtered)
{
    if (!a.strChannel.empty()) {
        // Built once on first use; the keys are the exact words --channel accepts.
        static const std::map<std::string, EChannelChoice> kChannels = {
            {"left", EChannelChoice::Left}, {"right", EChannelChoice::Right}, {"mix", EChannelChoice::Mix}};
        const auto it = kChannels.find(a.strChannel);
        if (it == kChannels.end())
            return "--channel takes " + ChoiceWords("channel") + ", not '" + a.strChannel + "'";
        filtered.eChannel = it->second;
    }
    if (!a.strDither.empty()) {
        if (a.strDither != "tpdf" && a.strDither != "none")
            return "--dither takes " + ChoiceWords("dither") + ", not '" + a.strDither + "'";
        filtered.eDither = a.strDither == "tpdf" ? EDither::Tpdf : EDither::None;
    }
    // Set on every call, so normalising is on unless --no-normalize is given, for the exact
    // conversion as well.
    filtered.bNormalize = !a.bNoNormalize;
    if (a.trimDb) {
        double db = 0;
        // The level goes into a local, so bTrimSilence and dTrimDb are set together and only when
        // the level is accepted.
        if (!InLimit(*a.trimDb, "trim-silence", db))
            return "--trim-silence takes a level in dBFS " + Bounds("trim-silence") + " (--trim-silence=-50), not '" +
                   *a.trimDb + "'";
        filtered.bTrimSilence = true;
        filtered.dTrimDb = db;
    }
    if (!a.strFade.empty()) {
        double ms = 0;
        // The fade message states only the lower bound, in an "or more" form rather than Bounds.
        if (!InLimit(a.strFade, "fade", ms))
            return "--fade takes milliseconds (" + LimitText(OptionLimit("fade").dLowest) + " or more), not '" + a.strFade + "'";
        filtered.dFadeMs = ms;
    }
    if (!a.strSampleFormat.empty()) {
        const auto format = SampleFormatFromName(a.strSampleFormat);
        if (!format)
            return "--sample-format takes " + ChoiceWords("sample-format") + ", not '" + a.strSampleFormat + "'";
        filtered.eFormat = *format;
    }
    if (!a.strImaTrellis.empty()) {
        double n = 0;
        if (!InLimit(a.strImaTrellis, "ima-trellis", n))
            return "--ima-trellis takes a whole number " + Bounds("ima-trellis") + ", not '" + a.strImaTrellis + "'";
        // The format is settled above before this test, so --ima-trellis with no --sample-format
        // is judged against the default format.
        if (!FormatInfo(filtered.eFormat).bTakesSearch)
            return "--ima-trellis goes with --sample-format ima4";
        // 0: the look-ahead search as it was the default, three samples deep, two codes either side.
        filtered.imaSearch = n == 0 ? CImaSearch{3, 2} : CImaSearch{0, 2, static_cast<int>(n)};
    }
    // Level options are checked after the sound options, so when both are wrong only the sound
    // problem is reported.
    if (std::string problem = CheckLevelChoices(a, filtered); !problem.empty())
        return problem;
    if (!a.strLoop.empty()) {
        const auto colon = a.strLoop.find(':');
        double from = 0, to = 0;
        // Splits at the first colon: "0.25:1.5" gives 0.25 and 1.5. "1.5:0.25" fails on from >=
        // to, "0.5" fails for lack of a colon, and "1:2:3" fails because "2:3" is no number. Both
        // ends are tested against the loop limits.
        if (colon == std::string::npos || !ParseReal(a.strLoop.substr(0, colon), from) ||
            !ParseReal(a.strLoop.substr(colon + 1), to) || !WithinLimit(OptionLimit("loop"), from) ||
            !WithinLimit(OptionLimit("loop"), to) || from >= to)
            return "--loop takes START:END in seconds with " + LimitText(OptionLimit("loop").dLowest) +
                   " <= START < END (--loop 0.25:1.5), not '" + a.strLoop + "'";
        filtered.bLoop = true;
        filtered.dLoopStart = from;
        filtered.dLoopEnd = to;
    }
    return {};
}

// Where and how the output is written: the C header's lines, the budget, the batch's jobs.
std::string CheckOutputChoices(const CArgs& a, CChoices& c)
{
    // Hex text under a header's name would not build: a single OUTPUT.h is the header.
    const bool oneHeader = a.strCommand == "convert" && a.strOutputDir.empty() && a.operands.size() == 2 &&
                           IsHeaderFileName(a.operands[1]);
    // For example, "convert in.wav OUT.h" with no --output-dir has two operands, the second a
    // header name, so it writes a C array without --c-array.
    c.bCArray = a.bCArray || oneHeader;
    if (!a.strPerLine.empty()) {
        double n = 0;
        if (!InLimit(a.strPerLine, "per-line", n))
            return "--per-line takes a whole number " + Bounds("per-line") + ", not '" + a.strPerLine + "'";
        c.nPerLine = static_cast<std::size_t>(n);
    }
    // Refused before either is parsed, because the board computes its own budget and would replace
    // the one given.
    if (!a.strBudget.empty() && !a.strBoard.empty())
        return "--budget and --board both set a budget: give one";
    if (!a.strBudget.empty()) {
        std::string error;
        c.nBudget = ParseBudget(a.strBudget, error);
        if (!c.nBudget)
            return error;
    }
    if (!a.strBoard.empty()) {
        const CBoard* board = FindBoard(a.strBoard);
        if (!board) {
            return "--board takes " + ChoiceWords("board", ", ", ", ") + ", not '" + a.strBoard + "'";
        }
        std::optional<std::uint64_t> reserve;
        // Exactly "0" is taken without ParseBudget; any other text goes through it, with
        // "--reserve" naming the option in its error.
        if (a.strReserve == "0") {
            reserve = 0;
        } else if (!a.strReserve.empty()) {
            std::string error;
            if (!(reserve = ParseBudget(a.strReserve, error, "--reserve")))
                return error;
        }
        c.nBudget = BoardBudget(*board, reserve);
        if (*c.nBudget == 0)
            return "--reserve " + a.strReserve + " leaves nothing of the " + board->pszName + "'s " +
                   WithThousands(board->nFlash) + " bytes of flash for the sound";
        c.strBoard = board->pszName;
        const CBoardBuild build = BuildFor(*board);
        // These fields come from the board alone; Bank still adds --progmem itself through
        // a.bProgmem || c.bProgmem.
        c.bProgmem = build.bProgmem;
        c.bFarFlash = build.bFarFlash;
    } else if (!a.strReserve.empty()) {
        return "--reserve is what a --board keeps for the program: give --board too";
    }
    if (!a.strJobs.empty()) {
        double n = 0;
        if (!InLimit(a.strJobs, "jobs", n))
            return "--jobs takes a whole number from " + LimitText(OptionLimit("jobs").dLowest) + " up, not '" + a.strJobs + "'";
        // 0 here means every core, as CChoices reads nJobs; whether 0 is accepted depends on the
        // jobs limit's lowest.
        c.nJobs = static_cast<std::size_t>(n);
    }
    return {};
}

// The options only the filtered conversion has, each with what the exact conversion does instead.
std::string ExactConflict(const CArgs& a)
{
    // The table's order decides which conflict is reported: with --exact --hq --fade 10 only --hq
    // is named.
    const struct {
        bool bGiven;
        const char* pszOption;
        const char* pszExact;
    } options[] = {
        {a.bFiltered, "--hq", "they ask for two different conversions"},
        {!a.strChannel.empty(), "--channel", "the exact conversion takes the left channel"},
        {!a.strDither.empty(), "--dither", "the exact conversion does not dither"},
        {a.bNoNormalize, "--no-normalize",
         "the exact conversion normalises a stereo 16-bit file and copies a mono 8-bit one"},
        {a.trimDb.has_value(), "--trim-silence", "the exact conversion keeps every sample"},
        {!a.strFade.empty(), "--fade", "the exact conversion does not fade"},
        {!a.strSampleFormat.empty(), "--sample-format", "the exact conversion writes only u8"},
        {!a.strLoop.empty(), "--loop", "the exact conversion's header has no loop"},
        {!a.strImaTrellis.empty(), "--ima-trellis", "the exact conversion writes only u8"},
        {a.loudness.has_value(), "--loudness", "the exact conversion does not change the level"},
        {!a.strLimit.empty(), "--limit", "the exact conversion does not change the level"},
        {!a.strRelease.empty(), "--limit-release", "the exact conversion has no limiter"},
    };
    for (const auto& o : options)
        if (o.bGiven)
            return std::string("--exact and ") + o.pszOption + ": " + o.pszExact + "; drop one";
    return {};
}

}  // namespace

std::string CheckChoices(const CArgs& a, CChoices& c)
{
    if (!a.strRate.empty()) {
        std::int64_t rate = 0;
        // The rate must be a whole number in either mode; its range waits until the mode is known.
        if (!ParseInteger(a.strRate, rate))
            return "--rate takes a whole number of hertz, not '" + a.strRate + "'";
        c.nRate = rate;
    }
    // Checked before CheckSoundChoices, so under --exact a filtered option such as --dither foo is
    // reported as a conflict, not for its value.
    if (a.bExact)
        if (std::string problem = ExactConflict(a); !problem.empty())
            return problem;
    c.eMode = a.bExact ? EMode::Exact : EMode::Filtered;
    CFilteredOptions& filtered = c.options.filtered;
    // Also runs under --exact, where ExactConflict has ensured none of its options were given, so
    // it only sets defaults such as bNormalize.
    if (std::string problem = CheckSoundChoices(a, filtered); !problem.empty())
        return problem;
    if (c.eMode == EMode::Filtered) {
        const COptionLimit& limit = OptionLimit("rate");
        // Without --rate the limits table's default rate is used and checked like a given one.
        const std::int64_t rate = c.nRate.value_or(static_cast<std::int64_t>(*limit.dflt));
        if (!WithinLimit(limit, static_cast<double>(rate)))
            return "--rate takes " + Range("rate") + " Hz, not " +
                   std::to_string(rate) +
                   (rate >= 1 && static_cast<double>(rate) < limit.dLowest ? " (--exact steps a stereo 16-bit WAV down to 1 Hz)" : "");
        filtered.nTargetRate = static_cast<std::int32_t>(rate);
        // Checked after nTargetRate is set, because whether a loop or fade rounds to no sample
        // depends on the rate.
        if (const std::string option = OptionRoundingToNothing(filtered); option == "loop")
            return "--loop " + a.strLoop + " rounds to no sample at " + std::to_string(rate) +
                   " Hz (its start and end fall on one): give a longer loop";
        else if (option == "fade")
            return "--fade " + a.strFade + " rounds to no sample at " + std::to_string(rate) +
                   " Hz: give a longer fade, or --fade 0 for none";
    } else if (c.nRate && *c.nRate < 1) {
        // The exact conversion only needs a positive rate here; the file's own rate is checked
        // against it later.
        return "--rate takes 1 Hz or more, not " + std::to_string(*c.nRate);
    }
    // Output choices come last, so any sound or rate problem is reported before an output one.
    return CheckOutputChoices(a, c);
}

}  // namespace quavel::cli
