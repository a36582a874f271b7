#include "cli/Commands.h"

#include "cli/Explain.h"
#include "os/File.h"
#include "os/Path.h"
#include "output/OutputFile.h"
#include "res/FaultText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <istream>
#include <ostream>

namespace quavel::cli {

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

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
    os::CFileStat st;
    const bool fifo = path != "-" && os::StatPath(path, st, true) && st.eKind == os::EKind::Fifo;
    if (path != "-" && !fifo) {
        // A file that cannot be stated is the conversions' to explain.
        if (os::StatPath(path, st, true) && (st.eKind == os::EKind::Socket || st.eKind == os::EKind::Device)) {
            problem = std::string("is ") + (st.eKind == os::EKind::Socket ? "a socket" : "a device") +
                      ", not a sound file; give a file, a FIFO or - for standard input";
            return {};
        }
        return path;
    }
    if (!m_spool.Open(fifo ? "quavel-fifo" : "quavel-stdin", problem))
        return {};
    int fd = -1;
    // A writer that has come and gone leaves its bytes readable, and its end as a hangup.
    if (fifo && (fd = os::OpenFifo(path, waiting)) < 0) {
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
        const std::int64_t n = os::Read(fd, block, size);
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
        os::Close(fd);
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
bool Identify(const std::string& path, os::CFileId& id, std::string& rest)
{
    fs::path p = os::PathOf(path).lexically_normal(), below;
    for (int steps = 0; steps < 4096; ++steps) {
        os::CFileStat st;
        if (os::StatPath(os::Utf8Of(p), st, true)) {
            id = st.id;
            rest = os::Utf8Of(below.lexically_normal());
            return true;
        }
        if (std::string link; os::StatPath(os::Utf8Of(p), st, false) && st.eKind == os::EKind::Link) {
            if (!os::ReadLink(os::Utf8Of(p), link))
                return false;
            const fs::path to = os::PathOf(link);
            p = (to.is_absolute() ? to : p.parent_path() / to).lexically_normal();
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
    os::CFileId id;
    std::string rest;
    if (path == "-" || !Identify(path, id, rest))
        return path;
    return std::to_string(id.nVolume) + ":" + std::to_string(id.nIndex) + "/" + rest;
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
