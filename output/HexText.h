// The hex text format: one five-character record "0x", high digit, low digit, "," for every
// output byte, lowercase digits, no line break, the last comma kept, and one zero byte that
// ends the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quavel {

inline constexpr std::size_t kRecordSize = 5;

char HexDigit(unsigned nibble);

// The records of all 256 byte values, each padded to 8 bytes so that one 8-byte store writes a
// record (the 3 spare bytes are overwritten by the next record or never counted).
const std::array<std::uint64_t, 256>& RecordTable();

// Writes the records of count bytes to out, which must have room for 5 * count + 3 bytes.
// Returns 5 * count.
std::size_t BuildRecords(const std::uint8_t* bytes, std::size_t count, char* out);

namespace testing {
// The ways of building records this processor can run, named, the fastest last (the one
// BuildRecords uses). They all write the same text.
using RecordBuilder = std::size_t (*)(const std::uint8_t* bytes, std::size_t count, char* out);
std::vector<std::pair<std::string, RecordBuilder>> RecordBuilders();
}  // namespace testing

}  // namespace quavel
