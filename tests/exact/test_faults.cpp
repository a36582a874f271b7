// Failures that come from outside: a disk that fills up, an input that changes between LOAD and
// SAVE, a save over the file being read. Each ends in its message; no output is half written, no
// file the save would replace is lost, and no temporary file is left behind.
#include "support/Child.h"
#include "support/WavBuilder.h"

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

const std::string kOld = "the previous contents";

// The hex text of bytes, spelt out here rather than taken from the exporter.
std::string HexTextOf(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes)
        s += "0x"s + digits[b >> 4] + digits[b & 15] + ",";
    return s + '\0';
}

enum class EKind { Raw, Converted };

std::ostream& operator<<(std::ostream& os, EKind kind)
{
    return os << (kind == EKind::Raw ? "raw" : "converted");
}

// Both inputs are at 8000 Hz, the default target: SAVE copies the mono 8-bit one as it is and
// converts the stereo 16-bit one, one record per frame. Every converted record is 0xff (the
// left sample is the peak), every raw one `value`.
Bytes InputFor(EKind kind, std::size_t records, std::uint8_t value = 0x5a)
{
    if (kind == EKind::Raw)
        return CWavBuilder().Fmt(1, 8000, 8).Data(Bytes(records, value)).Build();
    std::vector<std::int16_t> s;
    for (std::size_t i = 0; i < records; ++i)
        s.insert(s.end(), {static_cast<std::int16_t>(value * 8), static_cast<std::int16_t>(-value)});
    return StereoWav(8000, s);
}

std::string TextFor(EKind kind, std::size_t records, std::uint8_t value = 0x5a)
{
    return HexTextOf(Bytes(records, kind == EKind::Raw ? value : 0xff));
}

EExportResult Save(CWaveFile& wf, const std::string& path)
{
    return SaveHexText(wf, TargetFormat{}, path);
}

// Compares a file with what it should hold without printing megabytes when they differ.
::testing::AssertionResult Holds(const std::string& path, const std::string& expected)
{
    const std::string got = ReadFile(path);
    if (got == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " holds " << got.size() << " bytes starting \""
                                         << got.substr(0, 40) << "\", not the " << expected.size()
                                         << " expected starting \"" << expected.substr(0, 40) << "\"";
}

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

// ---- a disk that fills up ----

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

// ---- the input changes between LOAD and SAVE ----

struct CChangeCase {
    const char* name;
    EKind kind;
    // What happens to the loaded input (4000 records' worth) before SAVE.
    std::function<void(const std::string& input, CScratchDir& dir)> change;
    bool bWritten;  // true: the text of the data as loaded; false: the read failure, nothing written
};

void PrintTo(const CChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

void Overwrite(const std::string& path, const Bytes& bytes)
{
    // In place, as `cp` over an existing file does: the same file, truncated and written anew.
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

void CutTo(const std::string& path, off_t size)
{
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

class InputChanged : public ::testing::TestWithParam<CChangeCase> {};

TEST_P(InputChanged, SavesWhatWasLoadedOrRefusesWithTheReadError)
{
    const CChangeCase& c = GetParam();
    constexpr std::size_t kRecords = 4000;
    CScratchDir dir;
    const std::string input = dir.Write("in.wav", InputFor(c.kind, kRecords));
    ASSERT_EQ(::mkdir(dir.Path("out").c_str(), 0755), 0);
    const std::string path = dir.Write("out/out.txt", Bytes(kOld.begin(), kOld.end()));
    CWaveFile wf;
    ASSERT_EQ(wf.Open(input), 0);

    c.change(input, dir);
    CMessageRecorder messages;
    if (c.bWritten) {
        EXPECT_EQ(Save(wf, path), EExportResult::Written);
        EXPECT_TRUE(Holds(path, TextFor(c.kind, kRecords)));
        EXPECT_EQ(messages.Texts(), "");
    } else {
        EXPECT_EQ(Save(wf, path), EExportResult::ReadFailed);
        EXPECT_TRUE(Holds(path, kOld));
        EXPECT_EQ(messages.Texts(), FormatText(text::kWaveReadFailed, input) + "\n");
    }
    EXPECT_EQ(EntriesOf(dir.Path("out")), std::vector<std::string>{"out.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    BetweenLoadAndSave, InputChanged,
    ::testing::Values(
        // A file that is deleted or replaced by another one (moved over it, as editors save) is
        // still the file that was loaded: it stays readable through the open reader.
        CChangeCase{"deleted_raw", EKind::Raw, [](const std::string& in, CScratchDir&) { ::unlink(in.c_str()); }, true},
        CChangeCase{"deleted_converted", EKind::Converted,
                    [](const std::string& in, CScratchDir&) { ::unlink(in.c_str()); }, true},
        CChangeCase{"replaced_by_rename_converted", EKind::Converted,
                    [](const std::string& in, CScratchDir& dir) {
                        const std::string other = dir.Write("other.wav", InputFor(EKind::Converted, 4000, 0x10));
                        ::rename(other.c_str(), in.c_str());
                    },
                    true},
        CChangeCase{"truncated_in_the_data_converted", EKind::Converted,
                    [](const std::string& in, CScratchDir&) { CutTo(in, 1000); }, false},
        CChangeCase{"truncated_to_the_header_converted", EKind::Converted,
                    [](const std::string& in, CScratchDir&) { CutTo(in, 44); }, false},
        CChangeCase{"truncated_to_nothing_raw", EKind::Raw, [](const std::string& in, CScratchDir&) { CutTo(in, 0); },
                    false},
        // Rewritten in place with another recording: the loaded format and layout no longer
        // describe the bytes, so what they would give is not written.
        CChangeCase{"overwritten_same_size_raw", EKind::Raw,
                    [](const std::string& in, CScratchDir&) { Overwrite(in, InputFor(EKind::Raw, 4000, 0x10)); }, false},
        CChangeCase{"overwritten_by_another_format_converted", EKind::Converted,
                    [](const std::string& in, CScratchDir&) {
                        Overwrite(in, CWavBuilder().Fmt(1, 8000, 8).Chunk("LIST", Bytes(100, 'x')).Data(Bytes(16000, 0x10)).Build());
                    },
                    false}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- a save over the file being read ----

TEST(SaveOverInput, TheConversionReplacesItsOwnInput)
{
    CScratchDir dir;
    const std::string input = dir.Write("in.wav", InputFor(EKind::Converted, 3000));
    CWaveFile wf;
    ASSERT_EQ(wf.Open(input), 0);
    EXPECT_EQ(Save(wf, input), EExportResult::Written);
    EXPECT_TRUE(Holds(input, TextFor(EKind::Converted, 3000)));
    EXPECT_EQ(dir.Entries().size(), 1u);
}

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
