#include "cli/Cli.h"

#include "cli/Explain.h"
#include "export/Arithmetic.h"
#include "export/Export.h"
#include "output/CArray.h"
#include "output/Budget.h"
#include "output/CName.h"
#include "pipeline/Bank.h"
#include "pipeline/Pipeline.h"
#include "wave/Message.h"
#include "wave/WaveFile.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifndef QUAVEL_VERSION
#define QUAVEL_VERSION "0.0.0.0"
#endif

namespace quavel::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMore = "Run 'quavel-cli --help' for more.";

constexpr const char* kSynopsis =
    "Turns sound into hex byte constants (0x7f,0x80,...) or a C header for firmware: one channel\n"
    "of 8-bit samples at the target rate.\n"
    "\n"
    "  quavel-cli info INPUT [--rate HZ] [--json] [--hq ...]\n"
    "  quavel-cli convert INPUT.wav OUTPUT.txt [--rate HZ] [--preview PREVIEW.wav]\n"
    "  quavel-cli convert INPUT OUTPUT.h --c-array [NAME] [--progmem] [--per-line N]\n"
    "  quavel-cli convert INPUT... -o DIR [-j N] [--c-array]\n"
    "  quavel-cli convert INPUT OUTPUT --hq [--channel C] [--dither D] [--sample-format F] ...\n"
    "  quavel-cli bank OUT.h INPUT... [--name BANK] [--progmem] [--hq options]\n"
    "  quavel-cli --help | --version\n"
    "\n"
    "INPUT '-' reads standard input, OUTPUT '-' writes standard output.\n"
    "Without --hq (or an option that implies it) convert is the exact conversion, the bytes the\n"
    "Quavel window's SAVE writes: a mono 8-bit WAV at the target rate byte for byte, a stereo\n"
    "16-bit WAV normalised, stepped to the target rate, left channel; anything else is refused.\n"
    "--hq reads any file libsndfile reads (WAV of any coding, AIFF, FLAC, Ogg, Opus, MP3, ...),\n"
    "filters and resamples it with libsoxr, normalises and dithers.";

constexpr const char* kFooter =
    "Exit status: 0 done; 1 the work could not be done (the reason on standard error, no output\n"
    "file; in a batch: at least one file failed); 2 a usage error. man quavel-cli says it all.";

constexpr std::int64_t kMaxPerLine = 4096;
constexpr const char* kDefaultTrimDb = "-60";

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
    // The filtered pipeline.
    bool bHq = false;
    std::string strChannel;
    std::string strDither;
    bool bNoNormalize = false;
    std::optional<std::string> trimDb;
    std::string strFade;
    std::string strSampleFormat;
    // The flash budget, and the bank.
    std::string strBudget;
    std::string strBoard;
    std::string strBankName;
    std::string strLoop;
};

// What the arguments ask of one conversion, checked.
struct CChoices {
    bool bHq = false;
    CHqOptions hq;
    std::optional<std::int64_t> nRate;
    std::size_t nPerLine = 16;
    std::size_t nJobs = 0;  // 0: every core
    std::optional<std::uint64_t> nBudget;
    std::string strBoard;   // the board's name, for messages
};

int Usage(std::ostream& err, const std::string& problem)
{
    err << "quavel-cli: " << problem << "\n" << kMore << "\n";
    return kExitUsage;
}

bool ParseInteger(const std::string& text, std::int64_t& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    return !text.empty() && ec == std::errc() && ptr == last;
}

bool ParseReal(const std::string& text, double& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    return !text.empty() && ec == std::errc() && ptr == last && std::isfinite(value);
}

// --c-array takes its NAME only when it follows as a word that cannot be a file (no '.' or '/'),
// and --trim-silence its level only after '=': both are made plain here, before the parser, so
// that neither ever swallows a file name. Everything after "--" is a file.
std::string Normalise(const std::vector<std::string>& in, std::vector<std::string>& out, CArgs& a,
                      std::vector<std::string>& afterDashes)
{
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::string& s = in[i];
        if (s == "--") {
            afterDashes.assign(in.begin() + static_cast<std::ptrdiff_t>(i) + 1, in.end());
            return {};
        }
        if (s == "--c-array") {
            a.bCArray = true;
            if (i + 1 < in.size() && (in[i + 1].empty() || (in[i + 1][0] != '-' && in[i + 1].find_first_of("./") == std::string::npos)))
                a.arrayName = in[++i];
        } else if (s.rfind("--c-array=", 0) == 0) {
            a.bCArray = true;
            a.arrayName = s.substr(10);
        } else if (s == "--trim-silence") {
            a.trimDb = kDefaultTrimDb;
        } else if (s.rfind("--trim-silence=", 0) == 0) {
            a.trimDb = s.substr(15);
        } else {
            out.push_back(s);
        }
    }
    return {};
}

// The options both commands take: the rate and the pipeline's choices.
void AddRateAndPipeline(CLI::App& cmd, CArgs& a)
{
    cmd.add_option("--rate", a.strRate,
                   "target sample rate in Hz: 1 up to the file's own rate, or 8000; with --hq 1000 to 384000")
        ->type_name("HZ")
        ->default_str("8000");
    const auto* group = "Filtered conversion (each of these implies --hq)";
    cmd.add_flag("--hq", a.bHq,
                 "the filtered conversion: any format libsndfile reads, resampled with libsoxr, normalised, dithered")
        ->group(group);
    cmd.add_option("--channel", a.strChannel, "which channel: left (channel 1), right, or mix (their average)")
        ->type_name("left|right|mix")
        ->default_str("mix")
        ->group(group);
    cmd.add_option("--dither", a.strDither, "tpdf (triangular dither) or none (plain rounding)")
        ->type_name("tpdf|none")
        ->default_str("tpdf")
        ->group(group);
    cmd.add_flag("--no-normalize", a.bNoNormalize, "keep the level (a peak above full scale is still scaled down)")
        ->group(group);
    // Taken out of the arguments before the parser (Normalise); here for the help.
    cmd.add_option("--trim-silence", a.trimDb, "cut the leading and trailing parts quieter than DB dBFS")
        ->type_name("[=DB]")
        ->default_str(kDefaultTrimDb)
        ->group(group);
    cmd.add_option("--fade", a.strFade, "fade in and out over MS milliseconds")->type_name("MS")->default_str("0")->group(group);
    cmd.add_option("--sample-format", a.strSampleFormat,
                   "u8 (unsigned 8-bit), s8 (two's complement 8-bit), s16 (16-bit little-endian, two records a sample), "
                   "ulaw (G.711 mu-law, a byte a sample) or ima4 (IMA ADPCM, two samples a byte)")
        ->type_name("u8|s8|s16|ulaw|ima4")
        ->default_str("u8")
        ->group(group);
    cmd.add_option("--loop", a.strLoop,
                   "the C header's loop, in seconds of the sound written (0.25:1.5); wins over the file's own loop")
        ->type_name("START:END")
        ->group(group);
}

std::unique_ptr<CLI::App> MakeParser(CArgs& a)
{
    auto app = std::make_unique<CLI::App>(kSynopsis, "quavel-cli");
    app->footer(kFooter);
    app->set_help_flag("-h,--help", "show this help (also after a command: quavel-cli convert --help)");
    app->set_version_flag("--version", "quavel-cli " QUAVEL_VERSION, "show the version");
    app->require_subcommand(0, 1);

    CLI::App* info = app->add_subcommand("info", "show the file's format and what the output will hold");
    info->add_option("INPUT", a.operands, "the sound file ('-': standard input)");
    info->add_flag("--json", a.bJson, "the read-out as a JSON object");
    AddRateAndPipeline(*info, a);

    CLI::App* convert = app->add_subcommand("convert", "write the hex text, or a C header");
    convert->add_option("FILES", a.operands, "INPUT OUTPUT, or INPUT... and a folder")->type_name("INPUT... OUTPUT");
    // Taken out of the arguments before the parser (Normalise); here for the help.
    convert->add_option("--c-array", a.arrayName,
                        "write a C header: NAME_RATE, NAME_LENGTH and the array NAME; without NAME (always with "
                        "several inputs) the name is made from the file's name")
        ->type_name("[NAME]");
    convert->add_flag("--progmem", a.bProgmem, "with --c-array: keep the array in flash on AVR (PROGMEM)");
    convert->add_option("--per-line", a.strPerLine, "with --c-array: values on a line, 1 to 4096")
        ->type_name("N")
        ->default_str("16");
    convert->add_option("--preview", a.strPreview, "also write a WAV of what the board will play")->type_name("FILE");
    convert->add_option("-o,--output-dir", a.strOutputDir, "convert every input into DIR (made if missing)")
        ->type_name("DIR");
    convert->add_option("-j,--jobs", a.strJobs, "files converted at the same time")
        ->type_name("N")
        ->default_str("the number of cores");
    convert->add_flag("-v,--verbose", a.bVerbose, "say what was written");
    AddRateAndPipeline(*convert, a);

    CLI::App* bank = app->add_subcommand(
        "bank", "write one C header with several sounds (as --hq converts them) and a table to pick them by number");
    bank->add_option("FILES", a.operands, "the header, then the sounds")->type_name("OUT.h INPUT...");
    bank->add_option("--name", a.strBankName, "the bank's name: BANK_COUNT, BANK_sounds, BANK_begin ...")
        ->type_name("BANK")
        ->default_str("made from OUT.h");
    bank->add_flag("--progmem", a.bProgmem, "keep the arrays in flash on AVR (PROGMEM)");
    bank->add_option("--per-line", a.strPerLine, "values on a line, 1 to 4096")->type_name("N")->default_str("16");
    bank->add_flag("-v,--verbose", a.bVerbose, "say what was written");
    AddRateAndPipeline(*bank, a);

    for (CLI::App* cmd : {convert, bank}) {
        const auto* group = "Flash budget";
        cmd->add_option("--budget", a.strBudget, "refuse an output of more data bytes than this (K = 1024, M = 1048576)")
            ->type_name("BYTES")
            ->group(group);
        std::string boards;
        for (const CBoard& b : Boards())
            boards += std::string(boards.empty() ? "" : ", ") + b.pszOption + " " + WithThousands(b.nFlash);
        cmd->add_option("--board", a.strBoard, "the budget of a board's whole flash: " + boards)
            ->type_name("NAME")
            ->group(group);
    }
    for (CLI::App* cmd : {info, convert, bank})
        cmd->set_help_flag("-h,--help", "show this help");
    return app;
}

// CLI11's account of a usage error, as one line naming the option and what it takes.
std::string ParseProblem(const CLI::ParseError& e)
{
    const std::string what = e.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        // "The following argument was not expected: X" or "... arguments were not expected: X Y"
        const auto colon = what.find(": ");
        std::string first = colon == std::string::npos ? what : what.substr(colon + 2);
        first = first.substr(0, first.find(' '));
        if (!first.empty() && first[0] == '-' && first != "-")
            return "unknown option '" + first + "'";
        return "unexpected argument '" + first + "'";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        const std::string option = what.substr(0, what.find(':'));
        static const std::map<std::string, std::string> kTakes = {
            {"--rate", "a whole number of hertz"}, {"--channel", "left, right or mix"}, {"--dither", "tpdf or none"},
            {"--fade", "milliseconds"}, {"--sample-format", "u8, s8, s16, ulaw or ima4"}, {"--loop", "START:END in seconds"},
            {"--per-line", "a whole number from 1 to 4096"}, {"--preview", "a file name"}, {"--output-dir", "a folder"},
            {"--jobs", "a whole number from 1 up"}, {"--budget", "a number of bytes (32256, 32K, 2M)"},
            {"--board", "a board's name"}, {"--name", "a C name"}};
        const auto it = kTakes.find(option);
        return option + " needs a value" + (it == kTakes.end() ? std::string() : ": " + it->second);
    }
    return what;
}

std::string CheckChoices(const CArgs& a, CChoices& c)
{
    if (!a.strRate.empty()) {
        std::int64_t rate = 0;
        if (!ParseInteger(a.strRate, rate))
            return "--rate takes a whole number of hertz, not '" + a.strRate + "'";
        c.nRate = rate;
    }
    c.bHq = a.bHq || !a.strChannel.empty() || !a.strDither.empty() || a.bNoNormalize || a.trimDb ||
            !a.strFade.empty() || !a.strSampleFormat.empty() || !a.strLoop.empty();
    CHqOptions& hq = c.hq;
    if (!a.strChannel.empty()) {
        static const std::map<std::string, EChannelChoice> kChannels = {
            {"left", EChannelChoice::Left}, {"right", EChannelChoice::Right}, {"mix", EChannelChoice::Mix}};
        const auto it = kChannels.find(a.strChannel);
        if (it == kChannels.end())
            return "--channel takes left, right or mix, not '" + a.strChannel + "'";
        hq.eChannel = it->second;
    }
    if (!a.strDither.empty()) {
        if (a.strDither != "tpdf" && a.strDither != "none")
            return "--dither takes tpdf or none, not '" + a.strDither + "'";
        hq.eDither = a.strDither == "tpdf" ? EDither::Tpdf : EDither::None;
    }
    hq.bNormalize = !a.bNoNormalize;
    if (a.trimDb) {
        double db = 0;
        if (!ParseReal(*a.trimDb, db) || db > 0 || db < -200)
            return "--trim-silence takes a level in dBFS from -200 to 0 (--trim-silence=-50), not '" + *a.trimDb + "'";
        hq.bTrimSilence = true;
        hq.dTrimDb = db;
    }
    if (!a.strFade.empty()) {
        double ms = 0;
        if (!ParseReal(a.strFade, ms) || ms < 0 || ms > 3600000)
            return "--fade takes milliseconds (0 or more), not '" + a.strFade + "'";
        hq.dFadeMs = ms;
    }
    if (!a.strSampleFormat.empty()) {
        const auto format = SampleFormatFromName(a.strSampleFormat);
        if (!format)
            return "--sample-format takes u8, s8, s16, ulaw or ima4, not '" + a.strSampleFormat + "'";
        hq.eFormat = *format;
    }
    if (!a.strLoop.empty()) {
        const auto colon = a.strLoop.find(':');
        double from = 0, to = 0;
        if (colon == std::string::npos || !ParseReal(a.strLoop.substr(0, colon), from) ||
            !ParseReal(a.strLoop.substr(colon + 1), to) || from < 0 || from >= to)
            return "--loop takes START:END in seconds with 0 <= START < END (--loop 0.25:1.5), not '" + a.strLoop + "'";
        hq.bLoop = true;
        hq.dLoopStart = from;
        hq.dLoopEnd = to;
    }
    if (c.bHq) {
        const std::int64_t rate = c.nRate.value_or(kDefaultTargetRate);
        if (rate < kHqMinRate || rate > kHqMaxRate)
            return "--rate takes " + std::to_string(kHqMinRate) + " to " + std::to_string(kHqMaxRate) +
                   " Hz with --hq, not " + std::to_string(rate);
        hq.nTargetRate = static_cast<std::int32_t>(rate);
    }
    if (!a.strPerLine.empty()) {
        std::int64_t n = 0;
        if (!ParseInteger(a.strPerLine, n) || n < 1 || n > kMaxPerLine)
            return "--per-line takes a whole number from 1 to " + std::to_string(kMaxPerLine) + ", not '" + a.strPerLine + "'";
        c.nPerLine = static_cast<std::size_t>(n);
    }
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
            std::string names;
            for (const CBoard& b : Boards())
                names += std::string(names.empty() ? "" : ", ") + b.pszOption;
            return "--board takes " + names + ", not '" + a.strBoard + "'";
        }
        c.nBudget = board->nFlash;
        c.strBoard = board->pszName;
    }
    if (!a.strJobs.empty()) {
        std::int64_t n = 0;
        if (!ParseInteger(a.strJobs, n) || n < 1 || n > 4096)
            return "--jobs takes a whole number from 1 up, not '" + a.strJobs + "'";
        c.nJobs = static_cast<std::size_t>(n);
    }
    return {};
}

// How long samples last at rate, as the read-out shows a length.
std::string Seconds(std::uint64_t samples, std::int32_t rate)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", rate > 0 ? static_cast<double>(samples) / rate : 0.0);
    return text;
}

// The budget's message for an output of these samples (bytes: where they are not the format's
// own count, a bank's), starting with file's name; nothing when it fits or no budget is set.
std::optional<std::string> OverBudget(const CChoices& c, const std::string& file, std::int32_t rate,
                                      ESampleFormat format, std::uint64_t samples, std::uint64_t bytes = 0)
{
    if (!c.nBudget)
        return std::nullopt;
    CBudgetCheck check;
    check.strFile = file;
    check.nRate = rate;
    check.dSeconds = rate > 0 ? static_cast<double>(samples) / rate : 0.0;
    check.eFormat = format;
    check.nSamples = samples;
    check.nBytes = bytes;
    check.nBudget = *c.nBudget;
    check.strBoard = c.strBoard;
    return OverBudgetMessage(check);
}

// The exact conversion's target rate, checked against what the file allows. Empty when allowed.
std::string ExactTarget(const CWaveFile& wf, const CChoices& c, TargetFormat& target)
{
    const CRateRange range = TargetRateRange(&wf);
    const std::int64_t rate = c.nRate.value_or(kDefaultTargetRate);
    if (!range.Allows(rate))
        return "--rate " + std::to_string(rate) + " is outside what this file allows: 1 to " + std::to_string(range.nMax) +
               " Hz, or 8000 (--hq converts to any rate)";
    target.m_nTargetRate = static_cast<std::int32_t>(rate);
    return {};
}

// Standard input as a file of its own while the work lasts: both conversions read their input
// twice. Removed afterwards, also on failure.
class CSpooledInput {
public:
    ~CSpooledInput()
    {
        if (!m_strPath.empty())
            ::unlink(m_strPath.c_str());
    }
    // The path to read: path itself, or the spooled copy of in when path is "-". Empty with
    // problem set when standard input could not be kept.
    std::string Take(const std::string& path, std::istream& in, std::string& problem)
    {
        if (path != "-")
            return path;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quavel-stdin-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            problem = "cannot keep standard input in a temporary file (" + pattern + ")";
            return {};
        }
        m_strPath = pattern;
        char block[1 << 16];
        bool ok = true;
        while (ok && in) {
            in.read(block, sizeof block);
            for (std::streamsize done = 0, n = in.gcount(); ok && done < n;) {
                const ssize_t w = ::write(fd, block + done, static_cast<std::size_t>(n - done));
                ok = w > 0;
                done += w > 0 ? w : 0;
            }
        }
        if (::close(fd) != 0 || !ok) {
            problem = "cannot keep standard input in a temporary file (is the disk full?)";
            return {};
        }
        return m_strPath;
    }

private:
    std::string m_strPath;
};

// The name a message gives a file.
std::string Shown(const std::string& path)
{
    return path == "-" ? "standard input" : path;
}

// One conversion: input to output ('-': the stream out).
struct CJob {
    std::string strInput;
    std::string strOutput;
    std::string strArrayName;  // with --c-array
    std::string strPreview;    // empty: none
};

struct CJobResult {
    int nCode = kExitFailed;
    std::string strUsage;                 // a usage problem found only once the file is open
    std::vector<std::string> messages;    // explained, one line each
    std::string strWritten;               // for --verbose
};

CJobResult ConvertOne(const CArgs& a, const CChoices& c, const CJob& job, std::istream& in, std::ostream& out)
{
    CJobResult result;
    CExplainContext context;
    context.strInput = job.strInput;
    context.strOutput = job.strOutput;
    context.bHq = c.bHq;
    std::vector<std::string> said;
    // What the messages are explained from after the work: alive until then.
    CSpooledInput spool;
    CWaveFile wf;
    TargetFormat target;
    {
        CMessageScope scope([&said](const CMessage& m) { said.push_back(m.strText); });
        std::string problem;
        context.strInputPath = spool.Take(job.strInput, in, problem);
        if (context.strInputPath.empty()) {
            result.messages.push_back(problem);
            return result;
        }

        CCArrayFormat arrayFormat;
        std::int32_t rate = 0;
        if (c.bHq) {
            CSoundInfo info;
            std::string error;
            if (!ProbeSound(context.strInputPath, info, error)) {
                result.messages.push_back("cannot be read: " + error);
                return result;
            }
            rate = c.hq.nTargetRate;
            arrayFormat = HqArrayFormat(info, job.strInput == "-" ? "stdin" : job.strInput, c.hq, {});
        } else {
            context.nOpenResult = wf.Open(context.strInputPath);
            context.pWave = &wf;
            if (context.nOpenResult != 0) {
                for (const auto& s : said)
                    result.messages.push_back(Explain(s, context));
                return result;
            }
            if (result.strUsage = ExactTarget(wf, c, target); !result.strUsage.empty()) {
                result.nCode = kExitUsage;
                return result;
            }
            context.pTarget = &target;
            rate = target.m_nTargetRate;
            arrayFormat = CArrayFormatFor(wf, rate, {});
        }

        if (c.nBudget) {
            std::uint64_t samples = c.bHq ? 0 : ExactRecordCount(wf, target);
            std::string error;
            if (c.bHq && !HqSampleCount(context.strInputPath, c.hq, samples, error)) {
                result.messages.push_back("cannot be read: " + error);
                return result;
            }
            const std::string file = Shown(job.strInput);
            if (auto over = OverBudget(c, file, rate, c.bHq ? c.hq.eFormat : ESampleFormat::U8, samples)) {
                // The message names the file itself.
                result.messages.push_back(over->substr(file.size() + 2));
                return result;
            }
        }

        CTextOutput text;
        bool opened = true;
        if (job.strOutput == "-")
            text.OpenStream(out, "standard output");
        else
            opened = text.OpenFile(job.strOutput, c.bHq ? nullptr : wf.m_hmmio.get());
        if (opened) {
            std::optional<CHexTextSink> hex;
            std::optional<CCArraySink> array;
            ISampleSink* sink = nullptr;
            if (a.bCArray) {
                arrayFormat.strName = job.strArrayName;
                arrayFormat.bProgmem = a.bProgmem;
                arrayFormat.nPerLine = c.nPerLine;
                sink = &array.emplace(text, arrayFormat);
            } else {
                sink = &hex.emplace(text);
            }
            CTextOutput previewOut;
            std::optional<CPreviewWavSink> preview;
            std::optional<CTeeSink> both;
            if (!job.strPreview.empty()) {
                opened = previewOut.OpenFile(job.strPreview, c.bHq ? nullptr : wf.m_hmmio.get());
                if (!opened)
                    sink->Abort();
                else
                    sink = &both.emplace(*sink, preview.emplace(previewOut, rate, c.bHq ? c.hq.eFormat : ESampleFormat::U8));
            }
            if (opened) {
                CCountingSink counted(*sink);
                const EExportResult r =
                    c.bHq ? ConvertHq(context.strInputPath, c.hq, counted) : SaveSamples(wf, target, counted);
                if (r == EExportResult::Written) {
                    result.nCode = kExitOk;
                    result.strWritten = Shown(job.strInput) + " -> " + (job.strOutput == "-" ? "standard output" : job.strOutput) +
                                        ": " + std::to_string(counted.Bytes()) + " records, " + std::to_string(rate) +
                                        " Hz, " + Seconds(counted.Samples(), rate) + " s";
                }
            }
        }
    }
    for (const auto& s : said)
        result.messages.push_back(Explain(s, context));
    return result;
}

// Whether two paths name one file: the same device and inode where both exist (so links and
// other spellings count), otherwise the same path once made absolute.
bool SameFile(const std::string& a, const std::string& b)
{
    if (a == "-" || b == "-")
        return false;
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ec1, ec2;
    const fs::path pa = fs::weakly_canonical(a, ec1), pb = fs::weakly_canonical(b, ec2);
    return !ec1 && !ec2 && pa == pb;
}

// A usage problem when an output of a job would be written over an input or over another output.
std::string OverwriteProblem(const std::vector<CJob>& jobs, const std::vector<std::string>& inputs)
{
    for (const CJob& job : jobs) {
        for (const std::string& input : inputs) {
            if (SameFile(job.strOutput, input))
                return "the output " + job.strOutput + " is the input " + input + ": it would be lost; choose another name";
            if (!job.strPreview.empty() && SameFile(job.strPreview, input))
                return "--preview " + job.strPreview + " is the input " + input + ": it would be lost; choose another name";
        }
        if (!job.strPreview.empty() && (job.strPreview == "-" || SameFile(job.strPreview, job.strOutput)))
            return "--preview needs a file of its own, not the output";
    }
    return {};
}

void Report(const CJob& job, const CJobResult& r, std::ostream& err)
{
    for (const std::string& m : r.messages)
        err << "quavel-cli: " << Shown(job.strInput) << ": " << m << "\n";
    err << std::flush;
}

int ConvertBatch(const CArgs& a, const CChoices& c, const std::vector<std::string>& inputs, const std::string& dir,
                 std::istream& in, std::ostream& out, std::ostream& err)
{
    if (a.arrayName && inputs.size() > 1)
        return Usage(err, "--c-array NAME names one array; with several inputs the names are made from the file names");
    if (!a.strPreview.empty())
        return Usage(err, "--preview writes one file: it takes one input and one OUTPUT");
    if (std::count(inputs.begin(), inputs.end(), "-") > 0 && inputs.size() > 1)
        return Usage(err, "standard input ('-') is one input: it cannot be part of a batch");

    std::vector<CJob> jobs;
    std::map<std::string, std::string> taken;  // output -> the input that writes it
    std::vector<std::string> clashes(inputs.size());
    const std::string folder = dir.back() == '/' ? dir : dir + "/";
    const std::vector<std::string> names = CNamesFromFileNames(inputs);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string stem = inputs[i] == "-" ? "stdin" : fs::path(inputs[i]).stem().string();
        CJob job{inputs[i], folder + stem + (a.bCArray ? ".h" : ".txt"), {}, {}};
        if (a.bCArray)
            job.strArrayName = a.arrayName ? *a.arrayName : names[i];
        if (auto [it, fresh] = taken.emplace(job.strOutput, job.strInput); !fresh)
            clashes[i] = job.strOutput + " is already the output of " + it->second;
        jobs.push_back(std::move(job));
    }
    if (std::string problem = OverwriteProblem(jobs, inputs); !problem.empty())
        return Usage(err, problem);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        const fs::path parent = fs::path(dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir).parent_path();
        if (!parent.empty() && !fs::is_directory(parent, ec))
            return Usage(err, "the output folder '" + dir + "' cannot be made: '" + parent.string() + "' does not exist");
        if (!fs::create_directory(dir, ec) && !fs::is_directory(dir)) {
            err << "quavel-cli: " << dir << ": cannot make the output folder (" << ec.message() << ")\n";
            return kExitFailed;
        }
    }

    std::size_t workers = c.nJobs ? c.nJobs : std::max(1u, std::thread::hardware_concurrency());
    workers = std::clamp<std::size_t>(workers, 1, jobs.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failed{0};
    std::mutex report;
    auto work = [&] {
        for (std::size_t i; (i = next++) < jobs.size();) {
            const CJob& job = jobs[i];
            CJobResult r;
            if (!clashes[i].empty()) {
                r.messages.push_back(clashes[i]);
            } else {
                std::ostringstream unused;
                r = ConvertOne(a, c, job, in, unused);
                if (!r.strUsage.empty())
                    r.messages.push_back(r.strUsage);
            }
            std::lock_guard lock(report);
            if (r.nCode == kExitOk) {
                out << job.strInput << " -> " << job.strOutput << "\n" << std::flush;
            } else {
                ++failed;
                Report(job, r, err);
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
    return !path.empty() && path != "-" && (path.back() == '/' || fs::is_directory(path, ec));
}

int Convert(const CArgs& a, const CChoices& c, std::istream& in, std::ostream& out, std::ostream& err)
{
    if (a.arrayName)
        if (std::string problem = CNameProblem(*a.arrayName); !problem.empty())
            return Usage(err, "--c-array: " + problem);
    if (!a.bCArray && (a.bProgmem || !a.strPerLine.empty()))
        return Usage(err, "--progmem and --per-line go with --c-array");

    const auto& ops = a.operands;
    if (!a.strOutputDir.empty()) {
        if (ops.empty())
            return Usage(err, "convert -o DIR takes one or more INPUT files");
        return ConvertBatch(a, c, ops, a.strOutputDir, in, out, err);
    }
    if (ops.size() >= 2 && NamesAFolder(ops.back()))
        return ConvertBatch(a, c, {ops.begin(), ops.end() - 1}, ops.back(), in, out, err);
    if (ops.size() != 2)
        return Usage(err, ops.size() < 2 ? "convert takes INPUT and OUTPUT"
                                         : "several inputs need a folder to write to: -o DIR");
    CJob job{ops[0], ops[1], {}, a.strPreview};
    if (a.bCArray) {
        // Standard input has no name to make one from: the output's name serves.
        const std::string& named = job.strInput == "-" ? (job.strOutput == "-" ? std::string("sound") : job.strOutput) : job.strInput;
        job.strArrayName = a.arrayName ? *a.arrayName : CNameFromFileName(named);
    }
    if (std::string problem = OverwriteProblem({job}, {job.strInput}); !problem.empty())
        return Usage(err, problem);
    if (job.strInput == "-" && job.strPreview == "-")
        return Usage(err, "--preview needs a file of its own");
    CJobResult r = ConvertOne(a, c, job, in, out);
    if (r.nCode == kExitUsage)
        return Usage(err, r.strUsage);
    Report(job, r, err);
    if (r.nCode == kExitOk && a.bVerbose)
        err << r.strWritten << "\n";
    return r.nCode;
}

// ---- bank ----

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
    options.hq = c.hq;
    options.bProgmem = a.bProgmem;
    options.nPerLine = c.nPerLine;
    options.strBank = !a.strBankName.empty() ? a.strBankName : header == "-" ? "bank" : CNameFromFileName(header);
    std::vector<CBankSound> sounds;
    const std::vector<std::string> names = CNamesFromFileNames(inputs);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        sounds.push_back({inputs[i], names[i]});
    if (std::string problem = BankNameProblem(options, sounds); !problem.empty())
        return Usage(err, problem);

    std::vector<std::string> said;
    CBankResult bank;
    {
        CMessageScope scope([&said](const CMessage& m) { said.push_back(m.strText); });
        bank = MakeBank(sounds, options);
    }
    if (bank.eResult != EExportResult::Written) {
        CExplainContext context;
        context.strInput = context.strInputPath = inputs[bank.nFailed];
        context.bHq = true;
        for (const auto& s : said)
            err << "quavel-cli: " << inputs[bank.nFailed] << ": " << Explain(s, context) << "\n";
        return kExitFailed;
    }
    std::uint64_t samples = 0;
    for (std::uint64_t n : bank.samples)
        samples += n;
    const std::int32_t rate = c.hq.nTargetRate;
    if (auto over = OverBudget(c, header, rate, c.hq.eFormat, samples, bank.nBytes)) {
        err << "quavel-cli: " << *over << "\n";
        return kExitFailed;
    }
    CTextOutput text;
    {
        CMessageScope scope([&said](const CMessage& m) { said.push_back(m.strText); });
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
            << " bytes of " << SampleFormatName(c.hq.eFormat) << ", " << rate << " Hz, " << Seconds(samples, rate) << " s\n";
    return kExitOk;
}

// ---- info ----

int Info(const CArgs& a, const CChoices& c, std::istream& in, std::ostream& out, std::ostream& err)
{
    if (a.operands.size() != 1)
        return Usage(err, a.operands.empty() ? "info takes one INPUT" : "info takes one INPUT, not " + std::to_string(a.operands.size()));
    const std::string& input = a.operands[0];
    CExplainContext context;
    context.strInput = input;
    context.bHq = c.bHq;
    CSpooledInput spool;
    std::string problem;
    context.strInputPath = spool.Take(input, in, problem);
    if (context.strInputPath.empty()) {
        err << "quavel-cli: " << Shown(input) << ": " << problem << "\n";
        return kExitFailed;
    }

    std::vector<std::string> said;
    CWaveFile wf;
    {
        CMessageScope scope([&said](const CMessage& m) { said.push_back(m.strText); });
        context.nOpenResult = wf.Open(context.strInputPath);
    }
    context.pWave = &wf;
    CSoundInfo sound;
    std::string soundError;
    const bool probed = ProbeSound(context.strInputPath, sound, soundError);
    const bool exactReads = context.nOpenResult == 0;
    if (!exactReads && !probed) {
        for (const auto& s : said)
            err << "quavel-cli: " << Shown(input) << ": " << Explain(s, context) << "; libsndfile cannot read it either: "
                << soundError << "\n";
        return kExitFailed;
    }

    TargetFormat target;
    if (exactReads && !c.bHq) {
        if (std::string range = ExactTarget(wf, c, target); !range.empty())
            return Usage(err, range);
    } else {
        target.m_nTargetRate = static_cast<std::int32_t>(c.bHq ? c.hq.nTargetRate : c.nRate.value_or(kDefaultTargetRate));
    }
    context.pTarget = &target;

    std::string exactReason = exactReads ? ExactConversionProblem(wf, target) : WaveFileProblem(context);
    std::optional<std::uint64_t> records;
    std::optional<std::uint64_t> hqSamples;  // what the filtered conversion writes, where it reads the file
    if (c.bHq) {
        std::uint64_t samples = 0;
        std::string error;
        if (!HqSampleCount(context.strInputPath, c.hq, samples, error)) {
            err << "quavel-cli: " << Shown(input) << ": cannot be read: " << error << "\n";
            return kExitFailed;
        }
        records = BytesForSamples(c.hq.eFormat, samples);
        hqSamples = samples;
    } else {
        if (exactReason.empty())
            records = ExactRecordCount(wf, target);
        CHqOptions hq = c.hq;
        hq.nTargetRate = target.m_nTargetRate;
        std::string error;
        if (std::uint64_t samples = 0; probed && HqSampleCount(context.strInputPath, hq, samples, error))
            hqSamples = samples;
    }
    const ESampleFormat kSizeFormats[] = {ESampleFormat::U8, ESampleFormat::Ulaw, ESampleFormat::Ima4};

    const std::string format = probed ? sound.strFormat : "WAV (libsndfile: " + soundError + ")";
    const std::uint64_t frames = probed ? sound.nFrames
                                        : (wf.m_wfx.nBlockAlign > 0 ? wf.m_dwSize / wf.m_wfx.nBlockAlign : 0);
    const std::string exactLine = exactReason.empty() ? "yes" : "no: " + exactReason + "; --hq converts it";

    if (a.bJson) {
        nlohmann::ordered_json j;
        j["path"] = input;
        if (exactReads) {
            const CReadout r = MakeReadout(wf, target);
            // The read-out's texts as numbers: whole where they are whole, null where not a number.
            const auto number = [](const std::string& s) -> nlohmann::json {
                std::int64_t whole = 0;
                double v = 0;
                if (ParseInteger(s, whole))
                    return whole;
                return ParseReal(s, v) ? nlohmann::json(v) : nlohmann::json(nullptr);
            };
            j["sample_rate"] = wf.m_nSamplesPerSec;
            j["channels"] = wf.m_nChannels;
            j["bits_per_sample"] = wf.m_nBitsPerSample;
            j["data_size"] = wf.m_dwSize;
            j["length_sec"] = number(r.strLength);
            j["target_rate"] = target.m_nTargetRate;
            j["output_size"] = number(r.strOutputSize);
            j["sample_period_us"] = number(r.strPeriod);
        } else {
            j["sample_rate"] = sound.nSampleRate;
            j["channels"] = sound.nChannels;
            // In hundredths of a second, as the text and the window show a length.
            j["length_sec"] = std::stod(Seconds(sound.nFrames, sound.nSampleRate));
            j["target_rate"] = target.m_nTargetRate;
        }
        j["format"] = format;
        j["frames"] = frames;
        j["exact_conversion"] = exactReason.empty();
        j["exact_reason"] = exactReason.empty() ? nlohmann::json(nullptr) : nlohmann::json(exactReason);
        j["records"] = records ? nlohmann::json(*records) : nlohmann::json(nullptr);
        if (hqSamples) {
            nlohmann::ordered_json bytes;
            for (ESampleFormat f : kSizeFormats)
                bytes[SampleFormatName(f)] = BytesForSamples(f, *hqSamples);
            j["bytes"] = bytes;
        }
        out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return kExitOk;
    }
    if (exactReads) {
        const CReadout r = MakeReadout(wf, target);
        out << "Sample per sec: " << r.strSampleRate << " Hz\n"
            << "Channel: " << r.strChannels << "\n"
            << "Bit per sample: " << r.strBits << "\n"
            << "Size: " << r.strDataSize << " Bytes\n"
            << "Length: " << r.strLength << " Sec\n"
            << "Output size: " << r.strOutputSize << " Bytes\n"
            << "Sample duration: " << r.strPeriod << " MicroSec\n";
    } else {
        out << "Sample per sec: " << sound.nSampleRate << " Hz\n"
            << "Channel: " << sound.nChannels << "\n"
            << "Length: " << Seconds(sound.nFrames, sound.nSampleRate)
            << " Sec\n";
    }
    out << "Format: " << format << "\n"
        << "Frames: " << frames << "\n"
        << "Exact conversion: " << exactLine << "\n"
        << "Records: " << (records ? std::to_string(*records) : std::string("none")) << " ("
        << (c.bHq ? "--hq" : "exact") << ", " << target.m_nTargetRate << " Hz)\n";
    if (hqSamples)
        out << "Bytes u8/ulaw/ima4: " << BytesForSamples(kSizeFormats[0], *hqSamples) << " / "
            << BytesForSamples(kSizeFormats[1], *hqSamples) << " / " << BytesForSamples(kSizeFormats[2], *hqSamples)
            << " (--hq, " << target.m_nTargetRate << " Hz)\n";
    return kExitOk;
}

}  // namespace

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    CArgs a;
    std::vector<std::string> plain, afterDashes;
    Normalise(args, plain, a, afterDashes);
    auto app = MakeParser(a);
    try {
        std::vector<std::string> reversed(plain.rbegin(), plain.rend());
        app->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        const auto chosen = app->get_subcommands();
        out << (chosen.empty() ? app->help("", CLI::AppFormatMode::All) : chosen.front()->help());
        return kExitOk;
    } catch (const CLI::CallForVersion&) {
        out << "quavel-cli " QUAVEL_VERSION "\n";
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        std::string problem = ParseProblem(e);
        if (app->get_subcommands().empty() && !plain.empty() && plain.front()[0] != '-' &&
            dynamic_cast<const CLI::ExtrasError*>(&e))
            problem = "unknown command '" + plain.front() + "' (info, convert or bank)";
        return Usage(err, problem);
    }
    const auto chosen = app->get_subcommands();
    if (chosen.empty())
        return Usage(err, "no command given: info, convert or bank");
    a.strCommand = chosen.front()->get_name();
    a.operands.insert(a.operands.end(), afterDashes.begin(), afterDashes.end());
    if (a.strCommand != "convert" && (a.bCArray))
        return Usage(err, "--c-array goes with convert");
    if (a.strCommand == "bank")
        a.bHq = true;  // a bank is made by the filtered conversion

    CChoices c;
    if (std::string problem = CheckChoices(a, c); !problem.empty())
        return Usage(err, problem);
    if (a.strCommand == "info")
        return Info(a, c, in, out, err);
    if (a.strCommand == "bank")
        return Bank(a, c, out, err);
    return Convert(a, c, in, out, err);
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return run(args, std::cin, out, err);
}

}  // namespace quavel::cli
