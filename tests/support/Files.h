// Files the tests make and read back: a scratch folder of their own, a file's bytes whole, raw
// samples.
#pragma once

#include "os/File.h"
#include "os/Path.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace quavel::test {

using Bytes = std::vector<std::uint8_t>;

// Paths are UTF-8 text here as in the core: on Windows a std::string given to the library's file
// calls would be read in the ANSI code page.
inline void WriteBytes(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream(os::PathOf(path), std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(os::PathOf(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file of raw 16-bit little-endian samples (the machine's order: the tests run on x86 and ARM).
inline std::vector<std::int16_t> ReadRawS16(const std::string& path)
{
    std::ifstream in(os::PathOf(path), std::ios::binary);
    std::vector<std::int16_t> s;
    for (char b[2]; in.read(b, 2);)
        s.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[0]) |
                                                                         (static_cast<std::uint8_t>(b[1]) << 8))));
    return s;
}

// Makes a file's modification time an hour old, so that a write in the same tick of the clock
// still shows; false when it could not.
inline bool MakeAnHourOld(const std::string& path)
{
    std::error_code ec;
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(os::PathOf(path), now - std::chrono::hours(1), ec);
    return !ec;
}

// Every entry of a folder, hidden temporary files included.
inline std::vector<std::string> EntriesOf(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(os::Utf8Of(e.path().filename()));
    return names;
}

// Windows 10 1809 and later let a rename replace a file another handle holds open (shared for
// deleting) when it asks for POSIX semantics (FileRenameInfoEx, on NTFS). Wine 8 has no
// FileRenameInfoEx (ERROR_INVALID_PARAMETER), and its plain rename refuses an open target: what
// a test does after such a move cannot be seen there.
constexpr const char* kWineKeepsOpenNames =
    "Wine has no FileRenameInfoEx and refuses to rename over a file that is open (EACCES), which "
    "Windows 10 1809 and later allow on NTFS";

// Moves from over to, which is open, as an editor saves over it. Under Wine, where that is
// refused, the test is skipped (the cases it ran before stand); the caller then returns once
// ::testing::Test::IsSkipped().
inline void MoveOverOpenFile(const std::string& from, const std::string& to)
{
    const int err = os::Rename(from, to);
    if (err == EACCES && UnderWine())
        GTEST_SKIP() << kWineKeepsOpenNames;
    ASSERT_EQ(err, 0) << std::strerror(err);
}

// A folder of its own for one test, removed afterwards.
class CScratchDir {
public:
    CScratchDir()
    {
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device random;
        const std::filesystem::path root = ScratchRoot();
        for (int nTry = 0; nTry < 100 && m_path.empty(); ++nTry) {
            std::string name = "quavel-test-";
            for (int i = 0; i < 6; ++i)
                name += kLetters[random() % (sizeof kLetters - 1)];
            std::error_code ec;
            if (std::filesystem::create_directory(root / name, ec))
                m_path = (root / name).generic_string();
        }
    }
    ~CScratchDir()
    {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    // With "/" between the parts on Windows too, where the path is handed to Linux programs.
    std::string Path(const std::string& name) const { return m_path.generic_string() + "/" + name; }
    std::string Write(const std::string& name, const Bytes& bytes) const
    {
        std::string p = Path(name);
        WriteBytes(p, bytes.data(), bytes.size());
        return p;
    }
    std::vector<std::string> Entries() const { return EntriesOf(m_path); }
    const std::filesystem::path& Root() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// An environment variable set while it lives, then as it was.
class CScopedEnv {
public:
    CScopedEnv(const char* name, const std::string& value) : m_pszName(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        SetEnv(name, value.c_str());
    }
    ~CScopedEnv() { SetEnv(m_pszName, m_old ? m_old->c_str() : nullptr); }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    const char* m_pszName;
    std::optional<std::string> m_old;
};

}  // namespace quavel::test
