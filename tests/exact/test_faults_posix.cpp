// Failures from outside that POSIX makes: a disk that fills up (a file-size limit, a small tmpfs),
// a folder that refuses new files to a user. Each ends in its message; no output is half
// written, no file the save would replace is lost, and no temporary file is left behind.
#include "support/Child.h"
#include "support/Saves.h"

#include "exact/Export.h"
#include "res/Strings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace quavel::test {
namespace {

using namespace std::string_literals;

// The messages a child saw, on its standard error, when they are not the expected one.
int ExpectOneMessage(const CMessageRecorder& messages, const std::string& text, EMessageIcon icon, int failure)
{
    if (messages.Messages().size() == 1 && messages.Messages()[0].strText == text &&
        messages.Messages()[0].eIcon == icon)
        return 0;
    std::fprintf(stderr, "messages:\n%s", messages.Texts().c_str());
    return failure;
}

// Loads input and saves it to path in a child, under a file-size limit of 100000 bytes and
// without root's rights when asked; 0 when the save ends in `expected` with `message` alone.
struct CChildSave {
    bool bFileSizeLimit = false;
    bool bAsUser = false;
};

int SaveInChild(const std::string& input, const std::string& path, CChildSave how, EExportResult expected,
                const std::string& message, EMessageIcon icon)
{
    return InChild([&] {
        struct rlimit limit {100000, 100000};
        if (how.bFileSizeLimit && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 101;
        if (how.bAsUser && !BecomeNobody())
            return 101;
        CWaveFile wf;
        if (wf.Open(input) != 0)
            return 102;
        CMessageRecorder messages;
        if (Save(wf, path) != expected)
            return 103;
        return ExpectOneMessage(messages, message, icon, 104);
    });
}

// A tmpfs of a few KiB mounted over a folder while the object lives; needs root.
class CSmallFilesystem {
public:
    CSmallFilesystem(const std::string& folder, const char* size) : m_strFolder(folder)
    {
        const std::string options = "size="s + size + ",mode=0777";
        m_bMounted = ::mount("quavel-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~CSmallFilesystem()
    {
        if (m_bMounted)
            ::umount2(m_strFolder.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_bMounted; }

private:
    std::string m_strFolder;
    bool m_bMounted = false;
};

enum class EDisk { FileSizeLimit, SmallFilesystem };

struct CDiskFullCase {
    const char* name;
    EKind kind;
    EDisk disk;
    bool bExisting;  // a file the save would replace is there
};

void PrintTo(const CDiskFullCase& c, std::ostream* os)
{
    *os << c.name;
}

class DiskFull : public ::testing::TestWithParam<CDiskFullCase> {};

TEST_P(DiskFull, ShowsTheMessageKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    const CDiskFullCase& c = GetParam();
    CScratchDir dir;
    const std::string input = dir.Write("in.wav", InputFor(c.kind, 200000));  // a million bytes of text
    const std::string folder = dir.Path("out");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::optional<CSmallFilesystem> fs;
    if (c.disk == EDisk::SmallFilesystem) {
        fs.emplace(folder, "64k");
        if (!fs->Mounted())
            GTEST_SKIP() << "a small filesystem cannot be mounted here (it needs root)";
    }
    const std::string path = folder + "/out.txt";
    if (c.bExisting)
        dir.Write("out/out.txt", Bytes(kOld.begin(), kOld.end()));

    CChildSave how;
    how.bFileSizeLimit = c.disk == EDisk::FileSizeLimit;
    int rc = SaveInChild(input, path, how, EExportResult::WriteFailed, FormatText(text::kDiskFull, path),
                         EMessageIcon::Stop);
    EXPECT_EQ(rc, 0);
    if (c.bExisting) {
        EXPECT_TRUE(Holds(path, kOld));
        EXPECT_EQ(EntriesOf(folder), std::vector<std::string>{"out.txt"});
    } else {
        EXPECT_TRUE(EntriesOf(folder).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Saves, DiskFull,
    ::testing::Values(CDiskFullCase{"raw_size_limit_new_file", EKind::Raw, EDisk::FileSizeLimit, false},
                      CDiskFullCase{"converted_size_limit_over_a_file", EKind::Converted, EDisk::FileSizeLimit, true},
                      CDiskFullCase{"converted_size_limit_new_file", EKind::Converted, EDisk::FileSizeLimit, false},
                      CDiskFullCase{"raw_full_filesystem_over_a_file", EKind::Raw, EDisk::SmallFilesystem, true},
                      CDiskFullCase{"raw_full_filesystem_new_file", EKind::Raw, EDisk::SmallFilesystem, false},
                      CDiskFullCase{"converted_full_filesystem_over_a_file", EKind::Converted, EDisk::SmallFilesystem, true}),
    [](const auto& p) { return std::string(p.param.name); });

// Saved over itself in a folder that refuses new files: the save is refused and the input, which
// the text is made from, stays whole.
TEST(SaveOverInput, InALockedFolderTheInputIsKeptAndTheSaveRefused)
{
    for (EKind kind : {EKind::Raw, EKind::Converted}) {
        SCOPED_TRACE(kind);
        CScratchDir dir;
        const Bytes wav = InputFor(kind, 3000);
        const std::string input = dir.Write("in.wav", wav);
        ::chmod(input.c_str(), 0666);
        ::chmod(dir.Root().c_str(), 0555);
        int rc = SaveInChild(input, input, CChildSave{false, true}, EExportResult::OpenFailed,
                             "GENE01000007 "s + text::kFileOpenError + " [" + input + "]", EMessageIcon::Exclamation);
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(Holds(input, std::string(wav.begin(), wav.end())));
        EXPECT_EQ(dir.Entries().size(), 1u);
    }
}

// A locked folder refuses the save even where the target could be written in place: a failure
// part way would lose the old file. The old file stays as it was.
TEST(LockedFolder, AWritableTargetInALockedFolderIsNotWrittenInPlace)
{
    CScratchDir dir;
    const std::string input = dir.Write("in.wav", InputFor(EKind::Raw, 2000));
    const std::string path = dir.Write("out.txt", Bytes(kOld.begin(), kOld.end()));
    ::chmod(path.c_str(), 0666);
    ::chmod(dir.Root().c_str(), 0555);
    int rc = SaveInChild(input, path, CChildSave{false, true}, EExportResult::OpenFailed,
                         "GENE01000007 "s + text::kFileOpenError + " [" + path + "]", EMessageIcon::Exclamation);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(Holds(path, kOld));
    EXPECT_EQ(dir.Entries().size(), 2u);
}

}  // namespace
}  // namespace quavel::test
