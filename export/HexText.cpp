/*
 * Turns bytes into text records of "0x", two lowercase hex digits and a comma. Each record is
 * built once into an 8-byte word of a 256-entry table, so BuildRecords makes one 8-byte copy per
 * input byte.
 */
#include "export/HexText.h"

#include <cstring>

namespace quavel {

char HexDigit(unsigned nibble)
{
    // Nibbles 0 to 9 map to '0' to '9', and 10 to 15 to 'a' to 'f'; for example, 11 gives 'a' + 1
    // = 'b'.
    return static_cast<char>(nibble < 10 ? '0' + nibble : 'a' + (nibble - 10));
}

const std::array<std::uint64_t, 256>& RecordTable()
{
    // Built on first use; a function-local static is initialised only once, even when threads
    // race.
    static const std::array<std::uint64_t, 256> table = [] {
        std::array<std::uint64_t, 256> t{};
        for (unsigned b = 0; b < 256; ++b) {
            // For example, b = 0x3c gives '0' 'x' '3' 'c' ',' followed by three zero bytes.
            char rec[8] = {'0', 'x', HexDigit(b >> 4), HexDigit(b & 15u), ',', 0, 0, 0};
            std::memcpy(&t[b], rec, sizeof rec);
        }
        return t;
    }();
    return table;
}

std::size_t BuildRecords(const std::uint8_t* bytes, std::size_t count, char* out)
{
    const auto& table = RecordTable();
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(out + i * kRecordSize, &table[bytes[i]], sizeof(std::uint64_t));
    return count * kRecordSize;
}

}  // namespace quavel
