#include "cli/Cli.h"

#include "export/Arithmetic.h"
#include "export/Export.h"
#include "wave/Message.h"
#include "wave/WaveFile.h"

#include <charconv>
#include <ostream>
#include <optional>

#ifndef QUAVEL_VERSION
#define QUAVEL_VERSION "0.0.0.0"
#endif

namespace quavel::cli {
namespace {

constexpr const char* kUsage =
    "Usage: quavel-cli info INPUT.wav [--rate HZ]\n"
    "       quavel-cli convert INPUT.wav OUTPUT.txt [--rate HZ]\n"
    "       quavel-cli --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Turns the sample data of a WAV file into hex byte constants (0x7f,0x80,...) for firmware:\n"
    "one channel of unsigned 8-bit samples at the target rate, the same bytes the Quavel\n"
    "window's SAVE writes.\n"
    "\n"
    "Commands:\n"
    "  info      show the file's format and what the output will hold\n"
    "  convert   write the hex text; OUTPUT.txt '-' writes to standard output.\n"
    "            A mono 8-bit file at the target rate is written byte for byte; a stereo\n"
    "            16-bit file is normalised, resampled and its left channel written; any\n"
    "            other format is refused (\"Error num channel\").\n"
    "\n"
    "Options:\n"
    "  --rate HZ     target sample rate: 1 up to the file's own rate, or 8000 (default 8000)\n"
    "  -h, --help    show this help\n"
    "  --version     show the version\n"
    "\n"
    "Exit status: 0 done; 1 the work could not be done (the reason on standard error, no\n"
    "output file); 2 a usage error.\n";

struct CArgs {
    std::string strCommand;
    std::vector<std::string> operands;
    std::optional<std::int64_t> nRate;
    bool bHelp = false;
    bool bVersion = false;
};

int Usage(std::ostream& err, const std::string& problem)
{
    err << "quavel-cli: " << problem << "\n" << kUsage;
    return kExitUsage;
}

bool ParseRate(const std::string& text, std::int64_t& rate)
{
    const char* first = text.data();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, rate);
    return !text.empty() && ec == std::errc() && ptr == last;
}

// Returns an empty string when the arguments parse, otherwise the problem.
std::string Parse(const std::vector<std::string>& args, CArgs& parsed)
{
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsDone && a == "--") {
            optionsDone = true;
        } else if (!optionsDone && (a == "-h" || a == "--help")) {
            parsed.bHelp = true;
        } else if (!optionsDone && a == "--version") {
            parsed.bVersion = true;
        } else if (!optionsDone && (a == "--rate" || a.rfind("--rate=", 0) == 0)) {
            std::string value;
            if (a == "--rate") {
                if (i + 1 >= args.size())
                    return "--rate needs a value";
                value = args[++i];
            } else {
                value = a.substr(7);
            }
            std::int64_t rate = 0;
            if (!ParseRate(value, rate))
                return "--rate takes a whole number of hertz, not '" + value + "'";
            parsed.nRate = rate;
        } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
            return "unknown option '" + a + "'";
        } else if (parsed.strCommand.empty()) {
            parsed.strCommand = a;
        } else {
            parsed.operands.push_back(a);
        }
    }
    return {};
}

// The target rate the arguments ask for, checked against what the file allows.
bool TargetFor(const CWaveFile& wf, const CArgs& args, TargetFormat& target, std::ostream& err)
{
    const CRateRange range = TargetRateRange(&wf);
    const std::int64_t rate = args.nRate.value_or(kDefaultTargetRate);
    if (!range.Allows(rate)) {
        Usage(err, "--rate " + std::to_string(rate) + " is outside what this file allows: 1 to " +
                       std::to_string(range.nMax) + " Hz, or 8000");
        return false;
    }
    target.m_nTargetRate = static_cast<std::int32_t>(rate);
    return true;
}

int Info(const CArgs& args, std::ostream& out, std::ostream& err)
{
    if (args.operands.size() != 1)
        return Usage(err, "info takes one INPUT.wav");
    CWaveFile wf;
    if (wf.Open(args.operands[0]) != 0)
        return kExitFailed;
    TargetFormat target;
    if (!TargetFor(wf, args, target, err)) {
        wf.Close();
        return kExitUsage;
    }
    const CReadout r = MakeReadout(wf, target);
    out << "Sample per sec: " << r.strSampleRate << " Hz\n"
        << "Channel: " << r.strChannels << "\n"
        << "Bit per sample: " << r.strBits << "\n"
        << "Size: " << r.strDataSize << " Bytes\n"
        << "Length: " << r.strLength << " Sec\n"
        << "Output size: " << r.strOutputSize << " Bytes\n"
        << "Sample duration: " << r.strPeriod << " MicroSec\n";
    wf.Close();
    return kExitOk;
}

int Convert(const CArgs& args, std::ostream& out, std::ostream& err)
{
    if (args.operands.size() != 2)
        return Usage(err, "convert takes INPUT.wav and OUTPUT.txt");
    CWaveFile wf;
    if (wf.Open(args.operands[0]) != 0)
        return kExitFailed;
    TargetFormat target;
    if (!TargetFor(wf, args, target, err)) {
        wf.Close();
        return kExitUsage;
    }
    const std::string& output = args.operands[1];
    EExportResult result;
    if (output == "-") {
        CTextOutput stream;
        stream.OpenStream(out, "standard output");
        result = SaveHexText(wf, target, stream);
    } else {
        result = SaveHexText(wf, target, output);
    }
    wf.Close();
    return result == EExportResult::Written ? kExitOk : kExitFailed;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CMessageScope messages([&err](const CMessage& msg) { err << msg.strText << "\n" << std::flush; });

    CArgs parsed;
    if (std::string problem = Parse(args, parsed); !problem.empty())
        return Usage(err, problem);
    if (parsed.bHelp) {
        out << kUsage << kHelp;
        return kExitOk;
    }
    if (parsed.bVersion) {
        out << "quavel-cli " << QUAVEL_VERSION << "\n";
        return kExitOk;
    }
    if (parsed.strCommand.empty())
        return Usage(err, "no command given");
    if (parsed.strCommand == "info")
        return Info(parsed, out, err);
    if (parsed.strCommand == "convert")
        return Convert(parsed, out, err);
    return Usage(err, "unknown command '" + parsed.strCommand + "'");
}

}  // namespace quavel::cli
