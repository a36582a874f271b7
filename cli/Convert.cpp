/*
 * Carries out the convert command, either for one INPUT and OUTPUT or for a batch written into a
 * folder. Convert checks the options and picks the form; a single job goes straight to ConvertOne.
 * ConvertBatch names each output from its input, refuses overwrites and sound outputs up front,
 * makes the folder and shares the jobs among worker threads. ConvertOne spools the input, opens
 * the conversion, runs it and turns the core's messages into explained lines. One mutex per
 * command serialises the lines written to err and, in a batch, the listing on out.
 */
#include "cli/Commands.h"

#include "cli/Explain.h"
#include "convert/Readout.h"
#include "convert/SinkChain.h"
#include "output/CName.h"
#include "output/HeaderNames.h"
#include "output/OutputFile.h"
#include "os/Path.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

namespace quavel::cli {
namespace {

namespace fs = std::filesystem;

#if defined(__cpp_lib_jthread)
using CWorker = std::jthread;
#else
// libc++ 14 (the WebAssembly build's) has no std::jthread: a thread joined when it goes.
class CWorker {
public:
    template <typename F>
    explicit CWorker(F&& work) : m_thread(std::forward<F>(work)) {}
    CWorker(CWorker&&) noexcept = default;
    CWorker& operator=(CWorker&&) = delete;
    // Joining on destruction is what lets the pool be cleared to wait for every worker, as
    // std::jthread does.
    ~CWorker()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};
#endif

// One conversion: input to output ('-': the stream out).
struct CJob {
    std::string strInput;
    std::string strOutput;
    std::string strArrayName;  // with --c-array
    std::string strPreview;    // empty: none
};

struct CJobResult {
    // Stays kExitFailed unless the conversion reports that it was written.
    int nCode = kExitFailed;
    std::vector<std::string> messages;    // explained, one line each
    std::string strWritten;               // for --verbose
};

// The outputs a job writes, as the sink chain makes them.
COutputSpec OutputSpec(const CArgs& a, const CChoices& c, const CJob& job)
{
    // Syncing is on unless --no-sync was given, and PROGMEM is on when either the flag or the
    // choices ask for it; the group is left for ConvertOne to set.
    COutputSpec spec;
    spec.strPath = job.strOutput;
    spec.bCArray = c.bCArray;
    spec.strArrayName = job.strArrayName;
    spec.strSourceName = Shown(job.strInput);
    spec.bSync = !a.bNoSync;
    spec.bProgmem = a.bProgmem || c.bProgmem;
    spec.nPerLine = c.nPerLine;
    spec.strPreview = job.strPreview;
    spec.nBudget = c.nBudget;
    spec.strBoard = c.strBoard;
    return spec;
}

// For --progress: a line each time the work passes a tenth ("voice.wav: 40 % converted"), or with
// --progress-json the same as a JSON object ({"progress":40,"file":"voice.wav"}) for a program
// that reads it; lines of conversions running at the same time are written whole, one at a time.
class CTenths {
public:
    CTenths(std::string input, const CArgs& a, std::ostream& err, std::mutex& lock)
        : m_strInput(std::move(input)), m_bJson(a.bProgressJson), m_bOn(a.bProgress || a.bProgressJson), m_err(err),
          m_lock(lock)
    {
    }
    // Empty when neither --progress nor --progress-json was given. Otherwise each call maps
    // done/total to whole tenths capped at 10: done 45 of total 100 gives 4.5, cut to 4. A total
    // of 0 shows nothing, and every call returns true.
    ExportProgress Callback()
    {
        if (!m_bOn)
            return {};
        return [this](std::uint64_t done, std::uint64_t total) {
            if (total > 0)
                Reach(static_cast<int>(std::min(10.0 * static_cast<double>(done) / static_cast<double>(total), 10.0)));
            return true;
        };
    }
    // The rest, once the conversion is written (an MP3's declared length is an estimate).
    void Finish()
    {
        if (m_bOn)
            Reach(10);
    }

private:
    // Prints each tenth not shown yet, in order, so a jump from 0 to 4 writes 10, 20, 30 and 40 %;
    // the lock is taken for each line, so a line goes out whole next to other conversions' lines.
    void Reach(int tenth)
    {
        for (; m_nShown < tenth; ++m_nShown) {
            const int percent = (m_nShown + 1) * 10;
            std::lock_guard hold(m_lock);
            if (m_bJson)
                m_err << nlohmann::ordered_json{{"progress", percent}, {"file", m_strInput}}.dump(
                             -1, ' ', false, nlohmann::json::error_handler_t::replace)
                      << "\n" << std::flush;
            else
                m_err << m_strInput << ": " << percent << " % converted\n" << std::flush;
        }
    }

    std::string m_strInput;
    bool m_bJson;
    bool m_bOn;
    std::ostream& m_err;
    std::mutex& m_lock;
    // Tenths already printed. It only grows, so Finish adds just the ones still missing.
    int m_nShown = 0;
};

// waiting says that a FIFO input waits for a writer, at once: the work has not begun.
CJobResult ConvertOne(const CArgs& a, const CChoices& c, const CJob& job, std::istream& in, std::ostream& out,
                      const std::function<void()>& waiting, const ExportProgress& progress = {},
                      COutputGroup* group = nullptr)
{
    CJobResult result;
    CExplainContext context;
    context.strInput = job.strInput;
    context.strOutput = job.strOutput;
    context.eMode = c.eMode;
    std::vector<CMessage> said;
    // What the messages are explained from after the work: alive until then.
    CSpooledInput spool;
    std::unique_ptr<IConversion> conversion;
    {
        // While this scope lives, the core's messages are only collected. They are explained after
        // it, once the context holds the input path and the open conversion.
        CMessageScope scope([&said](const CMessage& m) { said.push_back(m); });
        std::string problem;
        // An empty path means the input was refused, and its problem is the only message returned.
        context.strInputPath = spool.Take(job.strInput, in, problem, waiting);
        if (context.strInputPath.empty()) {
            result.messages.push_back(problem);
            return result;
        }
        conversion = OpenConversion(c.eMode, context.strInputPath, c.options);
        context.pConversion = conversion.get();
        if (conversion->Opened()) {
            // The target rate is set on a copy of the options, so c stays as given for the other
            // jobs of a batch.
            CConvertOptions options = c.options;
            if (std::string refused = TargetRate(*conversion, c, options.filtered.nTargetRate); !refused.empty()) {
                result.messages.push_back(refused);
                return result;
            }
            conversion->SetOptions(options);
            COutputSpec spec = OutputSpec(a, c, job);
            spec.pGroup = group;
            // out is where an OUTPUT of '-' is written.
            const CRunOutcome r = RunConversion(*conversion, spec, &out, progress);
            // Only Written counts as success; any other result leaves nCode failed, and the
            // collected messages say why. strWritten then reads like "voice.wav -> out.txt: N
            // records, R Hz, S s".
            if (r.eResult == EExportResult::Written) {
                result.nCode = kExitOk;
                result.strWritten = Shown(job.strInput) + " -> " + (job.strOutput == "-" ? "standard output" : job.strOutput) +
                                    ": " + std::to_string(r.nBytes) + " records, " + std::to_string(options.Rate()) +
                                    " Hz, " + SecondsText(r.nSamples, options.Rate()) + " s";
            }
        }
    }
    for (const auto& s : said)
        result.messages.push_back(Explain(s, context));
    return result;
}

// A usage problem when an output of a job would be written over an input or over another output.
// Each path is identified once: a batch of thousands compares keys, not files.
std::string OverwriteProblem(const std::vector<CJob>& jobs, const std::vector<std::string>& inputs)
{
    std::map<std::string, std::string> inputAt;  // FileIdentity -> the input
    for (const std::string& input : inputs)
        if (input != "-")
            inputAt.emplace(FileIdentity(input), input);
    // '-' never matches an input, because standard input is no file that could be lost.
    const auto inputNamed = [&inputAt](const std::string& path) -> const std::string* {
        const auto it = path == "-" ? inputAt.end() : inputAt.find(FileIdentity(path));
        return it == inputAt.end() ? nullptr : &it->second;
    };
    for (const CJob& job : jobs) {
        if (const std::string* input = inputNamed(job.strOutput))
            return "the output " + job.strOutput + " is the input " + *input + ": it would be lost; choose another name";
        if (job.strPreview.empty())
            continue;
        if (const std::string* input = inputNamed(job.strPreview))
            return "--preview " + job.strPreview + " is the input " + *input + ": it would be lost; choose another name";
        // A preview of '-' is refused as well, and so is a preview that is the output under
        // another spelling, such as "out.txt" against "./out.txt".
        if (job.strPreview == "-" || SameFile(job.strPreview, job.strOutput))
            return "--preview needs a file of its own, not the output";
    }
    return {};
}

// A usage problem when an output would replace a sound file: naming a sound as the OUTPUT is
// most often a batch given without its folder.
std::string SoundOutputProblem(const std::vector<CJob>& jobs, bool batch)
{
    // Any output other than '-' that holds a sound is refused. In a batch the hint to use -o DIR
    // is left out, since a folder was already given.
    for (const CJob& job : jobs)
        if (job.strOutput != "-" && HoldsSound(job.strOutput))
            return job.strOutput + " is a sound file; converting would replace it with text (" +
                   (batch ? "" : "did you mean -o DIR for several inputs? ") + "--force replaces it)";
    return {};
}

void Report(const CJob& job, const CJobResult& r, std::ostream& err)
{
    // One line per message, prefixed with the program and the input's shown name, then flushed.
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
    // '-' may only be the sole input, which is why later code can put the first output's name in
    // its place.
    if (std::count(inputs.begin(), inputs.end(), "-") > 0 && inputs.size() > 1)
        return Usage(err, "standard input ('-') is one input: it cannot be part of a batch");

    std::vector<CJob> jobs;
    std::map<std::string, std::string> taken;  // output (as FileIdentity has it) -> the input that writes it
    std::vector<std::string> clashes(inputs.size());
    // folder ends in a separator either way, so output names are appended to it directly.
    const std::string folder = os::IsSeparator(dir.back()) ? dir : os::JoinPath(dir, "");
    std::vector<std::string> outputs;
    // Each output is the folder, the input's stem, and .h with --c-array or .txt otherwise: dir
    // "out/" and input "clips/voice.wav" give "out/voice.txt"; standard input gives
    // "out/stdin.txt".
    for (const std::string& input : inputs)
        outputs.push_back(folder + (input == "-" ? std::string("stdin") : os::Utf8Of(os::PathOf(input).stem())) +
                          (c.bCArray ? ".h" : ".txt"));
    // Standard input has no name to make one from: its output's name serves, as for one file.
    std::vector<std::string> named = inputs;
    std::replace(named.begin(), named.end(), std::string("-"), outputs.front());
    const std::vector<std::string> names = CNamesFromFileNames(named);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        CJob job{inputs[i], outputs[i], {}, {}};
        if (c.bCArray)
            job.strArrayName = a.arrayName ? *a.arrayName : names[i];
        // Two inputs with one stem, such as "a/voice.wav" and "b/voice.wav", share an output: the
        // first claims it, and the second keeps a clash message and fails without being converted.
        if (auto [it, fresh] = taken.emplace(FileIdentity(job.strOutput), job.strInput); !fresh)
            clashes[i] = job.strOutput + " is already the output of " + it->second;
        jobs.push_back(std::move(job));
    }
    if (std::string problem = OverwriteProblem(jobs, inputs); !problem.empty())
        return Usage(err, problem);
    if (std::string problem = a.bForce ? std::string() : SoundOutputProblem(jobs, true); !problem.empty())
        return Usage(err, problem);
    std::error_code ec;
    // Only the last level of the folder is made. A missing parent is a usage error; a failure to
    // make it that leaves no folder is a run failure.
    if (!fs::is_directory(os::PathOf(dir), ec)) {
        const fs::path parent = os::PathOf(os::IsSeparator(dir.back()) ? dir.substr(0, dir.size() - 1) : dir).parent_path();
        if (!parent.empty() && !fs::is_directory(parent, ec))
            return Usage(err, "the output folder '" + dir + "' cannot be made: '" + os::Utf8Of(parent) + "' does not exist");
        if (!fs::create_directory(os::PathOf(dir), ec) && !fs::is_directory(os::PathOf(dir))) {
            err << "quavel-cli: " << dir << ": cannot make the output folder (" << ec.message() << ")\n";
            return kExitFailed;
        }
    }

    // A c.nJobs of 0 means one worker per hardware thread, at least one, and there are never more
    // workers than jobs. The calling thread is one of them, so the pool starts workers - 1
    // threads.
    std::size_t workers = c.nJobs ? c.nJobs : std::max(1u, std::thread::hardware_concurrency());
    workers = std::clamp<std::size_t>(workers, 1, jobs.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failed{0};
    std::mutex report;
    int listingErrno = 0;  // why the list on out failed, under report
    auto work = [&] {
        // Each thread takes the next unclaimed index until none is left, so every job runs once
        // whatever the number of threads.
        for (std::size_t i; (i = next++) < jobs.size();) {
            const CJob& job = jobs[i];
            CJobResult r;
            if (!clashes[i].empty()) {
                r.messages.push_back(clashes[i]);
            } else {
                // Batch outputs are files in the folder and never '-', so what a job would write
                // to its stream is discarded; out carries only the --verbose listing.
                std::ostringstream unused;
                CTenths tenths(Shown(job.strInput), a, err, report);
                r = ConvertOne(a, c, job, in, unused, SayWaiting(job.strInput, err, &report), tenths.Callback());
                if (r.nCode == kExitOk)
                    tenths.Finish();
            }
            // Held while reporting, so a job's listing line or messages come out together. A
            // failed job is counted and reported; a successful one is listed only with --verbose
            // and while out is still good.
            std::lock_guard lock(report);
            if (r.nCode == kExitOk) {
                if (a.bVerbose && out) {
                    out << job.strInput << " -> " << job.strOutput << "\n" << std::flush;
                    if (!out)
                        listingErrno = errno;  // this thread's write: later work moves errno on
                }
            } else {
                ++failed;
                Report(job, r, err);
            }
        }
    };
    std::vector<CWorker> pool;
    for (std::size_t w = 1; w < workers; ++w)
        pool.emplace_back(work);
    work();
    // Joins every worker before failed and listingErrno are read.
    pool.clear();
    // errno is set to that of the failed listing write, so ListingDelivered gives its reason.
    errno = listingErrno;
    const bool listed = ListingDelivered(out, err);
    // The listing is flushed even when files failed; the failure count then decides the exit, e.g.
    // "quavel-cli: 2 of 10 files failed".
    if (failed > 0) {
        err << "quavel-cli: " << failed << " of " << jobs.size() << " files failed\n";
        return kExitFailed;
    }
    return listed ? kExitOk : kExitFailed;
}

bool NamesAFolder(const std::string& path)
{
    std::error_code ec;
    // A folder is a path that ends in a separator, even one that does not exist yet, or an
    // existing directory; empty and '-' never are.
    return !path.empty() && path != "-" && (os::IsSeparator(path.back()) || fs::is_directory(os::PathOf(path), ec));
}

}  // namespace

int Convert(const CArgs& a, const CChoices& c, std::istream& in, std::ostream& out, std::ostream& err, COutputGroup* group)
{
    if (a.arrayName)
        if (std::string problem = CNameProblem(*a.arrayName); !problem.empty())
            return Usage(err, "--c-array: " + problem);
    // These options only shape C arrays, so without --c-array they are usage errors.
    if (!c.bCArray && (a.bProgmem || !a.strPerLine.empty()))
        return Usage(err, "--progmem and --per-line go with --c-array");
    if (!c.bCArray && !a.strLoop.empty())
        return Usage(err, "--loop marks the loop in a C header: add --c-array");

    const auto& ops = a.operands;
    if (!a.strOutputDir.empty()) {
        // With -o DIR every operand is an input.
        if (ops.empty())
            return Usage(err, "convert -o DIR takes one or more INPUT files");
        return ConvertBatch(a, c, ops, a.strOutputDir, in, out, err);
    }
    // Without -o, two or more operands whose last names a folder are a batch too: "a.wav b.wav
    // out/" writes out/a.txt and out/b.txt.
    if (ops.size() >= 2 && NamesAFolder(ops.back()))
        return ConvertBatch(a, c, {ops.begin(), ops.end() - 1}, ops.back(), in, out, err);
    if (ops.size() != 2)
        return Usage(err, ops.size() < 2 ? "convert takes INPUT and OUTPUT"
                                         : "several inputs need a folder to write to: -o DIR");
    CJob job{ops[0], ops[1], {}, a.strPreview};
    if (c.bCArray)
        job.strArrayName = a.arrayName ? *a.arrayName : HeaderName(job.strInput, job.strOutput);
    if (std::string problem = OverwriteProblem({job}, {job.strInput}); !problem.empty())
        return Usage(err, problem);
    if (std::string problem = a.bForce ? std::string() : SoundOutputProblem({job}, false); !problem.empty())
        return Usage(err, problem);
    if (job.strInput == "-" && job.strPreview == "-")
        return Usage(err, "--preview needs a file of its own");
    // A single job runs on this thread alone but uses the same locked progress and waiting lines
    // as a batch.
    std::mutex report;
    CTenths tenths(Shown(job.strInput), a, err, report);
    CJobResult r = ConvertOne(a, c, job, in, out, SayWaiting(job.strInput, err, &report), tenths.Callback(), group);
    if (r.nCode == kExitOk)
        tenths.Finish();
    // Reported on success too, so the messages of a written file are still shown; the --verbose
    // summary goes to err here, not to out.
    Report(job, r, err);
    if (r.nCode == kExitOk && a.bVerbose)
        err << r.strWritten << "\n";
    return r.nCode;
}

}  // namespace quavel::cli
