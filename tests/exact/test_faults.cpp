// Failures that come from outside: an input that changes between LOAD and SAVE, a save over the
// file being read. Each ends in its message; no output is half written, no file the save would
// replace is lost, and no temporary file is left behind.
#include "support/Saves.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

namespace quavel::test {
namespace {

using namespace std::string_literals;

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
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(file.is_open());
    ASSERT_TRUE(file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())).flush());
}

void CutTo(const std::string& path, std::uintmax_t size)
{
    std::error_code ec;
    std::filesystem::resize_file(path, size, ec);
    ASSERT_FALSE(ec) << ec.message();
}

class InputChanged : public ::testing::TestWithParam<CChangeCase> {};

TEST_P(InputChanged, SavesWhatWasLoadedOrRefusesWithTheReadError)
{
    const CChangeCase& c = GetParam();
    constexpr std::size_t kRecords = 4000;
    CScratchDir dir;
    const std::string input = dir.Write("in.wav", InputFor(c.kind, kRecords));
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path("out")));
    const std::string path = dir.Write("out/out.txt", Bytes(kOld.begin(), kOld.end()));
    CWaveFile wf;
    ASSERT_EQ(wf.Open(input), 0);

    c.change(input, dir);
    if (::testing::Test::IsSkipped())
        return;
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
        CChangeCase{"deleted_raw", EKind::Raw, [](const std::string& in, CScratchDir&) { std::filesystem::remove(in); }, true},
        CChangeCase{"deleted_converted", EKind::Converted,
                    [](const std::string& in, CScratchDir&) { std::filesystem::remove(in); }, true},
        CChangeCase{"replaced_by_rename_converted", EKind::Converted,
                    [](const std::string& in, CScratchDir& dir) {
                        const std::string other = dir.Write("other.wav", InputFor(EKind::Converted, 4000, 0x10));
                        MoveOverOpenFile(other, in);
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
    const EExportResult r = Save(wf, input);
    if (r == EExportResult::WriteFailed && UnderWine())
        GTEST_SKIP() << kWineKeepsOpenNames;
    EXPECT_EQ(r, EExportResult::Written);
    EXPECT_TRUE(Holds(input, TextFor(EKind::Converted, 3000)));
    EXPECT_EQ(dir.Entries().size(), 1u);
}

}  // namespace
}  // namespace quavel::test
