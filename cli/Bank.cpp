#include "cli/Commands.h"

#include "base/TempFiles.h"
#include "cli/Explain.h"
#include "convert/Bank.h"
#include "convert/Readout.h"
#include "output/Budget.h"
#include "output/CName.h"
#include "output/OutputFile.h"
#include "os/File.h"
#include "os/Path.h"
#include "os/Process.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>


namespace quavel::cli {
namespace {

namespace fs = std::filesystem;

// The budget's message for the bank's bytes, starting with the header's name; nothing when it
// fits or no budget is set.
std::optional<std::string> OverBudget(const CChoices& c, const std::string& header, std::int32_t rate,
                                      std::uint64_t samples, std::uint64_t bytes)
{
    if (!c.nBudget)
        return std::nullopt;
    CBudgetCheck check;
    check.strFile = header;
    check.nRate = rate;
    check.dSeconds = check.nRate > 0 ? static_cast<double>(samples) / check.nRate : 0.0;
    check.eFormat = c.options.filtered.eFormat;
    check.nSamples = samples;
    check.nBytes = bytes;
    check.nBudget = *c.nBudget;
    check.strBoard = c.strBoard;
    return OverBudgetMessage(check);
}

// Standard output is given the bank only once it is whole, as a file is: it is written to a
// temporary file first, so that a sound failing late leaves nothing written, in bounded memory.
class CSpool {
public:
    // false, with problem set, when no temporary file can be made.
    bool Open(COutputFile& text, std::string& problem)
    {
        if (!m_spool.Open("quavel-bank", problem))
            return false;
        m_file.open(os::PathOf(m_spool.Path()), std::ios::binary | std::ios::trunc);
        if (!m_file) {
            problem = "cannot write a temporary file in " + TempFolder() + "; set " + os::TempFolderSetting() + " to a folder that can be written";
            return false;
        }
        text.OpenStream(m_file, "standard output");
        return true;
    }
    // After the text is committed. A failing write tells why, as writing there directly would.
    bool CopyTo(std::ostream& out)
    {
        m_file.close();
        std::ifstream in(os::PathOf(m_spool.Path()), std::ios::binary);
        COutputFile text;
        text.OpenStream(out, "standard output");
        std::vector<char> block(std::size_t{1} << 16);
        bool ok = static_cast<bool>(in);
        while (ok && in) {
            in.read(block.data(), static_cast<std::streamsize>(block.size()));
            ok = text.Write(block.data(), static_cast<std::size_t>(in.gcount()));
        }
        return ok && in.eof() && text.Commit();
    }

private:
    CTempSpool m_spool;
    std::ofstream m_file;
};

// The rate: each sound must take it, as convert asks of one (a failure, before anything is
// written; the exact conversion's rates are the file's). Empty when all take it; rate is then the
// rate.
std::string RateProblem(const CChoices& c, const std::vector<std::string>& inputs, std::int32_t& rate)
{
    for (const std::string& input : inputs) {
        const CMessageScope quiet([](const CMessage&) {});
        const std::unique_ptr<IConversion> conversion = OpenConversion(c.eMode, input, c.options);
        // A sound that cannot be opened stops the bank in its turn, with its reason.
        if (!conversion->Opened())
            continue;
        if (std::string refused = TargetRate(*conversion, c, rate); !refused.empty())
            return input + ": " + refused;
    }
    return {};
}

}  // namespace

int Bank(const CArgs& a, const CChoices& c, std::ostream& out, std::ostream& err, COutputGroup* group)
{
    if (a.operands.size() < 2)
        return Usage(err, "bank takes OUT.h and one or more INPUT files");
    const std::string& header = a.operands[0];
    const std::vector<std::string> inputs(a.operands.begin() + 1, a.operands.end());
    if (header != "-" && os::PathOf(header).extension() != ".h" && os::PathOf(header).extension() != ".hpp")
        return Usage(err, "bank writes a C header: its name ends in .h, not '" + header + "'");
    if (std::find(inputs.begin(), inputs.end(), "-") != inputs.end())
        return Usage(err, "a bank reads its sounds from files, not from standard input");
    // Each sound is read more than once: a stream would be used up, or waited for, by the first.
    for (const std::string& input : inputs)
        if (os::CFileStat st; os::StatPath(input, st, true) && st.eKind != os::EKind::Regular && st.eKind != os::EKind::Folder)
            return Usage(err, "a bank reads its sounds from files: " + input + " is no regular file; save it to one first");
    for (const std::string& input : inputs)
        if (SameFile(header, input))
            return Usage(err, "the output " + header + " is the input " + input + ": it would be lost; choose another name");

    CBankOptions options;
    options.eMode = c.eMode;
    options.filtered = c.options.filtered;
    if (std::string problem = RateProblem(c, inputs, options.filtered.nTargetRate); !problem.empty()) {
        err << "quavel-cli: " << problem << "\n";
        return kExitFailed;
    }
    options.bProgmem = a.bProgmem || c.bProgmem;
    options.bAllInParts = c.bFarFlash;
    options.nPerLine = c.nPerLine;
    options.strBank = !a.strBankName.empty() ? a.strBankName : header == "-" ? "bank" : CNameFromFileName(header);
    std::vector<CBankSound> sounds;
    const std::vector<std::string> names = CNamesFromFileNames(inputs);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        sounds.push_back({inputs[i], names[i]});
    if (std::string problem = BankNameProblem(options, sounds); !problem.empty())
        return Usage(err, problem);

    std::vector<CMessage> said;
    const CMessageScope scope([&said](const CMessage& m) { said.push_back(m); });
    // The output's own failures are told with its name, a sound's with the sound's.
    auto explain = [&](const std::string& shown, const CExplainContext& context) {
        for (const auto& s : said)
            err << "quavel-cli: " << shown << ": " << Explain(s, context) << "\n";
        return kExitFailed;
    };
    CExplainContext outputContext;
    outputContext.strInput = outputContext.strInputPath = inputs.front();
    outputContext.strOutput = header;

    CSpool spool;
    COutputFile text;
    text.CommitWith(group);
    if (std::string problem; header == "-" && !spool.Open(text, problem)) {
        err << "quavel-cli: standard output: " << problem << "\n";
        return kExitFailed;
    }
    if (header != "-" && !text.OpenFile(header))
        return explain(header, outputContext);
    const CBankResult bank = MakeBank(sounds, options, text);
    if (bank.eResult == EExportResult::WriteFailed) {
        text.Abort();
        return explain(header, outputContext);
    }
    if (bank.eResult != EExportResult::Written) {
        text.Abort();
        CExplainContext context;
        context.strInput = context.strInputPath = inputs[bank.nFailed];
        context.eMode = c.eMode;
        // A refusal is explained from the source refused.
        CConvertOptions failedOptions = c.options;
        failedOptions.filtered.nTargetRate = options.filtered.nTargetRate;
        std::unique_ptr<IConversion> failed;
        {
            const CMessageScope quiet([](const CMessage&) {});
            failed = OpenConversion(c.eMode, context.strInputPath, failedOptions);
        }
        context.pConversion = failed.get();
        return explain(inputs[bank.nFailed], context);
    }
    std::uint64_t samples = 0;
    for (std::uint64_t n : bank.samples)
        samples += n;
    const std::int32_t rate = options.filtered.nTargetRate;
    if (auto over = OverBudget(c, header, rate, samples, bank.nBytes)) {
        text.Abort();
        err << "quavel-cli: " << *over << "\n";
        return kExitFailed;
    }
    if (!text.Commit() || (header == "-" && !spool.CopyTo(out))) {
        text.Abort();
        return explain(header, outputContext);
    }
    if (a.bVerbose)
        err << (header == "-" ? "standard output" : header) << ": " << sounds.size() << " sounds, " << bank.nBytes
            << " bytes of " << SampleFormatName(options.filtered.eFormat) << ", " << rate << " Hz, " << SecondsText(samples, rate) << " s\n";
    return kExitOk;
}

}  // namespace quavel::cli
