// The output file: written whole or not at all, the file it replaces never lost, every failure
// told with its message.
#include "support/Saves.h"
#include "support/Exports.h"

#include "exact/Export.h"
#include "res/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace quavel::test {
namespace {

using namespace std::string_literals;

// A path under folders that do not exist has to fail at the open step with a single message that
// names it. The count of folder entries then shows that the failed open left no partial or
// temporary file behind.
TEST(OutputFile, MissingFolderShowsTheOpenErrorWithThePathAndWritesNothing)
{
    CLoaded in;
    // The recorder is made before the export so that the message shown during the export is
    // caught. It is read only after the call returns.
    CMessageRecorder messages;
    const std::string path = in.dir.Path("no/such/folder/out.txt");
    EXPECT_EQ(ExportRawHex(in.wf, path), EExportResult::OpenFailed);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].strText, OpenErrorFor(path));
    EXPECT_TRUE(messages.Messages()[0].bSystemModal);
    EXPECT_EQ(messages.Messages()[0].eIcon, EMessageIcon::Exclamation);
    EXPECT_EQ(in.dir.Entries().size(), 1u);  // only in.wav
}

// std::filesystem::create_directory makes only the last level of a path, so each long folder is
// created before the next name is appended to it.
TEST(OutputFile, PathsLongerThan259CharactersAndNonAsciiNamesWork)
{
    CLoaded in(Bytes{0x01});
    std::string folder = in.dir.Path(std::string(120, 'd'));
    std::filesystem::create_directory(os::PathOf(folder));
    folder += "/" + std::string(120, 'e') + " 音声 データ";
    std::filesystem::create_directory(os::PathOf(folder));
    const std::string path = folder + "/" + std::string(200, 'f') + "出力.txt";
    // Without the scratch root, the path is 120 + 1 + 120 + 17 (the space, 音声, the space, データ in
    // UTF-8) + 1 + 200 + 10 (出力.txt) = 469 bytes. The assertion holds whatever the scratch root's
    // length is.
    ASSERT_GT(path.size(), 400u);
    EXPECT_EQ(ExportRawHex(in.wf, path), EExportResult::Written);
    EXPECT_EQ(ReadFile(path), "0x01,\0"s);

    CMessageRecorder messages;
    // Even when the open fails deep inside a long non-ASCII path, the message has to carry the
    // whole path.
    const std::string missing = folder + "/missing/" + std::string(250, 'g') + ".txt";
    EXPECT_EQ(ExportRawHex(in.wf, missing), EExportResult::OpenFailed);
    EXPECT_EQ(messages.Texts(), OpenErrorFor(missing) + "\n");
}

// The limit is put back right after the export and before any ASSERT. An early return from the
// test therefore cannot leave the limit in place for later tests, or for the allocations made when
// the recorded message is inspected.
TEST(OutputFile, LackOfMemoryWritesNothing)
{
    CLoaded in;
    const std::string path = in.dir.Path("out.txt");
    CMessageRecorder messages;
    testing::SetAllocationLimit(1000);
    EXPECT_EQ(ExportRawHex(in.wf, path), EExportResult::NoMemory);
    testing::SetAllocationLimit(SIZE_MAX);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].strText, text::kOutOfMemory);
    EXPECT_TRUE(messages.Messages()[0].bSystemModal);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The callback returns true on its first call (calls becomes 1) and false on its second, so the
// save is cancelled at its second progress report. Both cases use 3 << 20 = 3,145,728 samples,
// enough for more than one report.
TEST(OutputFile, CancelLeavesNoFileAndTheOldOneUntouched)
{
    // Raw (reading ahead), and converted (scanning its halves side by side) when cancelled.
    for (bool stereo : {false, true}) {
        SCOPED_TRACE(stereo ? "converted" : "raw");
        CScratchDir dir;
        CWaveFile wf;
        const Bytes wav = stereo ? StereoWav(8000, std::vector<std::int16_t>(3 << 20, 0x55))
                                 : CWavBuilder().Fmt(1, 8000, 8).Data(Bytes(3 << 20, 0x55)).Build();
        ASSERT_EQ(wf.Open(dir.Write("in.wav", wav)), 0);
        const std::string path = dir.Write("out.txt", Bytes(kOld.begin(), kOld.end()));
        int calls = 0;
        EXPECT_EQ(SaveHexText(wf, TargetFormat{}, path, [&](std::uint64_t, std::uint64_t) { return ++calls < 2; }),
                  EExportResult::Cancelled);
        EXPECT_EQ(ReadFile(path), kOld);
        // The two entries are in.wav and out.txt. A cancelled save leaves no temporary file next
        // to them.
        EXPECT_EQ(dir.Entries().size(), 2u);
    }
}

// The file is truncated to 1000 bytes after the reader has loaded a header that promises 100,000
// data bytes. The reads past that point fail during the export. This must be reported with the
// input's path, and the old out.txt must be left as it was.
TEST(OutputFile, InputCutShortAfterLoadingIsReportedAndNothingIsWritten)
{
    CLoaded in(Bytes(100000, 0x11));
    std::error_code ec;
    std::filesystem::resize_file(in.wf.Path(), 1000, ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::string path = in.dir.Write("out.txt", Bytes(kOld.begin(), kOld.end()));
    CMessageRecorder messages;
    EXPECT_EQ(ExportRawHex(in.wf, path), EExportResult::ReadFailed);
    EXPECT_EQ(messages.Texts(), FormatText(text::kWaveReadFailed, in.wf.Path()) + "\n");
    EXPECT_EQ(ReadFile(path), kOld);
    EXPECT_EQ(in.dir.Entries().size(), 2u);
}

// Bytes in memory that stop arriving from an offset on, as from a disk that fails part way.
class CFailingSource : public IByteSource {
public:
    // The source never fails outright. It only stops delivering bytes at failFrom, which the
    // reader then sees as a short read.
    CFailingSource(Bytes bytes, std::uint64_t failFrom) : m_bytes(std::move(bytes)), m_nFailFrom(failFrom) {}
    std::uint64_t Size() const override { return m_bytes.size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override
    {
        // The read ends at whichever comes first: the requested end, the end of the data, or
        // failFrom. For example, with failFrom 1000, ReadAt(900, buffer, 256) copies 100 bytes,
        // and any offset from 1000 on returns 0.
        const std::uint64_t end = std::min<std::uint64_t>({offset + count, m_bytes.size(), m_nFailFrom});
        if (offset >= end)
            return 0;
        std::memcpy(buffer, m_bytes.data() + offset, static_cast<std::size_t>(end - offset));
        return static_cast<std::size_t>(end - offset);
    }

private:
    Bytes m_bytes;
    std::uint64_t m_nFailFrom;
};

// An offset of 1000 fails inside the very first read. An offset of 2,500,000 fails well into the
// 3,000,000 data bytes, after earlier blocks have already become text.
TEST(OutputFile, AReadErrorPartWayIsReportedAndNothingIsWritten)
{
    // In the first block, and after blocks read ahead were already turned into text.
    for (std::uint64_t failFrom : {1000u, 2500000u}) {
        SCOPED_TRACE(failFrom);
        CScratchDir dir;
        CWaveFile wf;
        const Bytes wav = CWavBuilder().Fmt(1, 8000, 8).Data(Bytes(3000000, 0x11)).Build();
        ASSERT_EQ(wf.Open(std::make_unique<CFailingSource>(wav, failFrom), "failing.wav"), 0);
        const std::string path = dir.Write("out.txt", Bytes(kOld.begin(), kOld.end()));
        CMessageRecorder messages;
        EXPECT_EQ(ExportRawHex(wf, path), EExportResult::ReadFailed);
        EXPECT_EQ(messages.Texts(), FormatText(text::kWaveReadFailed, "failing.wav") + "\n");
        EXPECT_EQ(ReadFile(path), kOld);
        // Only out.txt is counted, because this input comes from memory and not from a file in the
        // folder.
        EXPECT_EQ(dir.Entries().size(), 1u);
    }
}

// The result is kept first so that the Wine skip applies only to a WriteFailed result. Every other
// result is still checked.
TEST(OutputFile, SavingOverTheInputFileItselfWorks)
{
    CLoaded in(Bytes{0x01, 0x02});
    const EExportResult r = ExportRawHex(in.wf, in.wf.Path());
    if (r == EExportResult::WriteFailed && UnderWine())
        GTEST_SKIP() << kWineKeepsOpenNames;
    EXPECT_EQ(r, EExportResult::Written);
    EXPECT_EQ(ReadFile(in.wf.Path()), "0x01,0x02,\0"s);
    // The reader still holds the data it loaded.
    EXPECT_EQ(ExportRawHex(in.wf, in.dir.Path("again.txt")), EExportResult::Written);
    EXPECT_EQ(ReadFile(in.dir.Path("again.txt")), "0x01,0x02,\0"s);
}

// WriteTextFile returns 1 on success. It returns 0 on failure, with one message shown. The six
// bytes include the trailing NUL, which the "s" literal keeps for the comparison.
TEST(OutputFile, WriteTextFileWritesTheGivenBytes)
{
    CScratchDir dir;
    EXPECT_EQ(WriteTextFile(dir.Path("t.txt"), "0x00,\0", 6), 1);
    EXPECT_EQ(ReadFile(dir.Path("t.txt")), "0x00,\0"s);
    CMessageRecorder messages;
    EXPECT_EQ(WriteTextFile(dir.Path("x/t.txt"), "a", 1), 0);
    EXPECT_EQ(messages.Messages().size(), 1u);
}

}  // namespace
}  // namespace quavel::test
