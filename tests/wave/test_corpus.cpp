// Every file of the public WAV corpus, when it is on this machine: read or refused with a
// message, exported or refused with a message; nothing crashes or hangs.
#include "support/WavBuilder.h"

#include "exact/Export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace quavel::test {
namespace {

TEST(Corpus, EveryFileIsReadOrRefusedWithAMessage)
{
    const std::filesystem::path root = QUAVEL_CORPUS_DIR;
    if (!std::filesystem::is_directory(root))
        GTEST_SKIP() << "no corpus at " << root;
    int opened = 0, refused = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".wav")
            continue;
        SCOPED_TRACE(entry.path().string());
        CMessageRecorder messages;
        CWaveFile wf;
        if (wf.Open(entry.path().string()) != 0) {
            EXPECT_EQ(messages.Messages().size(), 1u);
            ++refused;
            continue;
        }
        ++opened;
        EXPECT_LE(wf.m_dwSize, std::filesystem::file_size(entry.path()));
        Bytes data(wf.m_dwSize + 1);
        EXPECT_EQ(wf.ReadData(data.data()), wf.m_dwSize);

        std::ostringstream text;
        COutputFile out;
        out.OpenStream(text, "corpus");
        TargetFormat target;
        // A mono 8-bit file at its own rate takes the raw path; a stereo 16-bit one is converted.
        if (wf.m_nChannels == 1 && wf.m_nBitsPerSample == 8 && wf.m_nSamplesPerSec >= 1)
            target.m_nTargetRate = wf.m_nSamplesPerSec;
        EExportResult r = SaveHexText(wf, target, out);
        if (r == EExportResult::Written) {
            EXPECT_TRUE(messages.Messages().empty());
            EXPECT_EQ(text.str().size() % 5, 1u);
            EXPECT_EQ(text.str().back(), '\0');
        } else {
            EXPECT_EQ(r, EExportResult::Refused);
            EXPECT_EQ(messages.Messages().size(), 1u);
        }
        EXPECT_EQ(wf.Close(), 0);
    }
    EXPECT_GT(opened, 50);
    EXPECT_GT(refused, 10);
}

}  // namespace
}  // namespace quavel::test
