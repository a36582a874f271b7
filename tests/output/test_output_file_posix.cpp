// The output file where POSIX decides: permissions kept, links and FIFOs written through, a
// file-size limit, another user's rights.
#include "support/Saves.h"
#include "support/Child.h"
#include "support/Exports.h"

#include "exact/Export.h"
#include "res/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quavel::test {
namespace {

using namespace std::string_literals;

// The old file is 100 bytes long, longer than the new text. Reading exactly the new text therefore
// shows that no tail of the old file survives. The 07777 mask also covers the setuid, setgid and
// sticky bits.
TEST(OutputFile, ReplacesAnExistingFileCompletelyKeepingItsPermissions)
{
    CLoaded in(Bytes{1, 2});
    const std::string path = in.dir.Path("out.txt");
    in.dir.Write("out.txt", Bytes(100, 'z'));
    ::chmod(path.c_str(), 0640);
    EXPECT_EQ(ExportRawHex(in.wf, path), EExportResult::Written);
    EXPECT_EQ(ReadFile(path), "0x01,0x02,\0"s);
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(in.dir.Entries().size(), 2u);
}

// The link's target is relative, so it resolves inside the same folder. lstat examines the link
// itself, which must not have been replaced by a regular file.
TEST(OutputFile, ASymbolicLinkIsWrittenThroughAndStaysALink)
{
    CLoaded in(Bytes{0xAB});
    in.dir.Write("real.txt", Bytes(3, 'z'));
    const std::string link = in.dir.Path("link.txt");
    ASSERT_EQ(::symlink("real.txt", link.c_str()), 0);
    EXPECT_EQ(ExportRawHex(in.wf, link), EExportResult::Written);
    struct stat st {};
    ::lstat(link.c_str(), &st);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(in.dir.Path("real.txt")), "0xab,\0"s);
}

// Opening a FIFO for writing blocks until a reader opens it. The reader thread therefore starts
// before the export, and it is joined before its text is compared.
TEST(OutputFile, AFifoIsWrittenDirectly)
{
    CLoaded in(Bytes{0x10, 0x20});
    const std::string fifo = in.dir.Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = ReadFile(fifo); });
    EXPECT_EQ(ExportRawHex(in.wf, fifo), EExportResult::Written);
    reader.join();
    EXPECT_EQ(got, "0x10,0x20,\0"s);
}

// The input stays readable to the user the child becomes.
int AsUser(CLoaded& in, const std::function<int()>& fn)
{
    ::chmod(in.wf.Path().c_str(), 0644);
    // Passing the folder root instead of CLoaded selects the support helper's overload, not this
    // function.
    return test::AsUser(in.dir.Root(), fn);
}

// The raw export of in into path by the user the child becomes: 0 when it is refused with the
// open error alone.
int OpenRefusedAsUser(CLoaded& in, const std::string& path)
{
    // 102 means the export did not fail at opening. 103 means the messages were not exactly the
    // open error. 0 means both checks passed.
    return AsUser(in, [&] {
        CMessageRecorder messages;
        if (ExportRawHex(in.wf, path) != EExportResult::OpenFailed)
            return 102;
        return messages.Texts() == OpenErrorFor(path) + "\n" ? 0 : 103;
    });
}

// The refusal is checked as another user, because root ignores permission bits and would be able
// to replace the file.
TEST(OutputFile, ReadOnlyTargetIsNotReplaced)
{
    CLoaded in;
    const std::string path = in.dir.Write("out.txt", Bytes(kOld.begin(), kOld.end()));
    ::chmod(path.c_str(), 0444);
    EXPECT_EQ(OpenRefusedAsUser(in, path), 0);
    EXPECT_EQ(ReadFile(path), kOld);
    EXPECT_EQ(in.dir.Entries().size(), 2u);
}

// Mode 0555 lets no one but root create entries in the folder. is_empty shows that no temporary
// file was left there either.
TEST(OutputFile, UnwritableFolderShowsTheOpenErrorAndWritesNothing)
{
    CLoaded in;
    const std::string folder = in.dir.Path("locked");
    ::mkdir(folder.c_str(), 0555);
    const std::string path = folder + "/out.txt";
    EXPECT_EQ(OpenRefusedAsUser(in, path), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// The 200,000 samples become 1,000,000 bytes of text plus the NUL, ten times the 100,000-byte
// file-size limit. The limit is set in a child process so that it never binds the test process.
// Codes 101 to 104 name the step that failed.
TEST(OutputFile, DiskFullLeavesTheOldFileIntactAndNoTemporaryFile)
{
    CLoaded in(Bytes(200000, 0x33));  // a million bytes of text
    const std::string path = in.dir.Write("out.txt", Bytes(kOld.begin(), kOld.end()));
    int rc = InChild([&] {
        struct rlimit limit {100000, 100000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 101;
        CMessageRecorder messages;
        if (ExportRawHex(in.wf, path) != EExportResult::WriteFailed)
            return 102;
        if (messages.Messages().size() != 1 || messages.Messages()[0].eIcon != EMessageIcon::Stop)
            return 103;
        return messages.Messages()[0].strText == FormatText(text::kDiskFull, path) ? 0 : 104;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadFile(path), kOld);
    EXPECT_EQ(in.dir.Entries().size(), 2u);  // in.wav and out.txt, no temporary file
}

}  // namespace
}  // namespace quavel::test
