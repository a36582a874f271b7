// Times two commands side by side: after a warm-up of each, the rounds run A, B, A, B ... so
// that a machine whose speed drifts (other jobs, a busy disk) slows both alike. Each command
// runs through /bin/sh; its wall time is taken around fork and wait, its peak memory from the
// child's resource usage. A cleanup command (removing the outputs) runs untimed after each run,
// so no run pays for deleting what the one before wrote, and a priming command runs untimed
// before each run, so that every run starts from the same state of the machine (see bench/run).
//
//   quavel-bench-pairs [--rounds N] [--clean CMD] [--prime CMD] --a CMD [--b CMD]
//
// Prints one line: rounds, A's median time (seconds), largest peak memory (KiB) and median CPU
// time (user and system, seconds), with --b the same for B, then the median of the rounds'
// ratios of time B / A.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct CRun {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system
    long maxRssKiB = 0;
};

bool Run(const std::string& command, CRun& run)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return false;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRssKiB = usage.ru_maxrss;
    auto secondsOf = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    run.cpuSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "quavel-bench-pairs: failed (status %d): %s\n", status, command.c_str());
        return false;
    }
    return true;
}

struct CSteps {
    std::string prime, clean;
};

bool RunOnce(const std::string& command, const CSteps& steps, CRun& run)
{
    CRun ignored;
    if (!steps.prime.empty() && !Run(steps.prime, ignored))
        return false;
    if (!Run(command, run))
        return false;
    return steps.clean.empty() || Run(steps.clean, ignored);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    std::string a, b;
    CSteps steps;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (opt == "--a")
            a = argv[i + 1];
        else if (opt == "--b")
            b = argv[i + 1];
        else if (opt == "--clean")
            steps.clean = argv[i + 1];
        else if (opt == "--prime")
            steps.prime = argv[i + 1];
        else
            a.clear();
    }
    if (a.empty() || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s [--rounds N] [--clean CMD] [--prime CMD] --a CMD [--b CMD]\n", argv[0]);
        return 2;
    }

    CRun run;
    if (!RunOnce(a, steps, run) || (!b.empty() && !RunOnce(b, steps, run)))
        return 1;
    std::vector<double> timeA, timeB, cpuA, cpuB, ratio;
    long rssA = 0, rssB = 0;
    for (int r = 0; r < rounds; ++r) {
        if (!RunOnce(a, steps, run))
            return 1;
        timeA.push_back(run.seconds);
        cpuA.push_back(run.cpuSeconds);
        rssA = std::max(rssA, run.maxRssKiB);
        if (b.empty())
            continue;
        const double first = run.seconds;
        if (!RunOnce(b, steps, run))
            return 1;
        timeB.push_back(run.seconds);
        cpuB.push_back(run.cpuSeconds);
        rssB = std::max(rssB, run.maxRssKiB);
        ratio.push_back(run.seconds / first);
    }
    std::printf("%d %.4f %ld %.4f", rounds, Median(timeA), rssA, Median(cpuA));
    if (!b.empty())
        std::printf(" %.4f %ld %.4f %.3f", Median(timeB), rssB, Median(cpuB), Median(ratio));
    std::printf("\n");
    return 0;
}
