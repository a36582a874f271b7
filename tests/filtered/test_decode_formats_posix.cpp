// A source that is no regular file, made with POSIX's calls.
#include "support/Files.h"

#include "filtered/SoundSource.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quavel::test {
namespace {

// What is no regular file is refused at once, not waited on: a FIFO without a writer (the command
// line reads one as a stream before it comes here; the window does not) and a device.
TEST(FilteredFormats, AFifoOrADeviceIsRefusedWithoutWaiting)
{
    CScratchDir dir;
    const std::string fifo = dir.Path("f");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        std::string error;
        CSourceProblem problem;
        EXPECT_EQ(OpenSoundFile(path, error, &problem), nullptr);
        EXPECT_EQ(problem.eProblem, ESourceProblem::CannotOpen);
        EXPECT_EQ(error, "it is not a regular file");
    }
}

}  // namespace
}  // namespace quavel::test
