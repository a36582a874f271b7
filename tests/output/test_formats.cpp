// The formats beside the hex text: the C header (compiled by a real compiler and its bytes
// compared with the text export) and the preview WAV (read back with the reader).
#include "support/Tools.h"
#include "support/WavBuilder.h"

#include "output/CArray.h"
#include "exact/Export.h"
#include "res/Strings.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quavel::test {
namespace {

using namespace std::string_literals;

// Runs the hex text export of wf at target into a string and fails the test unless it reports
// Written. The other formats are checked against this text.
std::string TextExport(CWaveFile& wf, const TargetFormat& target)
{
    std::ostringstream text;
    COutputFile out;
    out.OpenStream(text, "text");
    EXPECT_EQ(SaveHexText(wf, target, out), EExportResult::Written);
    return text.str();
}

// The bytes the text's records stand for.
Bytes RecordBytes(const std::string& text)
{
    Bytes bytes;
    // Each record takes five characters, with its two hex digits at offsets 2 and 3. The loop
    // stops once fewer than five characters remain, so a trailing partial record adds no byte.
    for (std::size_t i = 0; i + 5 <= text.size(); i += 5)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
    return bytes;
}

std::vector<std::int16_t> Noise(std::size_t count, unsigned seed)
{
    std::vector<std::int16_t> s(count);
    for (auto& v : s) {
        // A linear congruential step, so each seed gives the same samples on every run. The
        // state's top 16 bits, taken modulo 20000 and lowered by 10000, land in [-10000, 9999].
        // Seed 1 gives state 1103527590, top bits 16838 and sample 6838.
        seed = seed * 1103515245u + 12345u;
        v = static_cast<std::int16_t>(static_cast<int>(seed >> 16) % 20000 - 10000);
    }
    return s;
}

Bytes Ramp(std::size_t count)
{
    Bytes b(count);
    // The byte wraps modulo 256: i = 0 gives 5, i = 1 gives 42, and i = 7 gives 264 - 256 = 8.
    for (std::size_t i = 0; i < count; ++i)
        b[i] = static_cast<std::uint8_t>(i * 37 + 5);
    return b;
}

// label names the instantiated test, wav is the whole input file, rate is the target rate, perLine
// is the records per array line, and progmem is copied into the format.
struct CArrayCase {
    const char* label;
    Bytes wav;
    std::int32_t rate;
    std::size_t perLine;
    bool progmem;
};

class CArrayHeader : public ::testing::TestWithParam<CArrayCase> {};

TEST_P(CArrayHeader, CompilesAsCAndCxxAndHoldsTheRecordsOfTheText)
{
    const CArrayCase& c = GetParam();
    CScratchDir dir;
    CWaveFile wf;
    ASSERT_EQ(wf.Open(dir.Write("in.wav", c.wav)), 0);
    TargetFormat target;
    target.m_nTargetRate = c.rate;
    const std::string text = TextExport(wf, target);

    // The format starts from what CArrayFormatFor derives for this file and rate under the name
    // snd, then takes the case's line width and progmem flag. The header must hold the same bytes
    // the text export gave for the same target.
    CCArrayFormat format = CArrayFormatFor(wf, c.rate, "snd");
    format.nPerLine = c.perLine;
    format.bProgmem = c.progmem;
    COutputFile out;
    ASSERT_TRUE(out.OpenFile(dir.Path("snd.h")));
    CCArraySink sink(out, format);
    ASSERT_EQ(SaveSamples(wf, target, sink), EExportResult::Written);

    const std::string header = ReadFile(dir.Path("snd.h"));
    // Each text record is five characters, so this is the byte count that the header's lines and
    // snd_LENGTH must match.
    const std::size_t records = text.size() / 5;
    // Every full line holds perLine records, the last one the rest.
    const std::size_t first = header.find("    0x"), last = header.find("\n};");
    ASSERT_NE(first, std::string::npos);
    std::istringstream lines(header.substr(first, last - first));
    std::size_t seen = 0;
    // An array line is a four-space indent, then five-character records joined by single spaces. A
    // line of n records is therefore 4 + 6n - 1 characters, and (size + 1 - 4) / 6 recovers n.
    // With perLine 7, a full line is 45 characters and counts 7.
    for (std::string line; std::getline(lines, line); seen += (line.size() + 1 - 4) / 6) {
        // Only lines with more records after them are checked for full width, since the last line
        // may be shorter. In MonoShortLastLine, 23 bytes at 7 a line end with a line of 2.
        if (seen + c.perLine < records) {
            ASSERT_EQ(line.size(), 4 + 6 * c.perLine - 1) << line;
        }
    }
    EXPECT_EQ(seen, records);
    EXPECT_NE(header.find("from in.wav"), std::string::npos);

    // A program that prints the array as the text's records; a second unit includes the header
    // without using it, and includes it twice.
    std::ofstream(dir.Path("main.c")) << "#include <stdio.h>\n#include \"snd.h\"\n"
                                         "int main(void)\n{\n    size_t i;\n    printf(\"%d %d \", snd_RATE, snd_LENGTH);\n"
                                         "    for (i = 0; i < sizeof snd; ++i)\n        printf(\"0x%02x,\", snd[i]);\n"
                                         "    return 0;\n}\n";
    // The header is included twice in one unit, and the second unit never uses it. This must still
    // build under -Werror, and both units must link into one program.
    std::ofstream(dir.Path("other.c")) << "#include \"snd.h\"\n#include \"snd.h\"\nint other;\n";
    const std::string d = dir.Root().string() + "/";
    // The same sources are built as C99 and, through -x c++, as C++, and both builds must be
    // warning-free.
    ASSERT_EQ(RunTool({QUAVEL_C_COMPILER, "-std=c99", "-Wall", "-Wextra", "-Werror", "-o", d + "c", d + "main.c", d + "other.c"}), 0);
    ASSERT_EQ(RunTool({QUAVEL_CXX_COMPILER, "-x", "c++", "-Wall", "-Wextra", "-Werror", "-o", d + "cxx", d + "main.c", d + "other.c"}), 0);
    // The program prints the rate, the length, then each byte as 0x%02x followed by a comma. Its
    // output must equal the text without the text's final character.
    const std::string expected = std::to_string(c.rate) + " " + std::to_string(records) + " " + text.substr(0, text.size() - 1);
    for (const char* program : {"c", "cxx"}) {
        ASSERT_EQ(RunTool({d + program}, {.strOut = d + program + ".out"}), 0);
        EXPECT_EQ(ReadFile(d + program + ".out"), expected) << program;
    }
}

// The lambda at the end turns each label into the instantiated test's name.
INSTANTIATE_TEST_SUITE_P(
    Sources, CArrayHeader,
    ::testing::Values(
        // Converted, the count of bytes known only by walking the positions.
        CArrayCase{"StereoTo8000", StereoWav(44100, Noise(2 * 1000, 1)), 8000, 16, false},
        // Copied byte for byte, the last line short, in flash on AVR.
        CArrayCase{"MonoShortLastLine",
                   CWavBuilder().Fmt(1, 8000, 8).Data(Ramp(23)).Build(),
                   8000, 7, true},
        // A step that is no whole number, one byte a line.
        CArrayCase{"StereoOddStep", StereoWav(11025, Noise(2 * 301, 7)), 3000, 1, false}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(CArray, NothingToPutInAnArrayIsRefusedAndWritesNothing)
{
    CScratchDir dir;
    CWaveFile wf;
    // A valid 8-bit mono WAV whose data chunk is empty, opened from memory.
    ASSERT_EQ(OpenMemory(wf, CWavBuilder().Fmt(1, 8000, 8).Data({}).Build()), 0);
    const std::string path = dir.Path("empty.h");
    COutputFile out;
    ASSERT_TRUE(out.OpenFile(path));
    CCArraySink sink(out, CArrayFormatFor(wf, 8000, "empty"));
    CMessageRecorder messages;
    // The sink's output file was opened before the refusal, yet the scratch folder must be empty
    // afterwards. The one recorded message names the header's path.
    EXPECT_EQ(SaveSamples(wf, TargetFormat{}, sink), EExportResult::Refused);
    EXPECT_EQ(messages.Texts(), FormatText(text::kNoSamplesForArray, path) + "\n");
    EXPECT_TRUE(dir.Entries().empty());
}

// A sink given more or fewer bytes than it announced fails instead of writing a header or a
// WAV whose length is wrong.
TEST(Formats, AnnouncedCountIsChecked)
{
    CScratchDir dir;
    COutputFile a, b;
    ASSERT_TRUE(a.OpenFile(dir.Path("a.h")));
    ASSERT_TRUE(b.OpenFile(dir.Path("b.wav")));
    CCArrayFormat format;
    format.strName = "x";
    CCArraySink array(a, format);
    CPreviewWavSink preview(b, 8000);
    CMessageRecorder messages;
    for (ISampleSink* sink : {static_cast<ISampleSink*>(&array), static_cast<ISampleSink*>(&preview)}) {
        const std::uint8_t two[2] = {1, 2};
        // CStreamHeader(3) announces three bytes but only two are put, so End must fail for each
        // sink. Abort then runs before the next sink is tried.
        ASSERT_EQ(sink->Begin(CStreamHeader(3)), EExportResult::Written);
        ASSERT_TRUE(sink->Put(two, 2));
        EXPECT_FALSE(sink->End());
        sink->Abort();
    }
    // Expects one message per failing sink, and neither a.h nor b.wav may remain.
    EXPECT_EQ(messages.Messages().size(), 2u);
    EXPECT_TRUE(dir.Entries().empty());
}

// rate is both the export's target rate and the rate of the preview WAV.
struct PreviewCase {
    const char* label;
    Bytes wav;
    std::int32_t rate;
};

class Preview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(Preview, HoldsTheRecordsAsAMono8BitWavAndLeavesTheTextAsItIs)
{
    const PreviewCase& c = GetParam();
    CScratchDir dir;
    CWaveFile wf;
    ASSERT_EQ(OpenMemory(wf, c.wav), 0);
    TargetFormat target;
    target.m_nTargetRate = c.rate;
    const std::string alone = TextExport(wf, target);

    COutputFile text, wav;
    ASSERT_TRUE(text.OpenFile(dir.Path("out.txt")));
    ASSERT_TRUE(wav.OpenFile(dir.Path("preview.wav")));
    CHexTextSink hex(text);
    CPreviewWavSink preview(wav, c.rate);
    // The tee feeds the hex text and the preview WAV from one export. The text written this way
    // must equal the one exported alone.
    CTeeSink both(hex, preview);
    ASSERT_EQ(SaveSamples(wf, target, both), EExportResult::Written);
    EXPECT_EQ(ReadFile(dir.Path("out.txt")), alone);

    CWaveFile back;
    ASSERT_EQ(back.Open(dir.Path("preview.wav")), 0);
    EXPECT_EQ(back.m_nChannels, 1);
    EXPECT_EQ(back.m_nBitsPerSample, 8);
    EXPECT_EQ(back.m_nSamplesPerSec, c.rate);
    EXPECT_EQ(back.m_wfx.wFormatTag, 1);
    // In mono 8-bit PCM one frame is one byte, so the average byte rate equals the sample rate.
    EXPECT_EQ(back.m_wfx.nAvgBytesPerSec, static_cast<std::uint32_t>(c.rate));
    Bytes samples(back.m_dwSize);
    back.ReadData(samples.data());
    EXPECT_EQ(samples, RecordBytes(alone));
    // 44 header bytes come first, then the samples, plus a pad byte when their count is odd, since
    // RIFF chunks are padded to even length. RawOddLength's 3 bytes make a 48-byte file.
    EXPECT_EQ(std::filesystem::file_size(dir.Path("preview.wav")), 44 + samples.size() + samples.size() % 2);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, Preview,
    ::testing::Values(PreviewCase{"Converted", StereoWav(22050, Noise(2 * 2205, 3)), 8000},
                      PreviewCase{"RawOddLength", CWavBuilder().Fmt(1, 4000, 8).Data({0, 128, 255}).Build(), 4000}),
    [](const auto& p) { return std::string(p.param.label); });

// The sample formats of the filtered conversion in the same sinks.

// The header of each format compiles warning-free as C99 and C++ and prints back its values, the
// extremes of each type among them.
TEST(FilteredSinks, CArrayOfEachFormatCompilesAndHoldsItsSamples)
{
    // bytes are the raw sample bytes fed to the sink, type is the C type the header must declare,
    // and values is what the program must print. 16-bit samples are little-endian, so 0x00 0x80
    // reads as -32768 and 0x34 0x12 as 4660.
    struct {
        ESampleFormat format;
        Bytes bytes;
        const char* type;
        const char* values;
    } cases[] = {
        {ESampleFormat::U8, {0x00, 0x80, 0xff}, "uint8_t", "0 128 255"},
        {ESampleFormat::S8, {0x80, 0xff, 0x00, 0x01, 0x7f}, "int8_t", "-128 -1 0 1 127"},
        {ESampleFormat::S16, {0x00, 0x80, 0xff, 0xff, 0x00, 0x00, 0xff, 0x7f, 0x34, 0x12}, "int16_t",
         "-32768 -1 0 32767 4660"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CScratchDir dir;
        CCArrayFormat format;
        format.strName = "snd";
        // Two samples a line, so every case, holding at least three samples, spans at least two
        // lines.
        format.nPerLine = 2;
        format.eFormat = c.format;
        COutputFile out;
        ASSERT_TRUE(out.OpenFile(dir.Path("snd.h")));
        CCArraySink sink(out, format);
        ASSERT_EQ(sink.Begin(CStreamHeader(c.bytes.size(), c.format)), EExportResult::Written);
        // The bytes one at a time: a 16-bit sample split across two Puts.
        for (std::uint8_t b : c.bytes)
            ASSERT_TRUE(sink.Put(&b, 1));
        ASSERT_TRUE(sink.End() && sink.Commit());
        const std::string header = ReadFile(dir.Path("snd.h"));
        EXPECT_NE(header.find(std::string("static const ") + c.type + " snd[snd_LENGTH]"), std::string::npos);
        std::ofstream(dir.Path("main.c")) << "#include <stdio.h>\n#include \"snd.h\"\nint main(void) {\n"
                                             "    for (unsigned i = 0; i < snd_LENGTH; ++i)\n"
                                             "        printf(i ? \" %d\" : \"%d\", (int)snd[i]);\n    return 0;\n}\n";
        const std::string d = dir.Root().string() + "/";
        // -o ends the flags, so the path placed right after them names the program. -Wconversion
        // and -Wpedantic make this build stricter than the header test above.
        const std::vector<std::string> flags = {"-Wall", "-Wextra", "-Wconversion", "-Wpedantic", "-Werror", "-o"};
        ASSERT_EQ(RunTool(Args({{QUAVEL_C_COMPILER, "-std=c99"}, flags, {d + "c", d + "main.c"}})), 0) << header;
        ASSERT_EQ(RunTool(Args({{QUAVEL_CXX_COMPILER, "-x", "c++"}, flags, {d + "cxx", d + "main.c"}})), 0) << header;
        for (const char* program : {"c", "cxx"}) {
            ASSERT_EQ(RunTool({d + program}, {.strOut = d + program + ".out"}), 0);
            EXPECT_EQ(ReadFile(d + program + ".out"), c.values) << program;
        }
    }
}

TEST(FilteredSinks, PreviewWavIsWhatTheBoardPlays)
{
    const Bytes bytes = {0x80, 0x00, 0x7f, 0xff};
    // U8 bytes reach the WAV unchanged as 8-bit, and S16 bytes reach it unchanged as 16-bit
    // little-endian. S8 bytes come out with their top bit flipped: 0x80 (-128) becomes 0x00 and
    // 0x7f (127) becomes 0xff.
    struct {
        ESampleFormat format;
        int bits;
        Bytes data;
    } cases[] = {{ESampleFormat::U8, 8, bytes}, {ESampleFormat::S8, 8, {0x00, 0x80, 0xff, 0x7f}},
                 {ESampleFormat::S16, 16, bytes}};
    for (const auto& c : cases) {
        std::ostringstream wav;
        COutputFile out;
        out.OpenStream(wav, "preview.wav");
        CPreviewWavSink sink(out, 11025);
        ASSERT_EQ(sink.Begin(CStreamHeader(bytes.size(), c.format)), EExportResult::Written);
        ASSERT_TRUE(sink.Put(bytes.data(), bytes.size()) && sink.End());
        const std::string s = wav.str();
        CWaveFile back;
        // The written WAV is parsed straight from the stream's bytes, with no file on disk.
        ASSERT_EQ(back.Open(MakeMemorySource(Bytes(s.begin(), s.end())), "p.wav"), 0);
        EXPECT_EQ(back.m_nBitsPerSample, c.bits);
        EXPECT_EQ(back.m_nChannels, 1);
        EXPECT_EQ(back.m_nSamplesPerSec, 11025);
        Bytes data(back.m_dwSize);
        back.ReadData(data.data());
        EXPECT_EQ(data, c.data);
    }
}

}  // namespace
}  // namespace quavel::test
