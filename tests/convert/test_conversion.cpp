// The conversion layer both front ends use: what it counts is what it writes, and what it refuses
// leaves no output behind, whichever conversion runs.
#include "support/WavBuilder.h"

#include "convert/Conversion.h"
#include "convert/SinkChain.h"
#include "output/MemorySink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quavel::test {
namespace {

// Half a second of a stereo 16-bit triangle at 44100 Hz, quiet at both ends.
Bytes ShortStereo()
{
    std::vector<std::int16_t> s(22050 * 2, 0);
    for (std::size_t f = 4000; f < 18000; ++f) {
        const int phase = static_cast<int>(f % 90);
        s[2 * f] = s[2 * f + 1] = static_cast<std::int16_t>((phase < 45 ? phase : 90 - phase) * 600 - 13500);
    }
    return StereoWav(44100, s);
}

struct CCountCase {
    const char* name;
    EMode eMode;
    std::int32_t nRate;
    ESampleFormat eFormat;
    bool bTrim;
};

class CountIsWhatRunWrites : public ::testing::TestWithParam<CCountCase> {};

TEST_P(CountIsWhatRunWrites, InBothModes)
{
    const CCountCase& c = GetParam();
    CScratchDir dir;
    CConvertOptions options;
    options.filtered.nTargetRate = c.nRate;
    options.filtered.eFormat = c.eFormat;
    options.filtered.bTrimSilence = c.bTrim;
    auto conversion = OpenConversion(c.eMode, dir.Write("in.wav", ShortStereo()), options);
    ASSERT_TRUE(conversion->Opened());
    const auto count = conversion->Count();
    ASSERT_TRUE(count.has_value());
    CMemorySink bytes;
    CCountingSink counted(bytes);
    ASSERT_EQ(conversion->Run(counted), EExportResult::Written);
    EXPECT_EQ(counted.Samples(), *count);
    EXPECT_EQ(bytes.Bytes().size(), BytesForSamples(conversion->Format(), *count));
}

INSTANTIATE_TEST_SUITE_P(Conversions, CountIsWhatRunWrites,
                         ::testing::Values(CCountCase{"exact_8000", EMode::Exact, 8000, ESampleFormat::U8, false},
                                           CCountCase{"exact_11025", EMode::Exact, 11025, ESampleFormat::U8, false},
                                           CCountCase{"filtered_u8", EMode::Filtered, 8000, ESampleFormat::U8, false},
                                           CCountCase{"filtered_trimmed_ima4", EMode::Filtered, 11025, ESampleFormat::Ima4, true},
                                           CCountCase{"filtered_s16", EMode::Filtered, 16000, ESampleFormat::S16, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// A refusal, whatever its cause, reports its fault and leaves the old output as it was, with no
// preview and no temporary file beside it.
struct CRefusalCase {
    const char* name;
    EMode eMode;
    bool bMono16;                // a source the exact conversion does not take
    std::uint64_t nBudget;       // 0: none
    EFault eFault;
    // ima4 into a header and a preview: the encoder chooses the decoder's start, so the outputs
    // are begun (and the budget refuses) only once that is settled.
    ESampleFormat eFormat = ESampleFormat::U8;
};

class RefusalLeavesNothing : public ::testing::TestWithParam<CRefusalCase> {};

TEST_P(RefusalLeavesNothing, AndSaysWhy)
{
    const CRefusalCase& c = GetParam();
    CScratchDir dir;
    const Bytes mono16 = CWavBuilder().Fmt(1, 8000, 16).Data(Samples16(std::vector<std::int16_t>(8000, 1000))).Build();
    const std::string input = dir.Write("in.wav", c.bMono16 ? mono16 : ShortStereo());
    const std::string output = dir.Write("out.h", Bytes{'o', 'l', 'd'});
    CConvertOptions options;
    options.filtered.eFormat = c.eFormat;
    auto conversion = OpenConversion(c.eMode, input, options);

    COutputSpec spec;
    spec.strPath = output;
    spec.bCArray = true;
    spec.strArrayName = "snd";
    spec.strPreview = dir.Path("preview.wav");
    if (c.nBudget)
        spec.nBudget = c.nBudget;
    CMessageRecorder messages;
    const CRunOutcome outcome = RunConversion(*conversion, spec);

    EXPECT_EQ(outcome.eResult, EExportResult::Refused);
    ASSERT_EQ(messages.Messages().size(), 1u) << messages.Texts();
    EXPECT_EQ(messages.Messages()[0].fault.eFault, c.eFault);
    EXPECT_EQ(ReadFile(output), "old");
    std::vector<std::string> entries = dir.Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"in.wav", "out.h"}));
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, RefusalLeavesNothing,
    ::testing::Values(CRefusalCase{"exact_format", EMode::Exact, true, 0, EFault::ErrorNumChannel},
                      CRefusalCase{"exact_budget", EMode::Exact, false, 3999, EFault::OverBudget},
                      CRefusalCase{"filtered_budget", EMode::Filtered, false, 3999, EFault::OverBudget},
                      CRefusalCase{"filtered_ima4_budget", EMode::Filtered, false, 1999, EFault::OverBudget,
                                   ESampleFormat::Ima4}),
    [](const auto& row) { return std::string(row.param.name); });

// What a conversion foretells of a source (its refusal and why its rates are what they are) is
// what Run then does: a fault, or a write; the front ends word the foretold values. The exact
// conversion's Run reports the very fault foretold; the filtered one's, opening the file again,
// that it cannot read it.
TEST(Conversion, TheRefusalForetoldIsTheFaultRunReports)
{
    const struct {
        const char* name;
        EMode eMode;
        Bytes file;
        std::int32_t nRate;
        EFault eFault;  // foretold (None: it writes)
        EFault eRun;    // reported by Run
        EExactProblem eProblem;
        ERateBasis eBasis;
    } cases[] = {
        {"mono 16-bit", EMode::Exact, CWavBuilder().Fmt(1, 8000, 16).Data(Bytes(64, 0)).Build(), 8000,
         EFault::ErrorNumChannel, EFault::ErrorNumChannel, EExactProblem::Layout, ERateBasis::NoRate},
        {"mono 8-bit at another rate", EMode::Exact, CWavBuilder().Fmt(1, 8000, 8).Data(Bytes(64, 0x80)).Build(), 4000,
         EFault::ErrorNumChannel, EFault::ErrorNumChannel, EExactProblem::OwnRateOnly, ERateBasis::OwnRateOnly},
        {"mono 8-bit at its rate", EMode::Exact, CWavBuilder().Fmt(1, 8000, 8).Data(Bytes(64, 0x80)).Build(), 8000,
         EFault::None, EFault::None, EExactProblem::None, ERateBasis::OwnRateOnly},
        {"stereo 16-bit", EMode::Exact, ShortStereo(), 8000, EFault::None, EFault::None, EExactProblem::None,
         ERateBasis::SteppedDown},
        {"mu-law", EMode::Exact, CWavBuilder().Fmt(1, 8000, 8, 16, 7).Data(Bytes(64, 0xFF)).Build(), 8000,
         EFault::ErrorNumChannel, EFault::ErrorNumChannel, EExactProblem::NotPcm, ERateBasis::NoRate},
        {"stereo 16-bit at rate 0", EMode::Exact, CWavBuilder().Fmt(2, 0, 16).Data(Bytes(64, 0)).Build(), 8000,
         EFault::ZeroSampleRate, EFault::ZeroSampleRate, EExactProblem::ZeroRate, ERateBasis::NoRate},
        {"not a sound", EMode::Filtered, Bytes(64, 'x'), 8000, EFault::SoundOpenFailed, EFault::SoundCannotRead,
         EExactProblem::None, ERateBasis::Resampled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchDir dir;
        CConvertOptions options;
        options.filtered.nTargetRate = c.nRate;
        const CMessageRecorder opening;  // the open's and the count's, said before the run
        auto conversion = OpenConversion(c.eMode, dir.Write("in.wav", c.file), options);
        const CFault refusal = conversion->Refusal();
        EXPECT_EQ(refusal.eFault, c.eFault);
        EXPECT_EQ(refusal.exact.eProblem, c.eProblem);
        EXPECT_EQ(conversion->Rates().eBasis, c.eBasis);
        EXPECT_EQ(conversion->Count().has_value(), c.eFault == EFault::None);
        CMemorySink sink;
        const CMessageRecorder messages;
        const EExportResult result = conversion->Run(sink);
        EXPECT_EQ(result == EExportResult::Written, c.eFault == EFault::None) << messages.Texts();
        if (c.eFault != EFault::None) {
            ASSERT_FALSE(messages.Messages().empty());
            EXPECT_EQ(messages.Messages()[0].fault.eFault, c.eRun);
        }
    }
}

// The budget's words name the sizes the conversion announced, and what would fit.
TEST(SinkChain, TheBudgetMessageCountsTheAnnouncedSamples)
{
    CScratchDir dir;
    CConvertOptions options;
    options.filtered.eFormat = ESampleFormat::S16;
    auto conversion = OpenConversion(EMode::Filtered, dir.Write("in.wav", ShortStereo()), options);
    COutputSpec spec;
    spec.strPath = dir.Path("out.txt");
    spec.nBudget = 4000;
    spec.strBoard = "Uno";
    CMessageRecorder messages;
    EXPECT_EQ(RunConversion(*conversion, spec).eResult, EExportResult::Refused);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].fault.strDetail,
              "0.5 s at 8000 Hz, s16: 8,000 bytes; the Uno's budget is 4,000 bytes: ulaw fits (4,000), or s16 at 4000 Hz");
}

// The filtered conversion runs on the file it opened and described: one rewritten, cut or
// replaced since is refused as changed, rather than converted under the old one's facts (its
// rate and length in the C header), and the old output stays.
TEST(FilteredConversion, AFileChangedSinceItWasOpenedIsRefused)
{
    const Bytes other = CWavBuilder().Fmt(1, 22050, 16).Data(Samples16(std::vector<std::int16_t>(22050 * 2, 900))).Build();
    struct {
        const char* name;
        std::function<void(const std::string& input, CScratchDir& dir)> change;
    } cases[] = {
        {"rewritten in place", [&](const std::string& input, CScratchDir&) {
             std::ofstream(input, std::ios::binary | std::ios::in).write(reinterpret_cast<const char*>(other.data()), 4000);
         }},
        {"cut", [](const std::string& input, CScratchDir&) { ASSERT_EQ(::truncate(input.c_str(), 20000), 0); }},
        {"replaced by another moved to its name", [&](const std::string& input, CScratchDir& dir) {
             MoveOverOpenFile(dir.Write("other.wav", other), input);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchDir dir;
        const std::string input = dir.Write("in.wav", ShortStereo());
        ASSERT_TRUE(MakeAnHourOld(input));
        const std::string output = dir.Write("out.h", Bytes{'o', 'l', 'd'});
        auto conversion = OpenConversion(EMode::Filtered, input);
        ASSERT_TRUE(conversion->Opened());
        c.change(input, dir);
        if (::testing::Test::IsSkipped())
            return;
        COutputSpec spec;
        spec.strPath = output;
        spec.bCArray = true;
        spec.strArrayName = "snd";
        CMessageRecorder messages;
        EXPECT_EQ(RunConversion(*conversion, spec).eResult, EExportResult::ReadFailed);
        ASSERT_EQ(messages.Messages().size(), 1u) << messages.Texts();
        EXPECT_EQ(messages.Messages()[0].fault.eFault, EFault::SoundChanged);
        EXPECT_EQ(ReadFile(output), "old");
        EXPECT_EQ(dir.Entries().size(), 2u);
    }
}

}  // namespace
}  // namespace quavel::test
