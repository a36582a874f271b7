// The public WAV corpus, when it is on this machine, through the filtered conversion: every file
// that is not marked invalid or unsupported converts; the others are refused with one message and
// nothing written; the count is known before the work.
#include "output/MemorySink.h"
#include "filtered/Pipeline.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quavel::test {
namespace {

TEST(CorpusFiltered, EveryReadableFileConvertsAndTheRestAreRefusedWithAMessage)
{
    const std::filesystem::path root = QUAVEL_CORPUS_DIR;
    if (!std::filesystem::is_directory(root))
        GTEST_SKIP() << "no corpus at " << root;
    int converted = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".wav")
            continue;
        const std::string path = entry.path().string();
        const std::string folder = entry.path().parent_path().filename().string();
        const bool broken = folder == "invalid" || folder == "unsupported";
        SCOPED_TRACE(path);
        CMessageRecorder messages;
        CMemorySink sink;
        const EExportResult r = ConvertFiltered(path, CFilteredOptions{}, sink);
        if (r != EExportResult::Written) {
            EXPECT_TRUE(broken) << messages.Texts();
            EXPECT_EQ(messages.Messages().size(), 1u);
            EXPECT_TRUE(sink.Bytes().empty());
            continue;
        }
        ++converted;
        EXPECT_TRUE(messages.Messages().empty());
        std::uint64_t count = 0;
        std::string error;
        EXPECT_TRUE(FilteredSampleCount(path, CFilteredOptions{}, count, error)) << error;
        EXPECT_EQ(count, sink.Bytes().size());
    }
    EXPECT_GT(converted, 100);
}

}  // namespace
}  // namespace quavel::test
