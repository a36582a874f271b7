// The os layer's promises, on whichever system the test is built for (Linux, or Windows under
// Wine): a replacement is all or nothing, identity tells files apart, a target's kind, names in
// UTF-8, bytes as they are, offsets past 4 GiB.
#include "os/File.h"
#include "os/Memory.h"
#include "os/Path.h"
#include "os/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

// A folder of its own in the system's temporary folder, removed with everything in it.
class COsScratch {
public:
    // Names the folder with a number from std::random_device, so two runs at the same time are
    // unlikely to share one; create_directories throws if the folder cannot be made, which fails
    // the test before any check runs.
    COsScratch()
    {
        std::random_device random;
        // The UTF-8 strings go through os::PathOf before std::filesystem joins them, and Utf8Of
        // turns the result back in Path and Entries.
        m_path = os::PathOf(os::TempFolder()) / os::PathOf("quavel-os-" + std::to_string(random()));
        fs::create_directories(m_path);
    }
    ~COsScratch()
    {
        // The error_code overload of remove_all keeps the destructor from throwing; a folder that
        // cannot be removed is left behind without failing the test.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // Only builds the name; nothing is created. JoinPath keeps the separator the folder is written
    // with, as Names.JoinedWithTheFoldersOwnSeparator checks.
    std::string Path(const std::string& name) const { return os::JoinPath(os::Utf8Of(m_path), name); }
    // Failures are EXPECTs rather than ASSERTs because gtest's ASSERT macros only work in
    // functions returning void; the path is returned even when the write failed, so the caller's
    // own checks report what follows.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = Path(name);
        const int fd = os::OpenOrCreate(path);
        EXPECT_GE(fd, 0) << path;
        EXPECT_EQ(os::Write(fd, bytes.data(), bytes.size()), static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(os::Close(fd), 0);
        return path;
    }
    // Sorted so that tests can compare against a fixed vector whatever order the system lists
    // entries in; only file names are kept, not full paths.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(m_path))
            names.push_back(os::Utf8Of(e.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path m_path;
};

// Reads at most 64 bytes from offset 0, which is enough for every file these tests read through
// it; a negative count from ReadAt gives an empty string. A failed open returns a text holding
// errno, so a test can expect "(cannot open: <ENOENT>)" for a missing file.
std::string Read(const std::string& path)
{
    const int fd = os::OpenRead(path, false);
    if (fd < 0)
        return "(cannot open: " + std::to_string(errno) + ")";
    std::string bytes(64, '\0');
    const std::int64_t n = os::ReadAt(fd, bytes.data(), bytes.size(), 0);
    os::Close(fd);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

// The whole replacement as COutputFile does it: the unnamed file named, and where the system
// cannot replace in that one step (Linux's link), named beside the target and renamed over it.
int Place(int fd, const std::string& target, const COsScratch& dir)
{
    // Any result other than EEXIST, including 0 for success, ends the placement here; EEXIST means
    // the target is there and this system cannot link over it.
    const int err = os::LinkUnnamed(fd, target);
    if (err != EEXIST)
        return err;
    // The unnamed file is first given a fixed name in the scratch folder, and os::Rename then
    // moves it over the target in one step.
    const std::string beside = dir.Path(".beside.tmp");
    if (const int linked = os::LinkUnnamed(fd, beside); linked != 0)
        return linked;
    return os::Rename(beside, target);
}

// szName becomes the test's name suffix, bOldThere says whether out.txt exists before the run, and
// bCommit whether Place is called before the descriptor is closed.
struct CReplaceCase {
    const char* szName;
    bool bOldThere;
    bool bCommit;
};

class Replace : public ::testing::TestWithParam<CReplaceCase> {};

TEST_P(Replace, TheTargetHoldsTheOldBytesUntilCommitAndNothingElseStays)
{
    const CReplaceCase& c = GetParam();
    COsScratch dir;
    // Without an old file the target is only a path; nothing is created.
    const std::string target = c.bOldThere ? dir.Write("out.txt", "old") : dir.Path("out.txt");
    ASSERT_TRUE(os::HasUnnamedTemp()) << "this system makes no temporary file it removes itself";
    // The temporary file is opened in the target's own folder, and the callback gives it a name in
    // the scratch folder.
    const int fd = os::OpenUnnamedTemp(os::FolderOf(target), [&dir] { return dir.Path(".out.txt.tmp"); });
    ASSERT_GE(fd, 0) << errno;
    // The five bytes include a newline and 0x1A, so text-mode translation would change either the
    // count or what Read gets back.
    ASSERT_EQ(os::Write(fd, "new\n\x1a", 5), 5);
    // Until commit the target must still read as before: the old bytes, or ENOENT when there was
    // none.
    EXPECT_EQ(Read(target), c.bOldThere ? "old" : "(cannot open: " + std::to_string(ENOENT) + ")");
    if (c.bCommit) {
        EXPECT_EQ(Place(fd, target, dir), 0);
    }
    // Closing comes after Place; in the abandoned cases the close alone must leave no trace of the
    // new bytes.
    EXPECT_EQ(os::Close(fd), 0);
    EXPECT_EQ(Read(target), c.bCommit ? "new\n\x1a" : c.bOldThere ? "old" : "(cannot open: " + std::to_string(ENOENT) + ")");
    // Only out.txt may remain: neither .beside.tmp nor the unnamed file may show up, and in the
    // AbandonedNew case the folder ends up empty.
    EXPECT_EQ(dir.Entries(), (c.bCommit || c.bOldThere) ? std::vector<std::string>{"out.txt"} : std::vector<std::string>{});
}

// The name generator uses szName, so each case is reported as Each/Replace.<szName>.
INSTANTIATE_TEST_SUITE_P(Each, Replace,
                         ::testing::Values(CReplaceCase{"OverAnOldFile", true, true}, CReplaceCase{"ANewFile", false, true},
                                           CReplaceCase{"AbandonedOverAnOldFile", true, false},
                                           CReplaceCase{"AbandonedNew", false, false}),
                         [](const auto& test) { return std::string(test.param.szName); });

// Rename reports failure as an errno value such as ENOENT rather than as -1, and a failed rename
// leaves the existing target's bytes untouched.
TEST(Rename, ReplacesAnExistingFileAndSaysWhyItCannot)
{
    COsScratch dir;
    const std::string from = dir.Write("a.txt", "first"), to = dir.Write("b.txt", "second");
    ASSERT_EQ(os::Rename(from, to), 0);
    EXPECT_EQ(Read(to), "first");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(os::Rename(dir.Path("missing.txt"), to), ENOENT);
    EXPECT_EQ(Read(to), "first");
}

TEST(Identity, TellsTwoFilesApartAndOneFileByTwoNamesTogether)
{
    COsScratch dir;
    const std::string a = dir.Write("a.wav", "same"), b = dir.Write("b.wav", "same");
    std::error_code ec;
    // The second name is made with std::filesystem rather than the os layer, so identity is
    // checked against a link the os code did not make.
    fs::create_hard_link(os::PathOf(a), os::PathOf(dir.Path("a-too.wav")), ec);
    ASSERT_FALSE(ec) << ec.message();
    os::CFileStat sa, sb, sLink, sDotted, sOpen;
    ASSERT_TRUE(os::StatPath(a, sa, true));
    ASSERT_TRUE(os::StatPath(b, sb, true));
    ASSERT_TRUE(os::StatPath(dir.Path("a-too.wav"), sLink, true));
    // The same file spelled with a "." component must give the same identity, so identity does not
    // depend on how a path is written.
    ASSERT_TRUE(os::StatPath(os::JoinPath(os::JoinPath(os::FolderOf(a), "."), "a.wav"), sDotted, true));
    const int fd = os::OpenRead(a, false);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(os::StatOf(fd, sOpen));
    os::Close(fd);
    EXPECT_FALSE(sa.id == sb.id) << "two files, one identity: every output would be its input";
    EXPECT_EQ(sa.id, sLink.id);
    EXPECT_EQ(sa.id, sDotted.id);
    EXPECT_EQ(sa.id, sOpen.id);
    // Size from the open descriptor: the four bytes of "same".
    EXPECT_EQ(sOpen.nSize, 4u);
}

TEST(Target, KnowsAFileAFolderAMissingNameAndTheNullDevice)
{
    COsScratch dir;
    const std::string file = dir.Write("x.txt", "x");
    // On Windows, where the separator is a backslash, the null device is NUL; elsewhere it is
    // /dev/null.
    const std::string nullDevice = os::Separators()[0] == '\\' ? "NUL" : "/dev/null";
    struct {
        std::string strPath;
        bool bExists;
        bool bRegular;
        os::EKind eKind;
    } const cases[] = {
        {file, true, true, os::EKind::Regular},
        {os::FolderOf(file), true, false, os::EKind::Folder},
        {dir.Path("missing.txt"), false, false, os::EKind::Other},
        {nullDevice, true, false, os::EKind::Device},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strPath);
        os::CTarget target;
        // ResolveTarget succeeds even for a missing name, reporting it through bExists; the kind
        // is only checked for names that exist, so Other is never compared.
        ASSERT_TRUE(os::ResolveTarget(c.strPath, target));
        EXPECT_EQ(target.bExists, c.bExists);
        EXPECT_EQ(target.bRegular, c.bRegular);
        os::CFileStat st;
        EXPECT_EQ(os::StatPath(c.strPath, st, true), c.bExists);
        if (c.bExists) {
            EXPECT_EQ(st.eKind, c.eKind);
        }
    }
    // The null device must open for writing and take the full count.
    const int fd = os::OpenWrite(nullDevice);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(os::Write(fd, "gone", 4), 4);
    os::Close(fd);
}

TEST(Names, InUtf8RoundTripThroughTheSystem)
{
    COsScratch dir;
    // The name holds both two-byte and three-byte UTF-8 sequences.
    const std::string name = "Gr\xc3\xbc\xc3\x9f" "e-\xe9\x9f\xb3.wav";  // Grüße-音.wav
    const std::string path = dir.Write(name, "RIFF");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{name});
    EXPECT_EQ(Read(path), "RIFF");
    // A path that goes to fs::path and back must come out byte for byte the same.
    EXPECT_EQ(os::Utf8Of(os::PathOf(path)), path);
    EXPECT_EQ(os::Utf8Of(os::PathOf(path).filename()), name);
    EXPECT_TRUE(os::CanWrite(path));
    EXPECT_EQ(os::Remove(path), 0);
    EXPECT_TRUE(dir.Entries().empty());
}

// A name joined to a folder takes the separator the folder is written with, so that what the
// user typed ("/tmp/out", "C:\\out") is told back in one style; a folder's root stays itself.
TEST(Names, JoinedWithTheFoldersOwnSeparator)
{
    // A backslash counts as a separator only on Windows, so it serves to tell the systems apart.
    const bool bWindows = os::IsSeparator('\\');
    const struct {
        char system;  // 'a' every system, 'w' Windows alone
        const char* folder;
        const char* joined;  // with "x.txt"
        const char* folderOf;  // of joined
    } cases[] = {
        {'a', "/tmp/out", "/tmp/out/x.txt", "/tmp/out"},
        {'a', "/", "/x.txt", "/"},
        {'a', "out/", "out/x.txt", "out"},
        {'a', "out", "out/x.txt", "out"},
        {'w', "C:\\out", "C:\\out\\x.txt", "C:\\out"},
        {'w', "C:\\a/b", "C:\\a/b/x.txt", "C:\\a/b"},
        {'w', "C:/a\\b", "C:/a\\b\\x.txt", "C:/a\\b"},
        {'w', "C:\\", "C:\\x.txt", "C:\\"},
        {'w', "C:", "C:x.txt", "C:"},
    };
    // Windows-only cases are skipped elsewhere. With mixed separators the join takes the folder's
    // last one ("C:\\a/b" takes '/'), a trailing separator is not doubled, and a bare drive "C:"
    // joins with no separator at all.
    for (const auto& c : cases) {
        if (c.system == 'w' && !bWindows)
            continue;
        EXPECT_EQ(os::JoinPath(c.folder, "x.txt"), c.joined) << c.folder;
        EXPECT_EQ(os::FolderOf(c.joined), c.folderOf) << c.joined;
    }
}

TEST(Bytes, GoThroughAsTheyAreAndPast4GiB)
{
    COsScratch dir;
    const std::string path = dir.Path("bytes.bin");
    // CreateNew refuses a name that already exists, returning -1 with errno set to EEXIST.
    const int fd = os::CreateNew(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(os::CreateNew(path), -1);
    EXPECT_EQ(errno, EEXIST);
    // Text mode would write 0x0A as two bytes and end reading at 0x1A.
    const std::string bytes = "\x0a\x1a\x0d\x00\xff";
    ASSERT_EQ(os::Write(fd, bytes.data(), 5), 5);
    // far is 5 × 2^30 + 3 = 5,368,709,123, beyond 4 GiB (4,294,967,296), so a 32-bit offset
    // anywhere in SeekTo, Write, ReadAt or the size would wrap and fail the checks.
    const std::int64_t far = (std::int64_t{5} << 30) + 3;
    ASSERT_EQ(os::SeekTo(fd, far), far);
    ASSERT_EQ(os::Write(fd, "end", 3), 3);
    EXPECT_EQ(os::Position(fd), far + 3);
    os::Close(fd);

    const int in = os::OpenRead(path, false);
    ASSERT_GE(in, 0);
    std::string got(5, '\0'), tail(3, '\0');
    EXPECT_EQ(os::Read(in, got.data(), 5), 5);
    EXPECT_EQ(got, std::string(bytes.data(), 5));
    EXPECT_EQ(os::ReadAt(in, tail.data(), 3, static_cast<std::uint64_t>(far)), 3);
    EXPECT_EQ(tail, "end");
    os::CFileStat st;
    ASSERT_TRUE(os::StatOf(in, st));
    // The size counts up to the end of "end": far + 3 = 5,368,709,126.
    EXPECT_EQ(st.nSize, static_cast<std::uint64_t>(far + 3));
    os::Close(in);
}

TEST(Memory, AlignsEveryBlockAndFreesItWithOneCall)
{
    // Covers the largest fundamental alignment, 4096, and 2 MiB (1 << 21 = 2,097,152), each with a
    // block of twice that size.
    for (const std::size_t alignment : {alignof(std::max_align_t), std::size_t{4096}, std::size_t{1} << 21}) {
        void* p = os::AllocAligned(alignment, alignment * 2);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u) << alignment;
        // The hint's result is not checked; the block must still be freed with FreeAligned
        // afterwards.
        os::AdviseHugePages(p, alignment * 2);
        os::FreeAligned(p);
    }
}

}  // namespace
}  // namespace quavel::test
