#include "cli/Commands.h"

#include "cli/Explain.h"
#include "convert/Bank.h"
#include "convert/Readout.h"
#include "output/Budget.h"
#include "output/CName.h"
#include "output/TextOutput.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace quavel::cli {
namespace {

namespace fs = std::filesystem;

// The budget's message for the bank's bytes, starting with the header's name; nothing when it
// fits or no budget is set.
std::optional<std::string> OverBudget(const CChoices& c, const std::string& header, std::uint64_t samples,
                                      std::uint64_t bytes)
{
    if (!c.nBudget)
        return std::nullopt;
    CBudgetCheck check;
    check.strFile = header;
    check.nRate = c.options.hq.nTargetRate;
    check.dSeconds = check.nRate > 0 ? static_cast<double>(samples) / check.nRate : 0.0;
    check.eFormat = c.options.hq.eFormat;
    check.nSamples = samples;
    check.nBytes = bytes;
    check.nBudget = *c.nBudget;
    check.strBoard = c.strBoard;
    return OverBudgetMessage(check);
}

}  // namespace

int Bank(const CArgs& a, const CChoices& c, std::ostream& out, std::ostream& err)
{
    if (a.operands.size() < 2)
        return Usage(err, "bank takes OUT.h and one or more INPUT files");
    const std::string& header = a.operands[0];
    const std::vector<std::string> inputs(a.operands.begin() + 1, a.operands.end());
    if (header != "-" && fs::path(header).extension() != ".h" && fs::path(header).extension() != ".hpp")
        return Usage(err, "bank writes a C header: its name ends in .h, not '" + header + "'");
    if (std::find(inputs.begin(), inputs.end(), "-") != inputs.end())
        return Usage(err, "a bank reads its sounds from files, not from standard input");
    for (const std::string& input : inputs)
        if (SameFile(header, input))
            return Usage(err, "the output " + header + " is the input " + input + ": it would be lost; choose another name");

    CBankOptions options;
    options.hq = c.options.hq;
    options.bProgmem = a.bProgmem;
    options.nPerLine = c.nPerLine;
    options.strBank = !a.strBankName.empty() ? a.strBankName : header == "-" ? "bank" : CNameFromFileName(header);
    std::vector<CBankSound> sounds;
    const std::vector<std::string> names = CNamesFromFileNames(inputs);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        sounds.push_back({inputs[i], names[i]});
    if (std::string problem = BankNameProblem(options, sounds); !problem.empty())
        return Usage(err, problem);

    std::vector<CMessage> said;
    CBankResult bank;
    {
        CMessageScope scope([&said](const CMessage& m) { said.push_back(m); });
        bank = MakeBank(sounds, options);
    }
    if (bank.eResult != EExportResult::Written) {
        CExplainContext context;
        context.strInput = context.strInputPath = inputs[bank.nFailed];
        context.eMode = EMode::Filtered;
        for (const auto& s : said)
            err << "quavel-cli: " << inputs[bank.nFailed] << ": " << Explain(s, context) << "\n";
        return kExitFailed;
    }
    std::uint64_t samples = 0;
    for (std::uint64_t n : bank.samples)
        samples += n;
    const std::int32_t rate = c.options.hq.nTargetRate;
    if (auto over = OverBudget(c, header, samples, bank.nBytes)) {
        err << "quavel-cli: " << *over << "\n";
        return kExitFailed;
    }
    CTextOutput text;
    {
        CMessageScope scope([&said](const CMessage& m) { said.push_back(m); });
        bool ok = true;
        if (header == "-")
            text.OpenStream(out, "standard output");
        else
            ok = text.OpenFile(header);
        ok = ok && text.Write(bank.strText.data(), bank.strText.size()) && text.Commit();
        if (!ok) {
            text.Abort();
            CExplainContext context;
            context.strInput = context.strInputPath = inputs.front();
            context.strOutput = header;
            for (const auto& s : said)
                err << "quavel-cli: " << header << ": " << Explain(s, context) << "\n";
            return kExitFailed;
        }
    }
    if (a.bVerbose)
        err << (header == "-" ? "standard output" : header) << ": " << sounds.size() << " sounds, " << bank.nBytes
            << " bytes of " << SampleFormatName(c.options.hq.eFormat) << ", " << rate << " Hz, " << SecondsText(samples, rate) << " s\n";
    return kExitOk;
}

}  // namespace quavel::cli
