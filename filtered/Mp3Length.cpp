#include "filtered/Mp3Length.h"

namespace quavel {
namespace {

// Whether the first MPEG audio frame in head is a Xing, Info or VBRI header that counts the
// stream's frames, as encoders write in front of the audio to state its length.
bool StatesFrameCount(const std::uint8_t* head, std::size_t size)
{
    const auto word = [&](std::size_t at) {
        return std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 | std::uint32_t{head[at + 2]} << 8 |
               head[at + 3];
    };
    for (std::size_t i = 0; i + 4 <= size; ++i) {
        // A frame's sync, a known version and layer III (Xing headers are layer III's).
        const std::uint8_t b = head[i + 1];
        if (head[i] != 0xFF || (b & 0xE0) != 0xE0 || (b & 0x18) == 0x08 || (b & 0x06) != 0x02)
            continue;
        const bool mpeg1 = (b & 0x18) == 0x18, mono = (head[i + 3] & 0xC0) == 0xC0;
        // The tag follows the header and the side information, whose size these two decide.
        const std::size_t xing = i + 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17)), vbri = i + 4 + 32;
        if (xing + 8 <= size && (word(xing) == 0x58696E67 || word(xing) == 0x496E666F))  // "Xing", "Info"
            return (word(xing + 4) & 1) != 0;  // the frames field is there
        return vbri + 4 <= size && word(vbri) == 0x56425249;  // "VBRI"
    }
    return false;
}

}  // namespace

bool Mp3LengthStated(const PeekFn& peek)
{
    // The audio starts after an ID3v2 tag, which may be large (a cover picture): its size is
    // in its header, seven bits a byte, a footer of 10 more where its flags say so.
    std::uint8_t id3[10] = {};
    std::uint64_t start = 0;
    if (peek(0, id3, sizeof id3) == sizeof id3 && id3[0] == 'I' && id3[1] == 'D' && id3[2] == '3')
        start = 10 + (std::uint64_t{id3[6] & 0x7Fu} << 21 | std::uint64_t{id3[7] & 0x7Fu} << 14 |
                      std::uint64_t{id3[8] & 0x7Fu} << 7 | std::uint64_t{id3[9] & 0x7Fu}) +
                (id3[5] & 0x10 ? 10 : 0);
    // The first frame lies within a few bytes of the tag's end (padding, a stray byte).
    std::uint8_t head[2048];
    return StatesFrameCount(head, peek(start, head, sizeof head));
}

}  // namespace quavel
