// Whether an MP3 states its length: decoders declare an MP3's frames from a header that counts
// them where the encoder wrote one, and otherwise reckon them from the file's size and first
// bitrate. Read from the file's bytes, whichever decoder decodes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quavel {

// Up to size bytes of the file from offset into out; how many came.
using PeekFn = std::function<std::size_t(std::uint64_t offset, std::uint8_t* out, std::size_t size)>;

// Whether the first MPEG audio frame, after any ID3v2 tag, is a Xing, Info or VBRI header that
// counts the stream's frames.
bool Mp3LengthStated(const PeekFn& peek);

}  // namespace quavel
