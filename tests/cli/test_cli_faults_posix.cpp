// The command line where POSIX measures and limits it: its peak memory over a file of more than
// 2 GiB, and a file-size limit that fills the disk.
#include "support/Child.h"
#include "support/CliRun.h"
#include "support/Tools.h"
#include "support/WavBuilder.h"

#include "cli/Cli.h"
#include "cli/Explain.h"
#include "res/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <fcntl.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>

namespace quavel::test {
namespace {

using namespace std::string_literals;

const std::string kKeep = "keep";

// The whole of a file just over 2 GiB converted by quavel-cli in a process of its own, whose
// peak memory is then read: it stays a few MiB, whatever the size of the file. At 1 Hz the text
// is short, yet both passes read the data to its end: the one loud frame, beyond 2^31 bytes, is
// the peak and the last frame the positions land on.
TEST(HugeFile, ConvertsAFileOfMoreThan2GiBInBoundedMemory)
{
    constexpr std::uint32_t kSize = (1u << 31) + (1u << 20);
    constexpr std::uint64_t kLoudFrame = 12179ull * 44100;  // the last position: 12180 records
    static_assert(kLoudFrame * 4 > (1ull << 31) && kLoudFrame * 4 < kSize);
    CScratchDir dir;
    const std::string in = SparseWav(dir, "huge.wav", 2, 44100, 16, kSize, {{kLoudFrame * 4, Samples16({32767, 0})}});
    const std::string out = dir.Path("huge.txt");

    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(QUAVEL_CLI, QUAVEL_CLI, "convert", in.c_str(), out.c_str(), "--rate", "1", "--exact", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "peak memory in KiB";

    std::string expected;
    for (int i = 0; i < 12179; ++i)
        expected += "0x80,";
    expected += "0xff,"s + '\0';
    EXPECT_TRUE(ReadFile(out) == expected) << ReadFile(out).size() << " bytes, not " << expected.size();
    EXPECT_EQ(dir.Entries().size(), 2u);
}

TEST(CliDiskFull, ExitsWithOneTheMessageAndTheOldFileKept)
{
    CScratchDir dir;
    const std::string in = dir.Write("ten.wav", TenSecondStereo());
    const std::string out = dir.Write("out.txt", Bytes(kKeep.begin(), kKeep.end()));
    int rc = InChild([&] {
        struct rlimit limit {100000, 100000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 101;
        CRun r = RunCli({"convert", in, out, "--exact"});
        if (r.code != 1)
            return 102;
        return r.err == "quavel-cli: " + in + ": " + FormatText(text::kDiskFull, out) +
                            ": the disk is full; free some space and run again (nothing was written)\n"
                   ? 0
                   : 103;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadFile(out), kKeep);
    EXPECT_EQ(dir.Entries().size(), 2u);
}

}  // namespace
}  // namespace quavel::test
