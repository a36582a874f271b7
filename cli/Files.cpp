#include "cli/Commands.h"

#include "cli/Explain.h"
#include "output/OutputFile.h"
#include "res/FaultText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <istream>
#include <ostream>
#include <poll.h>
#include <unistd.h>

namespace quavel::cli {

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A FIFO opened without waiting: the wait for a writer is then the poll's, and told first when it
// lasts. A writer that has come and gone leaves its bytes readable, and its end as a hangup.
int OpenFifo(const std::string& path, const std::function<void()>& waiting)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct pollfd p {fd, POLLIN, 0};
    // A writer started with the command (convert <(sox ...)) is given a moment before the line.
    int ready = 0;
    for (int timeout : {100, -1}) {
        while ((ready = ::poll(&p, 1, timeout)) < 0 && errno == EINTR) {
        }
        if (ready != 0)
            break;
        if (waiting)
            waiting();
    }
    if (ready < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string BytesText(std::uint64_t n)
{
    return n % kMiB == 0 ? std::to_string(n / kMiB) + " MiB" : std::to_string(n) + " bytes";
}

}  // namespace

std::uint64_t StreamBound()
{
    if (const char* test = std::getenv("QUAVEL_TEST_SPOOL_BOUND"); test && *test)
        return std::strtoull(test, nullptr, 10);
    return (std::uint64_t{1} << 32) + kMiB;
}

std::function<void()> SayWaiting(const std::string& input, std::ostream& err, std::mutex* lock)
{
    return [&input, &err, lock] {
        std::unique_lock hold = lock ? std::unique_lock(*lock) : std::unique_lock<std::mutex>();
        err << "quavel-cli: " << input << ": waiting for a program to write to this FIFO (Ctrl-C stops)\n" << std::flush;
    };
}

std::string CSpooledInput::Take(const std::string& path, std::istream& in, std::string& problem,
                                const std::function<void()>& waiting)
{
    struct stat st {};
    const bool fifo = path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    if (path != "-" && !fifo) {
        // A file that cannot be stated is the conversions' to explain.
        if (::stat(path.c_str(), &st) == 0 && (S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
            problem = std::string("is ") + (S_ISSOCK(st.st_mode) ? "a socket" : "a device") +
                      ", not a sound file; give a file, a FIFO or - for standard input";
            return {};
        }
        return path;
    }
    if (!m_spool.Open(fifo ? "quavel-fifo" : "quavel-stdin", problem))
        return {};
    int fd = -1;
    if (fifo && (fd = OpenFifo(path, waiting)) < 0) {
        problem = std::string("cannot be read (") + std::strerror(errno) + ")";
        return {};
    }
    // Either stream, a block at a time; false on a read error.
    const auto next = [&](char* block, std::size_t size, std::size_t& got) {
        if (!fifo) {
            in.read(block, static_cast<std::streamsize>(size));
            got = static_cast<std::size_t>(in.gcount());
            return !in.bad();
        }
        ssize_t n;
        while ((n = ::read(fd, block, size)) < 0 && errno == EINTR) {
        }
        got = n > 0 ? static_cast<std::size_t>(n) : 0;
        return n >= 0;
    };
    char block[1 << 16];
    unsigned char head[32];  // as much as StartsAsSound looks at
    std::size_t held = 0;
    bool ok = true, more = true;
    while (ok && more) {
        std::size_t got = 0;
        // The head is asked for alone: a stream that stays open is judged as soon as it is there.
        ok = next(block, held < sizeof head ? sizeof head - held : sizeof block, got);
        more = ok && got > 0;
        // Enough for the kinds StartsAsSound knows: judged once, before the rest is waited for.
        if (held < sizeof head) {
            const std::size_t take = std::min(got, sizeof head - held);
            std::memcpy(head + held, block, take);
            held += take;
            if ((held == sizeof head || !more) && held >= 12 && !StartsAsSound(head, held)) {
                CFault fault;
                fault.source.eProblem = ESourceProblem::UnknownFormat;
                fault.source.strHead.assign(reinterpret_cast<const char*>(head), held);
                problem = "cannot be read: " + SoundOpenReason(fault);
                break;
            }
        }
        ok = ok && m_spool.Write(block, got, problem);
    }
    if (fd >= 0)
        ::close(fd);
    if (m_spool.Full())
        problem = "holds more than the " + BytesText(StreamBound()) + " kept of a stream; save it to a file and convert that";
    else if (ok && problem.empty())
        return m_spool.Path();
    else if (problem.empty())
        problem = std::string("cannot be read (") + std::strerror(errno) + ")";
    return {};
}

namespace {

namespace fs = std::filesystem;

// Where a path leads, also when it does not exist yet: the device and inode of the deepest part
// of it that exists, and the rest of the path below that. Links are followed, dangling ones too.
bool Identify(const std::string& path, dev_t& dev, ino_t& ino, std::string& rest)
{
    fs::path p = fs::path(path).lexically_normal(), below;
    for (int steps = 0; steps < 4096; ++steps) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) {
            dev = st.st_dev;
            ino = st.st_ino;
            rest = below.lexically_normal().string();
            return true;
        }
        if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            std::string link(4096, '\0');
            const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
                return false;
            link.resize(static_cast<std::size_t>(n));
            p = (fs::path(link).is_absolute() ? fs::path(link) : p.parent_path() / link).lexically_normal();
            continue;
        }
        below = below.empty() ? p.filename() : p.filename() / below;
        p = p.parent_path();
        if (p.empty())
            p = ".";
    }
    return false;
}

}  // namespace

std::string FileIdentity(const std::string& path)
{
    dev_t dev = 0;
    ino_t ino = 0;
    std::string rest;
    if (path == "-" || !Identify(path, dev, ino, rest))
        return path;
    return std::to_string(dev) + ":" + std::to_string(ino) + "/" + rest;
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (a == "-" || b == "-")
        return false;
    return FileIdentity(a) == FileIdentity(b);
}

std::string Shown(const std::string& path)
{
    return path == "-" ? "standard input" : path;
}

std::string TargetRate(const IConversion& conversion, const CChoices& c, std::int32_t& rate)
{
    const CRateRange range = conversion.Rates();
    const std::int64_t asked = c.nRate.value_or(kDefaultTargetRate);
    if (!range.Allows(asked))
        return "--rate " + std::to_string(asked) + " is outside what this file allows: " +
               RatesText(range, conversion.Refusal()) +
               (range.eBasis != ERateBasis::Resampled && asked >= kFilteredMinRate && asked <= kFilteredMaxRate
                    ? "; without --exact the filtered conversion converts it at that rate"
                    : "");
    rate = static_cast<std::int32_t>(asked);
    return {};
}

}  // namespace quavel::cli
