/*
 * Tests the WAV reader CWaveFile against layouts it must accept, inputs it must refuse, path
 * failures, data reads, and a 16 MiB run of zeros it must walk in few reads. Each case builds its
 * bytes with CWavBuilder and opens them through OpenMemory, a counting source or a file in a
 * CScratchDir. A CMessageRecorder collects the messages the reader raises. Expected offsets count
 * a 12-byte RIFF header, 8-byte chunk headers and a pad byte after each odd-sized chunk.
 */
#include "support/WavBuilder.h"

#include "res/Strings.h"
#include "wave/WaveFile.h"

#include <gtest/gtest.h>

namespace quavel::test {
namespace {

// One accepted layout: the bytes to open, the format fields the reader must adopt, the data size
// in bytes, and the absolute offset of the first data byte.
struct CReaderCase {
    const char* name;
    Bytes bytes;
    int channels, rate, bits;
    std::uint32_t size;
    std::uint64_t dataOffset;
};

// Lets gtest print a parameter by its name alone, so a failure names the layout instead of dumping
// its bytes.
void PrintTo(const CReaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReaderAccepts : public ::testing::TestWithParam<CReaderCase> {};

TEST_P(ReaderAccepts, AdoptsFormatAndFindsData)
{
    const CReaderCase& c = GetParam();
    CMessageRecorder messages;
    CWaveFile wf;
    // Streaming the recorded messages shows why a layout that should be accepted was refused.
    ASSERT_EQ(OpenMemory(wf, c.bytes), 0) << messages.Texts();
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_EQ(wf.m_nChannels, c.channels);
    EXPECT_EQ(wf.m_nSamplesPerSec, c.rate);
    EXPECT_EQ(wf.m_nBitsPerSample, c.bits);
    EXPECT_EQ(wf.m_dwSize, c.size);
    EXPECT_EQ(wf.m_ck.dwDataOffset, c.dataOffset);
    EXPECT_EQ(wf.Close(), 0);
}

Bytes Fmt40() {
    // An extensible format record: cbSize 22 and the extension, which the reader skips.
    Bytes b = CWavBuilder().Fmt(2, 48000, 16, 40, 0xFFFE).Data({1, 2, 3, 4}).Build();
    // Index 36 is cbSize: the fmt body starts after the 12-byte RIFF header and the 8-byte chunk
    // header, and cbSize follows its first 16 bytes. The data then begins at 12 + 48 + 8 = 68.
    b[20 + 16] = 22;
    return b;
}

// Data offsets as traced: canonical is 12 + 24 + 8 = 44. A 26-byte LIST adds 8 + 26 = 34, and a
// 5-byte junk chunk adds 8 + 5 + 1 pad = 14. Both an 18-byte fmt and a 17-byte fmt with its pad
// give 46. A 4048-byte junk chunk puts the data header at bytes 4092 to 4099, across offset 4096.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ReaderAccepts,
    ::testing::Values(
        CReaderCase{"canonical", CWavBuilder().Fmt(1, 8000, 8).Data({1, 2, 3}).Build(), 1, 8000, 8, 3, 44},
        CReaderCase{"list_between", CWavBuilder().Fmt(2, 44100, 16).Chunk("LIST", Bytes(26, 'x')).Data({1, 2, 3, 4}).Build(),
                    2, 44100, 16, 4, 44 + 34},
        CReaderCase{"odd_chunk_padded", CWavBuilder().Fmt(1, 8000, 8).Chunk("junk", Bytes(5, 'j')).Data({9}).Build(),
                    1, 8000, 8, 1, 44 + 14},
        CReaderCase{"fmt_18", CWavBuilder().Fmt(1, 22050, 8, 18).Data({7, 7}).Build(), 1, 22050, 8, 2, 46},
        CReaderCase{"fmt_40_extensible", Fmt40(), 2, 48000, 16, 4, 68},
        CReaderCase{"fmt_odd_17_padded", CWavBuilder().Fmt(1, 8000, 8, 17).Data({5}).Build(), 1, 8000, 8, 1, 46},
        CReaderCase{"tag_not_examined", CWavBuilder().Fmt(1, 11025, 4, 16, 2).Data({}).Build(), 1, 11025, 4, 0, 44},
        CReaderCase{"riff_after_other_top_level", [] {
                        // Eight header bytes, three of payload and one pad make the JUNK chunk 12
                        // bytes, so the RIFF form and every offset in it move up by 12.
                        Bytes b;
                        PutId(b, "JUNK");
                        PutU32(b, 3);
                        b.insert(b.end(), {1, 2, 3, 0});
                        Bytes w = CWavBuilder().Fmt(1, 8000, 8).Data({4}).Build();
                        b.insert(b.end(), w.begin(), w.end());
                        return b;
                    }(), 1, 8000, 8, 1, 12 + 44},
        // The next header straddles the end of the first block the walk reads ahead.
        CReaderCase{"header_across_read_block", CWavBuilder().Fmt(1, 8000, 8).Chunk("junk", Bytes(4048, 'j')).Data({6}).Build(),
                    1, 8000, 8, 1, 4100}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ReaderAccepts, FmtOf16LeavesCbSizeZeroAnd18ReadsIt)
{
    // A 16-byte fmt has no cbSize field, so the reader must report 0; with 18 bytes it takes the
    // value stored at index 36.
    Bytes b16 = CWavBuilder().Fmt(1, 8000, 8, 16).Data({}).Build();
    Bytes b18 = CWavBuilder().Fmt(1, 8000, 8, 18).Data({}).Build();
    b18[20 + 16] = 0x34;  // cbSize
    CWaveFile a, b;
    ASSERT_EQ(OpenMemory(a, b16), 0);
    ASSERT_EQ(OpenMemory(b, b18), 0);
    EXPECT_EQ(a.m_wfx.cbSize, 0);
    EXPECT_EQ(b.m_wfx.cbSize, 0x34);
}

struct CRefusal {
    const char* name;
    Bytes bytes;
    int code;  // 0: any nonzero
};

void PrintTo(const CRefusal& c, std::ostream* os)
{
    *os << c.name;
}

class ReaderRefuses : public ::testing::TestWithParam<CRefusal> {};

TEST_P(ReaderRefuses, WithCWaveFileErrorAndZeroFormat)
{
    const CRefusal& c = GetParam();
    CMessageRecorder messages;
    CWaveFile wf;
    int rc = OpenMemory(wf, c.bytes);
    if (c.code)
        EXPECT_EQ(rc, c.code);
    else
        EXPECT_NE(rc, 0);
    // Every refusal raises exactly one message, the generic wave-file error with the exclamation
    // icon, whatever the cause.
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].strText, text::kWaveFileError);
    EXPECT_EQ(messages.Messages()[0].eIcon, EMessageIcon::Exclamation);
    // The size and format fields stay zero even where a valid fmt was read before the refusal, as
    // in missing_data.
    EXPECT_EQ(wf.m_dwSize, 0u);
    EXPECT_EQ(wf.m_nChannels, 0);
    EXPECT_EQ(wf.m_nSamplesPerSec, 0);
    EXPECT_EQ(wf.m_nBitsPerSample, 0);
}

// header_only is a RIFF WAVE header with no chunks. In chunk_size_past_end_hides_data the LIST
// size carries the walk past the end, so the data chunk after it is never reached.
INSTANTIATE_TEST_SUITE_P(
    Broken, ReaderRefuses,
    ::testing::Values(
        CRefusal{"empty", {}, 0},
        CRefusal{"not_riff", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0},
        CRefusal{"form_not_wave", CWavBuilder().Fmt(1, 8000, 8).Data({1}).Build("AVI "), 0},
        CRefusal{"missing_data", CWavBuilder().Fmt(2, 44100, 16).Build(), 0},
        CRefusal{"missing_fmt", CWavBuilder().Data({1, 2}).Build(), 0},
        CRefusal{"data_before_fmt", CWavBuilder().Data({1, 2}).Fmt(1, 8000, 8).Build(), 0},
        CRefusal{"fmt_cut_short", [] {
                     Bytes b = CWavBuilder().Fmt(1, 8000, 8).Build();
                     // Without a data chunk, fmt is the last chunk, so cutting 6 bytes leaves 10
                     // of its declared 16 body bytes. This is the only case held to a specific
                     // code.
                     b.resize(b.size() - 6);
                     return b;
                 }(), kWaveErrShortFormat},
        CRefusal{"header_only", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0},
        CRefusal{"chunk_size_past_end_hides_data",
                 CWavBuilder().Fmt(1, 8000, 8).ChunkDeclared("LIST", 0xFFFFFFF0u, {1, 2}).Data({3}).Build(), 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ReaderOpen, EmptyPathAndMissingFileAreRefusedWithTheirMessages)
{
    CMessageRecorder messages;
    CWaveFile a, b;
    // An empty path gets its own code but the generic wave-file error message; a path that cannot
    // be opened gets the open-failed message. Close returns 0 after either failure.
    EXPECT_EQ(a.Open(""), kWaveErrEmptyPath);
    EXPECT_NE(b.Open("/nonexistent/quavel/x.wav"), 0);
    ASSERT_EQ(messages.Messages().size(), 2u);
    EXPECT_EQ(messages.Messages()[0].strText, text::kWaveFileError);
    EXPECT_EQ(messages.Messages()[1].strText, text::kWaveOpenFailed);
    EXPECT_EQ(a.Close(), 0);
    EXPECT_EQ(b.Close(), 0);
}

TEST(ReaderOpen, AFolderIsNotAWaveFile)
{
    CMessageRecorder messages;
    CScratchDir dir;
    CWaveFile wf;
    // The only message is the open-failed one, as for a missing file, not the wave-file error.
    EXPECT_NE(wf.Open(dir.Root().string()), 0);
    EXPECT_EQ(messages.Texts(), std::string(text::kWaveOpenFailed) + "\n");
}

TEST(ReaderData, DataDeclaredLongerThanTheFileIsClampedToTheBytesPresent)
{
    // The data chunk claims 0xFFFFFFFF bytes but only 3 follow. m_dwSize is clamped to 3, while
    // m_dwDeclaredSize keeps the claim.
    Bytes b = CWavBuilder().Fmt(1, 8000, 8).ChunkDeclared("data", 0xFFFFFFFFu, {10, 20, 30}, false).Build();
    CMessageRecorder messages;
    CWaveFile wf;
    ASSERT_EQ(OpenMemory(wf, b), 0);
    EXPECT_EQ(wf.m_dwSize, 3u);
    EXPECT_EQ(wf.m_dwDeclaredSize, 0xFFFFFFFFu);
    // The 0xEE fill shows that ReadData writes only the clamped 3 bytes and nothing after them.
    Bytes got(8, 0xEE);
    EXPECT_EQ(wf.ReadData(got.data()), 3u);
    EXPECT_EQ(got, (Bytes{10, 20, 30, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(ReaderData, EveryReadDeliversThePayloadFromItsFirstByteAndRangesStayInside)
{
    Bytes payload(1000);
    // i * 7 wraps modulo 256, and 7 is odd, so a read shifted by any offset below 256 yields
    // different bytes.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i * 7);
    CScratchDir dir;
    // Through a real file, with a chunk after the data that must not leak into it.
    std::string path = dir.Write("in.wav", CWavBuilder().Fmt(1, 8000, 8).Data(payload).Chunk("LIST", Bytes(9, 0xAA)).Build());
    CWaveFile wf;
    ASSERT_EQ(wf.Open(path), 0);
    Bytes first(1000), second(1000);
    EXPECT_EQ(wf.ReadData(first.data()), 1000u);
    // The second ReadData again starts at the first payload byte, so ReadData does not advance a
    // read position.
    EXPECT_EQ(wf.ReadData(second.data()), 1000u);
    EXPECT_EQ(first, payload);
    EXPECT_EQ(second, payload);
    Bytes range(100);
    // From 950, asking 100 bytes gets the 50 left before the payload ends. From 1000 it gets none,
    // so the 9-byte LIST after the data never appears in a range.
    EXPECT_EQ(wf.ReadRange(950, range.data(), 100), 50u);
    EXPECT_TRUE(std::equal(range.begin(), range.begin() + 50, payload.begin() + 950));
    EXPECT_EQ(wf.ReadRange(1000, range.data(), 1), 0u);
    EXPECT_EQ(wf.Close(), 0);
    EXPECT_EQ(wf.ReadRange(0, range.data(), 1), 0u);
}

// Passes every read to memory and counts them.
class CCountingSource final : public IByteSource {
public:
    // The counter is held by reference. It is declared in the test before the CWaveFile that takes
    // this source, so it is still alive when that object is destroyed.
    CCountingSource(Bytes bytes, std::size_t& reads) : m_inner(MakeMemorySource(std::move(bytes))), m_nReads(reads) {}
    std::uint64_t Size() const override { return m_inner->Size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override
    {
        ++m_nReads;
        return m_inner->ReadAt(offset, buffer, count);
    }

private:
    std::unique_ptr<IByteSource> m_inner;
    std::size_t& m_nReads;
};

// A run of zeros with bytes placed before and after it, the result Open must return, and the data
// offset expected when it succeeds.
struct CZerosCase {
    const char* name;
    Bytes before, after;  // around 16 MiB of zeros: chunk headers of id 0 and size 0
    int result;
    std::uint64_t dataOffset;
};

void PrintTo(const CZerosCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReaderWalksZeros : public ::testing::TestWithParam<CZerosCase> {};

// A run of empty chunks is walked 8 bytes at a time: each one read on its own made 16 MiB of
// zeros two million system calls.
TEST_P(ReaderWalksZeros, InBlocksAndWithTheSameVerdict)
{
    const CZerosCase& c = GetParam();
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    Bytes bytes = c.before;
    bytes.resize(bytes.size() + 16 * kMiB, 0);
    bytes.insert(bytes.end(), c.after.begin(), c.after.end());
    std::size_t reads = 0;
    CMessageRecorder messages;
    CWaveFile wf;
    EXPECT_EQ(wf.Open(std::make_unique<CCountingSource>(std::move(bytes), reads), "zeros.wav"), c.result);
    // At most 64 reads for 16 MiB means each read covers, on average, at least 256 KiB.
    EXPECT_LE(reads, 4 * 16u);
    // A refusal raises exactly one message; a success raises none.
    EXPECT_EQ(messages.Messages().size(), c.result == 0 ? 0u : 1u) << messages.Texts();
    if (c.result == 0) {
        EXPECT_EQ(wf.m_ck.dwDataOffset, c.dataOffset);
    }
}

// A RIFF WAVE header alone, with the given declared size and no chunks.
Bytes RiffOpen(std::uint32_t size)
{
    Bytes b;
    PutId(b, "RIFF");
    PutU32(b, size);
    PutId(b, "WAVE");
    return b;
}

// A built WAV's chunks without the RIFF header before them.
Bytes Chunks(Bytes wav)
{
    wav.erase(wav.begin(), wav.begin() + 12);
    return wav;
}

Bytes FmtThenZeros()
{
    // A declared size of 0xFFFFFFF0 reaches far beyond 16 MiB, so the zeros that follow lie inside
    // the form.
    Bytes b = RiffOpen(0xFFFFFFF0u);
    Bytes fmt = Chunks(CWavBuilder().Fmt(1, 8000, 8).Build());
    b.insert(b.end(), fmt.begin(), fmt.end());
    return b;
}

// In then_a_wav the zeros come before a whole WAV, so its data is at 16 MiB + 44. In
// between_fmt_and_data, 12 + 24 bytes of header and fmt, then the zeros, then the 8-byte data
// header give the same offset.
INSTANTIATE_TEST_SUITE_P(
    SixteenMiB, ReaderWalksZeros,
    ::testing::Values(CZerosCase{"nothing_else", {}, {}, kWaveErrChunkNotFound, 0},
                      CZerosCase{"then_a_wav", {}, CWavBuilder().Fmt(1, 8000, 8).Data({1}).Build(), 0, (16u << 20) + 44},
                      CZerosCase{"inside_riff", RiffOpen(0xFFFFFFF0u), {}, kWaveErrChunkNotFound, 0},
                      CZerosCase{"between_fmt_and_data", FmtThenZeros(), Chunks(CWavBuilder().Data({1}).Build()), 0,
                                 (16u << 20) + 44}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ReaderData, RateOf2To31OrMoreReadsNegative)
{
    CWaveFile wf;
    // The file's 32-bit rate 0xFFFFFFFF lands in the signed m_nSamplesPerSec as -1, and Open still
    // succeeds.
    ASSERT_EQ(OpenMemory(wf, CWavBuilder().Fmt(2, 0xFFFFFFFFu, 16).Data({}).Build()), 0);
    EXPECT_EQ(wf.m_nSamplesPerSec, -1);
}

}  // namespace
}  // namespace quavel::test
