#include "cli/Commands.h"

#include "base/TempFiles.h"
#include "cli/Explain.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <istream>
#include <unistd.h>

namespace quavel::cli {

CSpooledInput::~CSpooledInput()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_strPath.empty())
        ::unlink(m_strPath.c_str());
    ReleaseTempFile(m_nSlot);
}

// The copy has no name where the conversions can read it through /proc: nothing is left of it
// however the program ends. Elsewhere it is named, and removed on a signal.
std::string CSpooledInput::Take(const std::string& path, std::istream& in, std::string& problem)
{
    if (path != "-")
        return path;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    std::string pattern = folder + "/quavel-stdin-XXXXXX";
    const bool viaProc = ::access("/proc/self/fd", X_OK) == 0;
    int fd = viaProc ? ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
    if (fd < 0 && (fd = ::mkostemp(pattern.data(), O_CLOEXEC)) >= 0) {
        if (viaProc) {
            ::unlink(pattern.c_str());
        } else {
            m_strPath = pattern;
            m_nSlot = RegisterTempFile(pattern.c_str());
        }
    }
    if (fd < 0) {
        problem = "cannot keep standard input in a temporary file (" + pattern + ")";
        return {};
    }
    m_fd = fd;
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
    if (!ok) {
        problem = "cannot keep standard input in a temporary file (is the disk full?)";
        return {};
    }
    return viaProc ? "/proc/self/fd/" + std::to_string(fd) : m_strPath;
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
