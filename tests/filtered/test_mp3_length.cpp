// Whether an MP3 states its length, from bytes laid out by hand as the MPEG audio and Xing/VBRI
// layouts place them: where the tag sits after the frame header depends on the version and the
// channel mode, and an ID3v2 tag in front moves the first frame.
#include "filtered/Mp3Length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace quavel::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A layer III frame header: MPEG-1 (0xFB) or MPEG-2 (0xF3), 128 kbit/s, stereo or mono; then the
// tag at offset after the header's start, and room for the side information.
Bytes Frame(std::uint8_t version, bool mono, std::size_t offset, const char* tag, std::uint32_t flags)
{
    Bytes b(offset + 16, 0);
    b[0] = 0xFF;
    b[1] = version;
    b[2] = 0x90;
    b[3] = mono ? 0xC0 : 0x00;
    if (tag) {
        std::memcpy(b.data() + offset, tag, 4);
        for (int i = 0; i < 4; ++i)
            b[offset + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(flags >> (24 - 8 * i));
    }
    return b;
}

// An ID3v2 tag of size bytes (syncsafe, seven bits a byte), with a footer where footer is set.
// Its contents begin as a frame without a tag does (a cover picture may hold anything): only a
// scan that skips the tag meets the frame behind it first.
Bytes Id3(std::uint32_t size, bool footer)
{
    Bytes b{'I', 'D', '3', 4, 0, static_cast<std::uint8_t>(footer ? 0x10 : 0),
            static_cast<std::uint8_t>(size >> 21 & 0x7F), static_cast<std::uint8_t>(size >> 14 & 0x7F),
            static_cast<std::uint8_t>(size >> 7 & 0x7F), static_cast<std::uint8_t>(size & 0x7F)};
    b.resize(10 + size + (footer ? 10 : 0), 0);
    const Bytes inside = Frame(0xFB, false, 36, nullptr, 0);
    std::copy(inside.begin(), inside.begin() + 4, b.begin() + 10);
    return b;
}

Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool Stated(const Bytes& file)
{
    return Mp3LengthStated([&file](std::uint64_t offset, std::uint8_t* out, std::size_t size) -> std::size_t {
        if (offset >= file.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(size, file.size() - static_cast<std::size_t>(offset));
        std::memcpy(out, file.data() + offset, n);
        return n;
    });
}

TEST(Mp3Length, AXingInfoOrVbriHeaderWhereTheLayoutPutsItStatesTheLength)
{
    const struct {
        const char* name;
        Bytes file;
        bool stated;
    } cases[] = {
        {"MPEG-1 stereo Xing with frames", Frame(0xFB, false, 36, "Xing", 0x0F), true},
        {"MPEG-1 stereo Info", Frame(0xFB, false, 36, "Info", 0x01), true},
        {"Xing without its frames field", Frame(0xFB, false, 36, "Xing", 0x0E), false},
        {"MPEG-1 mono Xing", Frame(0xFB, true, 21, "Xing", 0x01), true},
        {"MPEG-2 stereo Xing", Frame(0xF3, false, 21, "Xing", 0x01), true},
        {"MPEG-2 mono Xing", Frame(0xF3, true, 13, "Xing", 0x01), true},
        {"Xing at the mono place of a stereo frame", Frame(0xFB, false, 21, "Xing", 0x01), false},
        {"VBRI", Frame(0xFB, false, 36, "VBRI", 0), true},
        {"no tag", Frame(0xFB, false, 36, nullptr, 0), false},
        {"behind an ID3v2 tag", Join(Id3(5000, false), Frame(0xFB, false, 36, "Xing", 0x01)), true},
        {"behind an ID3v2 tag with a footer", Join(Id3(200, true), Frame(0xFB, false, 36, "Xing", 0x01)), true},
        {"a stray byte before the frame", Join(Bytes{0}, Frame(0xFB, false, 36, "Xing", 0x01)), true},
        {"not MPEG audio", Bytes(64, 0x55), false},
        {"empty", Bytes{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Stated(c.file), c.stated) << c.name;
}

}  // namespace
}  // namespace quavel::test
