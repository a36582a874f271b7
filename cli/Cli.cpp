#include "cli/Cli.h"

#include "cli/Json.h"
#include "export/Arithmetic.h"
#include "output/CArray.h"
#include "export/Export.h"
#include "wave/Message.h"
#include "wave/WaveFile.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <ostream>
#include <thread>

#ifndef QUAVEL_VERSION
#define QUAVEL_VERSION "0.0.0.0"
#endif

namespace quavel::cli {
namespace {

constexpr const char* kUsage =
    "Usage: quavel-cli info INPUT.wav [--rate HZ] [--json]\n"
    "       quavel-cli convert INPUT.wav OUTPUT.txt [--rate HZ] [--preview PREVIEW.wav]\n"
    "       quavel-cli convert INPUT.wav OUTPUT.h --c-array [NAME] [--progmem] [--per-line N]\n"
    "                          [--rate HZ] [--preview PREVIEW.wav]\n"
    "       quavel-cli convert INPUT.wav... -o DIR [-j N] [--rate HZ] [--c-array [--progmem] [--per-line N]]\n"
    "       quavel-cli --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Turns the sample data of a WAV file into hex byte constants (0x7f,0x80,...) for firmware:\n"
    "one channel of unsigned 8-bit samples at the target rate, the same bytes the Quavel\n"
    "window's SAVE writes.\n"
    "\n"
    "Commands:\n"
    "  info      show the file's format and what the output will hold\n"
    "  convert   write the hex text (or a C header); OUTPUT '-' writes to standard output.\n"
    "            A mono 8-bit file at the target rate is written byte for byte; a stereo\n"
    "            16-bit file is normalised, resampled and its left channel written; any\n"
    "            other format is refused (\"Error num channel\").\n"
    "            With several inputs, or an existing folder (or a name ending in '/') as\n"
    "            OUTPUT, or -o DIR, every input A.wav is written to DIR/A.txt (DIR/A.h with\n"
    "            --c-array), several at a time. A file that fails is named on standard error\n"
    "            and the others go on.\n"
    "\n"
    "Options:\n"
    "  --rate HZ          target sample rate: 1 up to the file's own rate, or 8000 (default 8000)\n"
    "  --json             info: the read-out as a JSON object of numbers\n"
    "  --c-array [NAME]   write a C header instead of the text: NAME_RATE, NAME_LENGTH and\n"
    "                     static const uint8_t NAME[NAME_LENGTH] holding the text's bytes.\n"
    "                     NAME must be a C identifier; left out, it is made from the input's\n"
    "                     file name (always so with several inputs). A word after --c-array that\n"
    "                     has no '.' or '/' in it is taken as NAME (--c-array=NAME says it plainly)\n"
    "  --progmem          with --c-array: keep the array in flash on AVR (PROGMEM)\n"
    "  --per-line N       with --c-array: N bytes on a line (1 to 4096, default 16)\n"
    "  --preview FILE     also write the output samples as a mono 8-bit WAV at the target rate,\n"
    "                     to hear what the firmware will play\n"
    "  -o, --output-dir DIR   convert every input into DIR (which must exist)\n"
    "  -j, --jobs N       files converted at the same time (default: the number of cores)\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n"
    "\n"
    "Exit status: 0 done; 1 the work could not be done (the reason on standard error, no\n"
    "output file; in a batch: at least one file failed); 2 a usage error.\n";

constexpr std::int64_t kMaxPerLine = 4096;

struct CArgs {
    std::string strCommand;
    std::vector<std::string> operands;
    std::optional<std::int64_t> nRate;
    bool bJson = false;
    bool bCArray = false;
    std::string strArrayName;
    bool bProgmem = false;
    std::optional<std::int64_t> nPerLine;
    std::string strPreview;
    std::string strOutputDir;
    std::optional<std::int64_t> nJobs;
    bool bHelp = false;
    bool bVersion = false;
};

int Usage(std::ostream& err, const std::string& problem)
{
    err << "quavel-cli: " << problem << "\n" << kUsage;
    return kExitUsage;
}

bool ParseNumber(const std::string& text, std::int64_t& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    return !text.empty() && ec == std::errc() && ptr == last;
}

// An option that takes a value: "--name VALUE" or "--name=VALUE" (and "-x VALUE" for its short
// form). Returns false when args[i] is not this option.
bool OptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                 const char* shortName, std::string& value, std::string& problem)
{
    const std::string& a = args[i];
    if (a.rfind(name + "=", 0) == 0) {
        value = a.substr(name.size() + 1);
        return true;
    }
    if (a != name && (shortName == nullptr || a != shortName))
        return false;
    if (i + 1 >= args.size())
        problem = name + " needs a value";
    else
        value = args[++i];
    return true;
}

// The number an option's value holds. false with the problem when there is none.
bool NumberValue(const char* name, const char* what, const std::string& value, std::optional<std::int64_t>& into,
                 std::string& problem)
{
    if (problem.empty() && !ParseNumber(value, into.emplace()))
        problem = std::string(name) + " takes " + what + ", not '" + value + "'";
    return problem.empty();
}

// Returns an empty string when the arguments parse, otherwise the problem.
std::string Parse(const std::vector<std::string>& args, CArgs& parsed)
{
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value, problem;
        if (optionsDone || a == "-" || a.empty() || a[0] != '-') {
            if (parsed.strCommand.empty())
                parsed.strCommand = a;
            else
                parsed.operands.push_back(a);
        } else if (a == "--") {
            optionsDone = true;
        } else if (a == "-h" || a == "--help") {
            parsed.bHelp = true;
        } else if (a == "--version") {
            parsed.bVersion = true;
        } else if (a == "--json") {
            parsed.bJson = true;
        } else if (a == "--progmem") {
            parsed.bProgmem = true;
        } else if (a == "--c-array") {
            parsed.bCArray = true;
            // The name is optional; file names have a '.' or a '/' where a C name never does.
            if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-' &&
                args[i + 1].find_first_of("./") == std::string::npos)
                parsed.strArrayName = args[++i];
        } else if (a.rfind("--c-array=", 0) == 0) {
            parsed.bCArray = true;
            parsed.strArrayName = a.substr(10);
            if (parsed.strArrayName.empty())
                return "--c-array= needs a NAME";
        } else if (OptionValue(args, i, "--rate", nullptr, value, problem)) {
            if (!NumberValue("--rate", "a whole number of hertz", value, parsed.nRate, problem))
                return problem;
        } else if (OptionValue(args, i, "--per-line", nullptr, value, problem)) {
            if (!NumberValue("--per-line", "a whole number", value, parsed.nPerLine, problem))
                return problem;
        } else if (OptionValue(args, i, "--jobs", "-j", value, problem)) {
            if (!NumberValue("--jobs", "a whole number", value, parsed.nJobs, problem))
                return problem;
        } else if (OptionValue(args, i, "--preview", nullptr, value, problem)) {
            if (!problem.empty())
                return problem;
            parsed.strPreview = value;
        } else if (OptionValue(args, i, "--output-dir", "-o", value, problem)) {
            if (!problem.empty())
                return problem;
            parsed.strOutputDir = value;
        } else {
            return "unknown option '" + a + "'";
        }
    }
    return {};
}

// The target rate the arguments ask for, checked against what the file allows. Empty when
// allowed, otherwise the problem.
std::string TargetFor(const CWaveFile& wf, const CArgs& args, TargetFormat& target)
{
    const CRateRange range = TargetRateRange(&wf);
    const std::int64_t rate = args.nRate.value_or(kDefaultTargetRate);
    if (!range.Allows(rate))
        return "--rate " + std::to_string(rate) + " is outside what this file allows: 1 to " +
               std::to_string(range.nMax) + " Hz, or 8000";
    target.m_nTargetRate = static_cast<std::int32_t>(rate);
    return {};
}

int Info(const CArgs& args, std::ostream& out, std::ostream& err)
{
    if (args.operands.size() != 1)
        return Usage(err, "info takes one INPUT.wav");
    CWaveFile wf;
    if (wf.Open(args.operands[0]) != 0)
        return kExitFailed;
    TargetFormat target;
    if (std::string problem = TargetFor(wf, args, target); !problem.empty())
        return Usage(err, problem);
    const CReadout r = MakeReadout(wf, target);
    if (args.bJson) {
        out << "{\n"
            << "  \"path\": " << JsonString(wf.Path()) << ",\n"
            << "  \"sample_rate\": " << JsonNumber(r.strSampleRate) << ",\n"
            << "  \"channels\": " << JsonNumber(r.strChannels) << ",\n"
            << "  \"bits_per_sample\": " << JsonNumber(r.strBits) << ",\n"
            << "  \"data_size\": " << JsonNumber(r.strDataSize) << ",\n"
            << "  \"length_sec\": " << JsonNumber(r.strLength) << ",\n"
            << "  \"target_rate\": " << target.m_nTargetRate << ",\n"
            << "  \"output_size\": " << JsonNumber(r.strOutputSize) << ",\n"
            << "  \"sample_period_us\": " << JsonNumber(r.strPeriod) << "\n"
            << "}\n";
        return kExitOk;
    }
    out << "Sample per sec: " << r.strSampleRate << " Hz\n"
        << "Channel: " << r.strChannels << "\n"
        << "Bit per sample: " << r.strBits << "\n"
        << "Size: " << r.strDataSize << " Bytes\n"
        << "Length: " << r.strLength << " Sec\n"
        << "Output size: " << r.strOutputSize << " Bytes\n"
        << "Sample duration: " << r.strPeriod << " MicroSec\n";
    return kExitOk;
}

// One conversion: input to output ('-': out), in the format the arguments ask for.
struct CJob {
    std::string strInput;
    std::string strOutput;
    std::string strArrayName;  // with --c-array
    std::string strPreview;    // empty: none
};

// kExitOk, kExitFailed (the reason shown through the message handler) or, for a rate the file
// does not allow, kExitUsage with the problem in problem.
int ConvertOne(const CArgs& args, const CJob& job, std::ostream& out, std::string& problem)
{
    CWaveFile wf;
    if (wf.Open(job.strInput) != 0)
        return kExitFailed;
    TargetFormat target;
    if (problem = TargetFor(wf, args, target); !problem.empty())
        return kExitUsage;

    CTextOutput text;
    if (job.strOutput == "-")
        text.OpenStream(out, "standard output");
    else if (!text.OpenFile(job.strOutput, wf.m_hmmio.get()))
        return kExitFailed;
    std::optional<CHexTextSink> hex;
    std::optional<CCArraySink> array;
    ISampleSink* sink = nullptr;
    if (args.bCArray) {
        CCArrayFormat format = CArrayFormatFor(wf, target.m_nTargetRate, job.strArrayName);
        format.bProgmem = args.bProgmem;
        format.nPerLine = static_cast<std::size_t>(args.nPerLine.value_or(16));
        sink = &array.emplace(text, std::move(format));
    } else {
        sink = &hex.emplace(text);
    }

    CTextOutput previewOut;
    std::optional<CPreviewWavSink> preview;
    std::optional<CTeeSink> both;
    if (!job.strPreview.empty()) {
        if (!previewOut.OpenFile(job.strPreview, wf.m_hmmio.get())) {
            sink->Abort();
            return kExitFailed;
        }
        preview.emplace(previewOut, target.m_nTargetRate);
        sink = &both.emplace(*sink, *preview);
    }
    return SaveSamples(wf, target, *sink) == EExportResult::Written ? kExitOk : kExitFailed;
}

std::string FileStem(const std::string& path)
{
    return std::filesystem::path(path).stem().string();
}

int ConvertBatch(const CArgs& args, const std::vector<std::string>& inputs, const std::string& dir,
                 std::ostream& out, std::ostream& err)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return Usage(err, "the output folder '" + dir + "' does not exist");
    if (!args.strArrayName.empty() && inputs.size() > 1)
        return Usage(err, "a NAME for --c-array names one array: with several inputs the names are made from the file names");
    if (!args.strPreview.empty())
        return Usage(err, "--preview writes one file: it takes one input and one OUTPUT");

    std::vector<CJob> jobs;
    std::map<std::string, std::string> taken;  // output -> the input that writes it
    std::vector<std::string> clashes(inputs.size());
    const std::string folder = dir.back() == '/' ? dir : dir + "/";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string stem = FileStem(inputs[i]);
        CJob job{inputs[i], folder + stem + (args.bCArray ? ".h" : ".txt"), {}, {}};
        if (args.bCArray)
            job.strArrayName = args.strArrayName.empty() ? IdentifierFromFileName(inputs[i]) : args.strArrayName;
        if (auto [it, fresh] = taken.emplace(job.strOutput, job.strInput); !fresh)
            clashes[i] = job.strOutput + " is already the output of " + it->second;
        jobs.push_back(std::move(job));
    }

    std::size_t workers = args.nJobs ? static_cast<std::size_t>(*args.nJobs) : std::thread::hardware_concurrency();
    workers = std::clamp<std::size_t>(workers, 1, jobs.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failed{0};
    std::mutex report;
    auto work = [&] {
        for (std::size_t i; (i = next++) < jobs.size();) {
            const CJob& job = jobs[i];
            // This file's messages, told under its name once it is done.
            std::string said = clashes[i];
            int code = kExitFailed;
            if (said.empty()) {
                CMessageScope scope([&said](const CMessage& m) { said += (said.empty() ? "" : "\n") + m.strText; });
                std::string problem;
                std::ostringstream unused;
                code = ConvertOne(args, job, unused, problem);
                if (!problem.empty())
                    said += (said.empty() ? "" : "\n") + problem;
            }
            std::lock_guard lock(report);
            if (code == kExitOk) {
                out << job.strInput << " -> " << job.strOutput << "\n" << std::flush;
            } else {
                ++failed;
                err << "quavel-cli: " << job.strInput << ": " << said << "\n" << std::flush;
            }
        }
    };
    std::vector<std::jthread> pool;
    for (std::size_t w = 1; w < workers; ++w)
        pool.emplace_back(work);
    work();
    pool.clear();
    if (failed > 0) {
        err << "quavel-cli: " << failed << " of " << jobs.size() << " files failed\n";
        return kExitFailed;
    }
    return kExitOk;
}

bool NamesAFolder(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && (path.back() == '/' || std::filesystem::is_directory(path, ec));
}

int Convert(const CArgs& args, std::ostream& out, std::ostream& err)
{
    if (args.bCArray && !args.strArrayName.empty() && !IsCIdentifier(args.strArrayName))
        return Usage(err, "'" + args.strArrayName + "' is not a valid C identifier for --c-array");
    if (!args.bCArray && (args.bProgmem || args.nPerLine))
        return Usage(err, "--progmem and --per-line go with --c-array");
    if (args.nPerLine && (*args.nPerLine < 1 || *args.nPerLine > kMaxPerLine))
        return Usage(err, "--per-line takes 1 to " + std::to_string(kMaxPerLine));
    if (args.nJobs && *args.nJobs < 1)
        return Usage(err, "--jobs takes 1 or more");

    const auto& ops = args.operands;
    if (!args.strOutputDir.empty()) {
        if (ops.empty())
            return Usage(err, "convert -o DIR takes one or more INPUT.wav");
        return ConvertBatch(args, ops, args.strOutputDir, out, err);
    }
    if (ops.size() >= 2 && NamesAFolder(ops.back()))
        return ConvertBatch(args, {ops.begin(), ops.end() - 1}, ops.back(), out, err);
    if (ops.size() != 2)
        return Usage(err, ops.size() < 2 ? "convert takes INPUT.wav and OUTPUT"
                                         : "several inputs need a folder to write to: -o DIR");
    CJob job{ops[0], ops[1], args.strArrayName, args.strPreview};
    if (args.bCArray && job.strArrayName.empty())
        job.strArrayName = IdentifierFromFileName(job.strInput);
    if (!job.strPreview.empty() && (job.strPreview == job.strOutput || job.strPreview == "-"))
        return Usage(err, "--preview needs a file of its own");
    std::string problem;
    int code = ConvertOne(args, job, out, problem);
    return code == kExitUsage ? Usage(err, problem) : code;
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
