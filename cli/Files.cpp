#include "cli/Commands.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <istream>
#include <unistd.h>

namespace quavel::cli {

CSpooledInput::~CSpooledInput()
{
    if (!m_strPath.empty())
        ::unlink(m_strPath.c_str());
}

std::string CSpooledInput::Take(const std::string& path, std::istream& in, std::string& problem)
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
    const std::filesystem::path pa = std::filesystem::weakly_canonical(a, ec1), pb = std::filesystem::weakly_canonical(b, ec2);
    return !ec1 && !ec2 && pa == pb;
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
        return "--rate " + std::to_string(asked) + " is outside what this file allows: 1 to " + std::to_string(range.nMax) +
               " Hz, or 8000 (--hq converts to any rate)";
    rate = static_cast<std::int32_t>(asked);
    return {};
}

}  // namespace quavel::cli
