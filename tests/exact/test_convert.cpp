// Stereo 16-bit to mono 8-bit: which frames are read, what byte each sample becomes, how many
// records the loop makes, and the decision of what SAVE writes.
#include "support/WavBuilder.h"

#include "base/KeptSamples.h"
#include "exact/Export.h"
#include "res/Strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace quavel::test {
namespace {

using namespace std::string_literals;

// The records of a converted export as byte values (the text checked on the way).
std::vector<int> Convert(const Bytes& wav, std::int32_t targetRate)
{
    CWaveFile wf;
    EXPECT_EQ(OpenMemory(wf, wav), 0);
    std::ostringstream text;
    COutputFile out;
    out.OpenStream(text, "test");
    EXPECT_EQ(ExportConverted(wf, targetRate, out), EExportResult::Written);
    const std::string s = text.str();
    EXPECT_EQ(s.size() % 5, 1u);
    EXPECT_EQ(s.back(), '\0');
    std::vector<int> bytes;
    for (std::size_t i = 0; i + 5 <= s.size(); i += 5) {
        EXPECT_EQ(s.compare(i, 2, "0x"), 0);
        EXPECT_EQ(s[i + 4], ',');
        bytes.push_back(std::stoi(s.substr(i + 2, 2), nullptr, 16));
    }
    return bytes;
}

// Frames whose left sample is 256 * (index) so that, at full scale (a right sample of 32767
// fixes the peak and the factor at exactly 1), each record names the frame it was read from.
Bytes NumberedFrames(std::uint32_t rate, int frames)
{
    std::vector<std::int16_t> s;
    for (int f = 0; f < frames; ++f) {
        s.push_back(static_cast<std::int16_t>(256 * f));
        s.push_back(f == 0 ? 32767 : 0);
    }
    return StereoWav(rate, s);
}

std::vector<int> FramesRead(std::uint32_t rate, int frames, std::int32_t target)
{
    std::vector<int> read;
    for (int b : Convert(NumberedFrames(rate, frames), target))
        read.push_back(b - 128);
    return read;
}

TEST(Convert, FramesVisited)
{
    EXPECT_EQ(FramesRead(16000, 16, 8000), (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14}));
    EXPECT_EQ(FramesRead(44100, 36, 8000), (std::vector<int>{0, 4, 10, 16, 22, 26, 32}));
    EXPECT_EQ(FramesRead(8000, 6, 8000), (std::vector<int>{0, 0, 2, 2, 4, 4}));
    EXPECT_EQ(FramesRead(4000, 4, 8000), (std::vector<int>{0, 0, 0, 0, 2, 2, 2, 2}));
}

TEST(Convert, ByteValues)
{
    const std::pair<std::int16_t, int> table[] = {
        {32767, 0xff}, {256, 0x81}, {255, 0x80}, {0, 0x80}, {-1, 0x80}, {-255, 0x80}, {-256, 0x7f}, {-32768, 0x00},
    };
    for (const auto& [sample, byte] : table) {
        SCOPED_TRACE(sample);
        // Equal rates read frame 0 twice; the right sample of frame 1 sets the peak to 32767.
        EXPECT_EQ(Convert(StereoWav(8000, {sample, 0, 0, 32767}), 8000), (std::vector<int>{byte, byte}));
    }
}

TEST(Convert, RecordCountComesFromTheLoop)
{
    CWaveFile wf;
    const Bytes ten = TenSecondStereo();
    ASSERT_EQ(OpenMemory(wf, ten), 0);
    ASSERT_EQ(wf.m_dwSize, 1764000u);
    TargetFormat t;
    EXPECT_EQ(OutputSize(wf, t), 80000);
    EXPECT_EQ(Convert(ten, 8000).size(), 80000u);
    t.m_nTargetRate = 16000;
    EXPECT_EQ(OutputSize(wf, t), 160000);
    EXPECT_EQ(Convert(ten, 16000).size(), 160001u);
    EXPECT_EQ(ConvertedRecordCount(44100, 16000, 441000), 160001u);

    // One frame: 44100 to 8000, equal rates, 4000 to 8000.
    EXPECT_EQ(Convert(StereoWav(44100, {100, 0}), 8000).size(), 1u);
    EXPECT_EQ(Convert(StereoWav(8000, {100, 0}), 8000).size(), 1u);
    EXPECT_EQ(Convert(StereoWav(4000, {100, 0}), 8000).size(), 2u);
    // Half a frame: no record, the file is the zero byte alone.
    EXPECT_TRUE(Convert(StereoWav(8000, {100}), 8000).empty());
}

TEST(Convert, SilenceIsAllMidScale)
{
    for (int b : Convert(StereoWav(16000, std::vector<std::int16_t>(64, 0)), 8000))
        EXPECT_EQ(b, 0x80);
}

TEST(Convert, NormalisesToFullScaleAndSaturates)
{
    // Peak 16383: 16383 becomes 32767 (0xff); -32768 would wrap to -2 (0x80) if it were not
    // saturated; it stays -32768 (0x00).
    EXPECT_EQ(Convert(StereoWav(8000, {16383, 0, -32768, 0}), 4000), (std::vector<int>{0xff}));
    EXPECT_EQ(Convert(StereoWav(8000, {-32768, 16383, 0, 0, 0, 0}), 4000), (std::vector<int>{0x00, 0x80}));
    // Every nonzero sample is -32768: the peak is 0, the recording is left as it is.
    EXPECT_EQ(Convert(StereoWav(8000, {-32768, -32768, 0, 0}), 8000), (std::vector<int>{0x00, 0x00}));
    // The trailing half frame counts for the peak (2000) though it is never read or scaled:
    // 1000 * 32767 / 2000 = 16383.5, truncated to 16383: 63 + 128.
    EXPECT_EQ(Convert(StereoWav(8000, {1000, 0, 2000}), 8000), (std::vector<int>{0xbf}));
}

// The normalisation written out plainly, in place over 16-bit little-endian samples: the peak
// over byteCount / 2 samples (|-32768| never raises it), the scaling over the left and right
// samples of byteCount / 4 frames. The second opinion below checks the exporter against it.
void NormalizePeak(std::uint8_t* buffer, std::uint32_t byteCount)
{
    const auto at = [buffer](std::size_t i) { return S16At(buffer + 2 * i); };
    int peak = 0;
    for (std::size_t i = 0; i < byteCount / 2; ++i)
        if (at(i) != -32768)
            peak = std::max(peak, std::abs(int{at(i)}));
    if (peak == 0)
        return;  // silence, or a recording already at full scale in its negative samples
    for (std::size_t i = 0; i < byteCount / 4 * 2; ++i) {
        const int v = std::clamp(static_cast<int>(std::trunc(at(i) * (32767.0 / peak))), -32768, 32767);
        buffer[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        buffer[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
}

TEST(NormalizePeak, InPlaceScalingAsDefined)
{
    auto normalised = [](std::vector<std::int16_t> s) {
        Bytes b = Samples16(s);
        NormalizePeak(b.data(), static_cast<std::uint32_t>(b.size()));
        std::vector<std::int16_t> out(s.size());
        for (std::size_t i = 0; i < s.size(); ++i)
            out[i] = static_cast<std::int16_t>(b[2 * i] | b[2 * i + 1] << 8);
        return out;
    };
    // Already at full scale: unchanged.
    EXPECT_EQ(normalised({32767, -5, 7, -32767}), (std::vector<std::int16_t>{32767, -5, 7, -32767}));
    // For some peaks the product in double precision lands just below 32767.
    for (std::int16_t peak : std::vector<std::int16_t>{49, 95, 98, 109})
        EXPECT_EQ(normalised({peak, 0})[0], 32766) << peak;
    EXPECT_EQ(normalised({16383, -32768})[1], -32768);
    // The trailing sample of a half frame is counted for the peak but not scaled.
    EXPECT_EQ(normalised({100, 0, 200}), (std::vector<std::int16_t>{16383, 0, 200}));
    EXPECT_EQ(PeakOf(std::vector<std::int16_t>{-32768, -3, 2}.data(), 3), 3);
}

// The algorithm written out plainly, whole data in memory, as a second opinion on the
// streaming exporter over random recordings and rates.
std::vector<int> Reference(const std::vector<std::int16_t>& s, std::int32_t rate, std::int32_t target)
{
    Bytes b = Samples16(s);
    NormalizePeak(b.data(), static_cast<std::uint32_t>(b.size()));
    const std::vector<std::int16_t> v = SamplesOf16(b);
    std::vector<int> out;
    const std::size_t limit = v.size() / 2;
    const double step = static_cast<double>(rate) / target;
    double pos = 0;
    if (limit > 0)
        do {
            std::size_t f = static_cast<std::size_t>(pos) / 2 * 2;
            out.push_back((v[2 * f] / 256 + 128) & 0xFF);
            pos += step;
        } while (pos < static_cast<double>(limit));
    return out;
}

TEST(Convert, MatchesThePlainAlgorithmOnRandomRecordings)
{
    std::mt19937 rng(7);
    struct CCase {
        std::int32_t rate, target;
        int longest;  // samples
    };
    // A slow source stepped up makes many records per frame: fewer frames keep it quick. The
    // last is long enough for its halves to be scanned side by side.
    const CCase cases[] = {{44100, 8000, 300000}, {44100, 44100, 300000}, {48000, 11025, 300000},
                           {22050, 7, 300000},    {8000, 8000, 300000},   {4000, 8000, 3000},
                           {96000, 95999, 300000}, {11025, 1, 300000},    {3, 8000, 3000},
                           {44100, 8000, 1500000}};
    for (const auto& [rate, target, longest] : cases) {
        SCOPED_TRACE(std::to_string(rate) + " -> " + std::to_string(target));
        std::uniform_int_distribution<int> amp(1, 32767), len(longest == 1500000 ? longest : 0, longest);
        const int a = amp(rng);
        std::uniform_int_distribution<int> sample(-a, a);
        std::vector<std::int16_t> s(static_cast<std::size_t>(len(rng)) | 1u);  // odd: a trailing sample
        for (auto& x : s)
            x = static_cast<std::int16_t>(sample(rng));
        if (!s.empty())
            s[s.size() / 3] = -32768;
        const Bytes wav = StereoWav(static_cast<std::uint32_t>(rate), s);
        const std::vector<int> expected = Reference(s, rate, target);
        // The samples the first pass keeps: as many as it ships with, none, and a few (the rest
        // read again in the second pass).
        for (std::size_t kept : {SIZE_MAX, std::size_t{0}, std::size_t{1001}}) {
            SCOPED_TRACE(kept);
            testing::SetKeptSampleLimit(kept);
            EXPECT_EQ(Convert(wav, target), expected);
        }
        testing::SetKeptSampleLimit(SIZE_MAX);
    }
}

// ---- what SAVE writes ----

struct CSaveCase {
    const char* name;
    int channels, rate, bits, target;
    ESaveKind kind;
    std::uint16_t tag = 1;           // PCM
    std::uint32_t formatSize = 16;   // the "fmt " chunk's size
    std::uint16_t subFormat = 0;     // an extensible format's sub-format
};

void PrintTo(const CSaveCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveDecision : public ::testing::TestWithParam<CSaveCase> {};

TEST_P(SaveDecision, ChoosesTheExport)
{
    const auto& c = GetParam();
    CWaveFile wf;
    wf.m_nChannels = c.channels;
    wf.m_nSamplesPerSec = c.rate;
    wf.m_nBitsPerSample = c.bits;
    wf.m_wfx.wFormatTag = c.tag;
    wf.m_nFormatSize = c.formatSize;
    wf.m_wSubFormat = c.subFormat;
    TargetFormat t;
    t.m_nTargetRate = c.target;
    EXPECT_EQ(ChooseSaveKind(wf, t), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SaveDecision,
    ::testing::Values(CSaveCase{"mono8_at_target", 1, 8000, 8, 8000, ESaveKind::Raw},
                      CSaveCase{"mono8_other_rate", 1, 8000, 8, 7999, ESaveKind::Unsupported},
                      CSaveCase{"stereo16_at_target", 2, 8000, 16, 8000, ESaveKind::Converted},
                      CSaveCase{"stereo16", 2, 44100, 16, 8000, ESaveKind::Converted},
                      CSaveCase{"mono16", 1, 8000, 16, 8000, ESaveKind::Unsupported},
                      CSaveCase{"stereo8", 2, 8000, 8, 8000, ESaveKind::Unsupported},
                      CSaveCase{"stereo24", 2, 44100, 24, 8000, ESaveKind::Unsupported},
                      CSaveCase{"failed_open", 0, 0, 0, 8000, ESaveKind::Unsupported},
                      // Only PCM samples are copied or stepped: other codings would be noise.
                      CSaveCase{"ulaw_mono8_at_target", 1, 8000, 8, 8000, ESaveKind::Unsupported, 7, 18},
                      CSaveCase{"alaw_mono8_at_target", 1, 8000, 8, 8000, ESaveKind::Unsupported, 6, 18},
                      CSaveCase{"float_stereo16", 2, 44100, 16, 8000, ESaveKind::Unsupported, 3},
                      CSaveCase{"unknown_tag", 2, 44100, 16, 8000, ESaveKind::Unsupported, 0},
                      CSaveCase{"extensible_pcm", 2, 44100, 16, 8000, ESaveKind::Converted, 0xFFFE, 40, 1},
                      CSaveCase{"extensible_pcm_mono8", 1, 8000, 8, 8000, ESaveKind::Raw, 0xFFFE, 40, 1},
                      CSaveCase{"extensible_float", 2, 44100, 16, 8000, ESaveKind::Unsupported, 0xFFFE, 40, 3},
                      CSaveCase{"extensible_cut_short", 2, 44100, 16, 8000, ESaveKind::Unsupported, 0xFFFE, 18, 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Save, UnsupportedFormatWritesNothingAndKeepsAnExistingFile)
{
    CScratchDir dir;
    CWaveFile wf;
    ASSERT_EQ(wf.Open(dir.Write("in.wav", CWavBuilder().Fmt(1, 8000, 16).Data({1, 2}).Build())), 0);
    const std::string existing = dir.Write("old.txt", Bytes{'k', 'e', 'e', 'p'});
    CMessageRecorder messages;
    TargetFormat t;
    EXPECT_EQ(SaveHexText(wf, t, existing), EExportResult::Refused);
    EXPECT_EQ(SaveHexText(wf, t, dir.Path("new.txt")), EExportResult::Refused);
    EXPECT_EQ(messages.Texts(), "Error num channel\nError num channel\n");
    EXPECT_EQ(ReadFile(existing), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("new.txt")));
}

TEST(Save, StereoAtRateZeroIsRefusedWithAMessage)
{
    CScratchDir dir;
    CWaveFile wf;
    ASSERT_EQ(wf.Open(dir.Write("in.wav", StereoWav(0, {1, 2, 3, 4}))), 0);
    CMessageRecorder messages;
    TargetFormat t;
    EXPECT_EQ(SaveHexText(wf, t, dir.Path("out.txt")), EExportResult::Refused);
    EXPECT_EQ(messages.Texts(), std::string(text::kZeroSampleRate) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.txt")));
}

TEST(Save, TwiceWithoutReloadingGivesIdenticalFiles)
{
    CScratchDir dir;
    CWaveFile wf;
    ASSERT_EQ(wf.Open(dir.Write("in.wav", TenSecondStereo())), 0);
    TargetFormat t;
    ASSERT_EQ(SaveHexText(wf, t, dir.Path("a.txt")), EExportResult::Written);
    ASSERT_EQ(SaveHexText(wf, t, dir.Path("b.txt")), EExportResult::Written);
    const std::string a = ReadFile(dir.Path("a.txt"));
    EXPECT_EQ(a.size(), 400001u);
    EXPECT_EQ(a, ReadFile(dir.Path("b.txt")));
}

}  // namespace
}  // namespace quavel::test
