#include "cli/Commands.h"

#include "cli/Explain.h"
#include "convert/Readout.h"
#include "output/Budget.h"
#include "res/FaultText.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

namespace quavel::cli {
namespace {

// What info says of a source: both readers' view of it and what each conversion makes of it.
struct CInfo {
    std::unique_ptr<IConversion> exact;     // the exact reader's open
    std::unique_ptr<IConversion> filtered;  // libsndfile's
    std::vector<CMessage> exactFaults;
    std::string strSoundError;              // why libsndfile cannot read it
    std::int32_t nRate = 0;
    std::string strExactReason;             // empty: the exact conversion writes it
    std::optional<std::uint64_t> records;   // what convert writes in the chosen mode
    std::optional<std::uint64_t> chosenSamples;  // the samples of those records
    ESampleFormat eFormat = ESampleFormat::U8;   // theirs
    std::optional<std::uint64_t> samples;   // what the filtered conversion writes, where it reads the file
    bool bRateKnown = true;                 // the source's rate and length can be stated
    bool bFramesKnown = true;               // the source's frame count can be stated
    bool bRecordsKnown = true;              // records, where there are any, can be stated
    bool bFilteredConverts = false;               // the filtered conversion takes the file
    std::optional<CLevelReport> level;      // asked for with --loudness or --limit, where it was measured
};

// Both readers keep the rate in 32 signed bits: a WAV's field of 2^31 or more reads negative, and
// a rate of 0 is none.
bool RateKnown(std::int32_t rate)
{
    return rate >= 1;
}

// libsndfile says SF_COUNT_MAX where it does not know the length (an Ogg cut short); a count that
// was negative arrives at 2^63 or more. The filtered conversion refuses such a file once it has
// decoded what there is, so no count worked out from it is one it writes.
bool FramesKnown(std::uint64_t frames)
{
    return frames < static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

const CSourceFacts& ShownFacts(const CInfo& info)
{
    return info.exact->Opened() ? info.exact->Facts() : info.filtered->Facts();
}

std::uint64_t ShownFrames(const CInfo& info)
{
    return info.filtered->Opened() ? info.filtered->Facts().nFrames : info.exact->Facts().nFrames;
}

// What can be stated of the source, and whether the filtered conversion takes it: libsndfile
// opens it, the conversion's own check passes (it gave a count) and the length is known.
void Judge(IConversion& chosen, CInfo& info)
{
    info.bRateKnown = RateKnown(ShownFacts(info).nRate);
    info.bFramesKnown = FramesKnown(ShownFrames(info));
    const bool filteredKnown = !info.filtered->Opened() || FramesKnown(info.filtered->Facts().nFrames);
    if (!filteredKnown) {
        info.samples.reset();
        if (&chosen == info.filtered.get()) {
            info.records.reset();
            info.bRecordsKnown = false;
        }
    }
    info.bFilteredConverts = info.filtered->Opened() && !info.filtered->RefusesSource() && info.samples.has_value();
}

template <typename T>
nlohmann::json KnownOrNull(bool known, const T& value)
{
    return known ? nlohmann::json(value) : nlohmann::json(nullptr);
}

template <typename T>
std::string KnownOrUnknown(bool known, const T& value, const char* unit = "")
{
    std::ostringstream s;
    if (known)
        s << value << unit;
    else
        s << "unknown";
    return s.str();
}

// Opens the source with both readers. false when neither reads it (the reasons are said).
bool OpenBoth(const std::string& path, CInfo& info, CExplainContext& context, const std::string& input,
              std::ostream& err)
{
    {
        CMessageScope scope([&info](const CMessage& m) { info.exactFaults.push_back(m); });
        info.exact = OpenConversion(EMode::Exact, path);
    }
    CMessage filteredFault;
    {
        CMessageScope scope([&](const CMessage& m) {
            info.strSoundError = m.fault.strDetail;
            filteredFault = m;
        });
        info.filtered = OpenConversion(EMode::Filtered, path);
    }
    context.pConversion = info.exact.get();
    if (info.exact->Opened() || info.filtered->Opened())
        return true;
    // In the filtered conversion the exact reader is not asked: its reasons would answer another
    // question.
    if (context.eMode == EMode::Filtered) {
        err << "quavel-cli: " << Shown(input) << ": " << Explain(filteredFault, context) << "\n";
        return false;
    }
    for (const auto& m : info.exactFaults)
        err << "quavel-cli: " << Shown(input) << ": " << Explain(m, context) << "; libsndfile cannot read it either: "
            << info.strSoundError << "\n";
    return false;
}

// The counts: the records the chosen conversion writes, and the samples of the filtered one where
// it reads the file. false when the chosen one cannot read the file to its end (the reason is said).
bool Count(const CChoices& c, IConversion& chosen, CInfo& info, const std::string& input, std::ostream& err)
{
    CConvertOptions options = c.options;
    options.filtered.nTargetRate = info.nRate;
    info.exact->SetOptions(options);
    info.filtered->SetOptions(options);
    std::vector<CMessage> said;
    std::optional<std::uint64_t> count;
    {
        CMessageScope scope([&said](const CMessage& m) { said.push_back(m); });
        count = chosen.Count();
    }
    if (!count && !said.empty()) {
        err << "quavel-cli: " << Shown(input) << ": cannot be read: " << SoundOpenReason(said[0].fault) << "\n";
        return false;
    }
    info.eFormat = chosen.Format();
    info.chosenSamples = count;
    if (count)
        info.records = BytesForSamples(info.eFormat, *count);
    if (&chosen == info.filtered.get()) {
        info.samples = count;
    } else if (info.filtered->Opened()) {
        const CMessageScope quiet([](const CMessage&) {});
        info.samples = info.filtered->Count();
    }
    return true;
}

// The level --loudness or --limit gives, from the filtered conversion's first pass; none where
// neither is asked for or the file cannot be read.
void MeasureLevel(const CChoices& c, const std::string& path, CInfo& info)
{
    if (c.eMode != EMode::Filtered || c.options.filtered.eLevel == ELevel::Peak || !info.filtered->Opened())
        return;
    CFilteredOptions options = c.options.filtered;
    options.nTargetRate = info.nRate;
    CLevelReport level;
    std::string error;
    if (FilteredLevel(path, options, level, error))
        info.level = level;
}

// A level in dB or LUFS with one decimal and its sign, or "none" (silence).
std::string Decibels(double db, const char* unit)
{
    if (!std::isfinite(db))
        return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f %s", db, unit);
    return text;
}

nlohmann::ordered_json LevelJson(const CChoices& c, const CInfo& info)
{
    const CFilteredOptions& filtered = c.options.filtered;
    const auto finite = [](double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); };
    nlohmann::ordered_json j;
    j["target_lufs"] = filtered.eLevel == ELevel::Loudness ? nlohmann::json(filtered.dLoudnessLufs) : nlohmann::json(nullptr);
    j["limit_db"] = filtered.eLevel == ELevel::Limit ? nlohmann::json(filtered.dLimitDb) : nlohmann::json(nullptr);
    j["measured_lufs"] = info.level ? finite(info.level->dLoudnessLufs) : nlohmann::json(nullptr);
    j["gain_db"] = info.level ? finite(info.level->dGainDb) : nlohmann::json(nullptr);
    return j;
}

std::string LevelText(const CChoices& c, const CInfo& info)
{
    const CFilteredOptions& filtered = c.options.filtered;
    char asked[48];
    if (filtered.eLevel == ELevel::Loudness)
        std::snprintf(asked, sizeof asked, "--loudness %g LUFS", filtered.dLoudnessLufs);
    else
        std::snprintf(asked, sizeof asked, "--limit %g dB", filtered.dLimitDb);
    if (!info.level)
        return std::string("unknown (") + asked + ")";
    const std::string lufs = Decibels(info.level->dLoudnessLufs, "LUFS");
    return (lufs == "none" ? std::string("none (silence)") : lufs.substr(lufs[0] == '+' ? 1 : 0)) + ", gain " +
           Decibels(info.level->dGainDb, "dB") + " (" + asked + ")";
}

const char* ModeName(EMode mode)
{
    return mode == EMode::Exact ? "exact" : "filtered";
}

// What --budget or --board asks of the records the chosen conversion writes; nullopt where no
// budget is set or the records are not known.
std::optional<CBudgetCheck> BudgetCheck(const CChoices& c, const CInfo& info)
{
    if (!c.nBudget || !info.records || !info.chosenSamples)
        return std::nullopt;
    CBudgetCheck check;
    check.nRate = info.nRate;
    check.eFormat = info.eFormat;
    check.nSamples = *info.chosenSamples;
    check.dSeconds = info.nRate > 0 ? static_cast<double>(check.nSamples) / info.nRate : 0.0;
    check.nBudget = *c.nBudget;
    check.strBoard = c.strBoard;
    return check;
}

nlohmann::ordered_json BudgetJson(const CChoices& c, const CInfo& info)
{
    const std::optional<CBudgetCheck> check = BudgetCheck(c, info);
    const bool fits = check && !OverBudgetMessage(*check);
    nlohmann::ordered_json b;
    b["board"] = c.strBoard.empty() ? nlohmann::json(nullptr) : nlohmann::json(c.strBoard);
    b["budget_bytes"] = *c.nBudget;
    b["sample_format"] = SampleFormatName(info.eFormat);
    b["data_bytes"] = check ? nlohmann::json(*info.records) : nlohmann::json(nullptr);
    b["fits"] = check ? nlohmann::json(fits) : nlohmann::json(nullptr);
    b["percent"] = check ? nlohmann::json(BudgetPercent(*check)) : nlohmann::json(nullptr);
    b["advice"] = check && !fits ? nlohmann::json(BudgetAdvice(*check)) : nlohmann::json(nullptr);
    return b;
}

void PrintJson(const std::string& input, const CChoices& c, const CInfo& info, std::ostream& out)
{
    nlohmann::ordered_json j;
    j["path"] = input;
    const CSourceFacts& facts = ShownFacts(info);
    j["sample_rate"] = KnownOrNull(info.bRateKnown, facts.nRate);
    j["channels"] = facts.nChannels;
    if (info.exact->Opened()) {
        const CReadout r = info.exact->Readout();
        j["bits_per_sample"] = facts.nBits;
        j["data_size"] = facts.nBytes;
        j["length_sec"] = KnownOrNull(info.bRateKnown, r.dLength);
        j["target_rate"] = info.nRate;
        j["output_size"] = r.nOutputSize;
        j["sample_period_us"] = SamplePeriod(info.nRate);
    } else {
        // In hundredths of a second, as the text and the window show a length.
        j["length_sec"] = KnownOrNull(info.bRateKnown && info.bFramesKnown,
                                      InHundredths(info.bRateKnown ? static_cast<double>(facts.nFrames) / facts.nRate : 0.0));
        j["target_rate"] = info.nRate;
    }
    const bool probed = info.filtered->Opened();
    j["format"] = probed ? info.filtered->Facts().strFormat : "WAV (libsndfile: " + info.strSoundError + ")";
    j["frames"] = KnownOrNull(info.bFramesKnown, ShownFrames(info));
    j["exact_conversion"] = info.strExactReason.empty();
    j["exact_reason"] = info.strExactReason.empty() ? nlohmann::json(nullptr) : nlohmann::json(info.strExactReason);
    j["records"] = info.records ? nlohmann::json(*info.records) : nlohmann::json(nullptr);
    if (info.samples) {
        nlohmann::ordered_json bytes;
        for (ESampleFormat f : SizeFormats(false))
            bytes[SampleFormatName(f)] = BytesForSamples(f, *info.samples);
        j["bytes"] = bytes;
    }
    j["mode"] = ModeName(c.eMode);
    if (c.nBudget)
        j["budget"] = BudgetJson(c, info);
    if (c.eMode == EMode::Filtered && c.options.filtered.eLevel != ELevel::Peak)
        j["loudness"] = LevelJson(c, info);
    out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

void PrintText(const CChoices& c, const CInfo& info, std::ostream& out)
{
    const bool probed = info.filtered->Opened();
    if (info.exact->Opened()) {
        const CReadout r = info.exact->Readout();
        out << "Sample per sec: " << KnownOrUnknown(info.bRateKnown, r.strSampleRate, " Hz") << "\n"
            << "Channel: " << r.strChannels << "\n"
            << "Bit per sample: " << r.strBits << "\n"
            << "Size: " << r.strDataSize << " Bytes\n"
            << "Length: " << KnownOrUnknown(info.bRateKnown, r.strLength, " Sec") << "\n"
            << "Output size: " << r.strOutputSize << " Bytes\n"
            << "Sample duration: " << r.strPeriod << " MicroSec\n";
    } else {
        const CSourceFacts& facts = info.filtered->Facts();
        out << "Sample per sec: " << KnownOrUnknown(info.bRateKnown, facts.nRate, " Hz") << "\n"
            << "Channel: " << facts.nChannels << "\n"
            << "Length: "
            << KnownOrUnknown(info.bRateKnown && info.bFramesKnown, SecondsText(facts.nFrames, facts.nRate), " Sec") << "\n";
    }
    const std::string exactLine = info.strExactReason.empty()
                                      ? "yes"
                                      : "no: " + info.strExactReason +
                                            (info.bFilteredConverts && c.eMode == EMode::Exact
                                                 ? "; without --exact the filtered conversion converts it"
                                                 : "");
    out << "Format: " << (probed ? info.filtered->Facts().strFormat : "WAV (libsndfile: " + info.strSoundError + ")") << "\n"
        << "Frames: " << KnownOrUnknown(info.bFramesKnown, ShownFrames(info)) << "\n"
        << "Exact conversion: " << exactLine << "\n"
        << "Records: "
        << (info.records ? std::to_string(*info.records) : std::string(info.bRecordsKnown ? "none" : "unknown")) << " ("
        << ModeName(c.eMode) << ", " << info.nRate << " Hz)\n";
    if (info.samples) {
        std::string names, bytes;
        for (ESampleFormat f : SizeFormats(false)) {
            names += names.empty() ? "" : "/";
            names += SampleFormatName(f);
            bytes += bytes.empty() ? "" : " / ";
            bytes += std::to_string(BytesForSamples(f, *info.samples));
        }
        out << "Bytes " << names << ": " << bytes << " (filtered, " << info.nRate << " Hz)\n";
    }
    out << "Mode: " << ModeName(c.eMode) << (c.eMode == EMode::Exact ? " (--exact)" : " (the default)") << "\n";
    if (c.nBudget) {
        const std::optional<CBudgetCheck> check = BudgetCheck(c, info);
        out << "Budget: " << (check ? BudgetVerdict(*check) : std::string("unknown")) << "\n";
    }
    if (c.eMode == EMode::Filtered && c.options.filtered.eLevel != ELevel::Peak)
        out << "Loudness: " << LevelText(c, info) << "\n";
}

}  // namespace

int Info(const CArgs& a, const CChoices& c, std::istream& in, std::ostream& out, std::ostream& err)
{
    if (a.operands.size() != 1)
        return Usage(err, a.operands.empty() ? "info takes one INPUT" : "info takes one INPUT, not " + std::to_string(a.operands.size()));
    const std::string& input = a.operands[0];
    CExplainContext context;
    context.strInput = input;
    context.eMode = c.eMode;
    CSpooledInput spool;
    std::string problem;
    context.strInputPath = spool.Take(input, in, problem, SayWaiting(input, err));
    if (context.strInputPath.empty()) {
        err << "quavel-cli: " << Shown(input) << ": " << problem << "\n";
        return kExitFailed;
    }
    CInfo info;
    if (!OpenBoth(context.strInputPath, info, context, input, err))
        return kExitFailed;

    IConversion& chosen = c.eMode == EMode::Exact ? *info.exact : *info.filtered;
    info.nRate = static_cast<std::int32_t>(c.nRate.value_or(kDefaultTargetRate));
    if (chosen.Opened())
        if (std::string refused = TargetRate(chosen, c, info.nRate); !refused.empty()) {
            err << "quavel-cli: " << Shown(input) << ": " << refused << "\n";
            return kExitFailed;
        }
    if (!Count(c, chosen, info, input, err))
        return kExitFailed;
    info.strExactReason = info.exact->Opened() ? ExactProblemText(info.exact->Refusal().exact)
                                               : WaveFileProblem(info.exactFaults.empty() ? CFault{} : info.exactFaults[0].fault,
                                                                 context.strInputPath);
    Judge(chosen, info);
    MeasureLevel(c, context.strInputPath, info);
    errno = 0;
    if (a.bJson)
        PrintJson(input, c, info, out);
    else
        PrintText(c, info, out);
    return Delivered(out, err, Shown(input) + ": writing the information") ? kExitOk : kExitFailed;
}

}  // namespace quavel::cli
