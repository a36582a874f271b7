#include "support/WavBuilder.h"

#include "exact/Export.h"
#include "output/HexText.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quavel::test {
namespace {

std::string RawExportOf(const Bytes& data)
{
    CWaveFile wf;
    EXPECT_EQ(OpenMemory(wf, CWavBuilder().Fmt(1, 8000, 8).Data(data).Build()), 0);
    std::ostringstream text;
    COutputFile out;
    out.OpenStream(text, "test");
    EXPECT_EQ(ExportRawHex(wf, out), EExportResult::Written);
    return text.str();
}

TEST(HexText, DigitsAreLowercase)
{
    const std::string expected = "0123456789abcdef";
    for (unsigned n = 0; n < 16; ++n)
        EXPECT_EQ(HexDigit(n), expected[n]);
}

TEST(HexText, RecordsOfEveryByteValue)
{
    Bytes all(256);
    for (unsigned b = 0; b < 256; ++b)
        all[b] = static_cast<std::uint8_t>(b);
    std::string text = RawExportOf(all);
    ASSERT_EQ(text.size(), 256u * 5 + 1);
    for (unsigned b = 0; b < 256; ++b) {
        char expect[6];
        std::snprintf(expect, sizeof expect, "0x%02x,", b);
        ASSERT_EQ(text.substr(b * 5, 5), expect) << b;
    }
    EXPECT_EQ(text.back(), '\0');
}

// Every way of building records this processor runs (the export itself uses only the fastest):
// all 256 byte values, lengths on both sides of the sixteen-byte groups, each record as printf
// writes it, and nothing touched beyond the 3 spare bytes the contract allows.
TEST(HexText, EveryRecordBuilderWritesTheSameText)
{
    Bytes data(600);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    for (const auto& [name, build] : testing::RecordBuilders()) {
        SCOPED_TRACE(name);
        for (std::size_t count : {0u, 1u, 15u, 16u, 17u, 47u, 64u, 100u, 600u}) {
            std::string text(count * 5 + 3 + 8, '#');
            ASSERT_EQ(build(data.data(), count, text.data()), count * 5) << count;
            for (std::size_t i = 0; i < count; ++i) {
                char expect[6];
                std::snprintf(expect, sizeof expect, "0x%02x,", data[i]);
                ASSERT_EQ(text.compare(i * 5, 5, expect), 0) << count << " " << i;
            }
            EXPECT_EQ(text.substr(count * 5 + 3), std::string(8, '#')) << count;
        }
    }
}

TEST(HexText, ExactFileContents)
{
    using namespace std::string_literals;
    EXPECT_EQ(RawExportOf({0x00, 0x7F, 0x80, 0xFF}), "0x00,0x7f,0x80,0xff,\0"s);
    EXPECT_EQ(RawExportOf({0xAB}), "0xab,\0"s);
    EXPECT_EQ(RawExportOf({}), "\0"s);
}

TEST(HexText, LargerThanOneBlockStaysExact)
{
    // More than one read block, and not a multiple of it.
    Bytes data(3 * (1u << 20) + 7);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 9));
    std::string text = RawExportOf(data);
    ASSERT_EQ(text.size(), data.size() * 5 + 1);
    for (std::size_t i = 0; i < data.size(); i += 4099) {
        char expect[6];
        std::snprintf(expect, sizeof expect, "0x%02x,", data[i]);
        ASSERT_EQ(text.compare(i * 5, 5, expect), 0) << i;
    }
}

}  // namespace
}  // namespace quavel::test
