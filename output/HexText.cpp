/*
 * Turns bytes into hex text records of "0x", two lowercase digits and ",". A table of 256 records,
 * each padded to 8 bytes, serves the one-by-one builder. On x86 with GCC-style compilers, an SSSE3
 * builder converts 16 bytes per iteration with shuffle masks computed at compile time and hands
 * the tail to the one-by-one builder. RecordBuilders lists the builders this processor can run,
 * the fastest last, and BuildRecords takes the last one once on its first call.
 */
#include "output/HexText.h"

#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace quavel {

char HexDigit(unsigned nibble)
{
    // nibble must be 0 to 15; 11, for example, gives 'b'.
    return static_cast<char>(nibble < 10 ? '0' + nibble : 'a' + (nibble - 10));
}

const std::array<std::uint64_t, 256>& RecordTable()
{
    static const std::array<std::uint64_t, 256> table = [] {
        std::array<std::uint64_t, 256> t{};
        for (unsigned b = 0; b < 256; ++b) {
            // memcpy keeps the characters' byte order in the 64-bit entry whatever the endianness,
            // so copying the entry back out writes them in text order; the last three bytes are
            // zero.
            char rec[8] = {'0', 'x', HexDigit(b >> 4), HexDigit(b & 15u), ',', 0, 0, 0};
            std::memcpy(&t[b], rec, sizeof rec);
        }
        return t;
    }();
    return table;
}

namespace {

std::size_t BuildRecordsOneByOne(const std::uint8_t* bytes, std::size_t count, char* out)
{
    const auto& table = RecordTable();
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(out + i * kRecordSize, &table[bytes[i]], sizeof(std::uint64_t));
    return count * kRecordSize;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QUAVEL_SIXTEEN_AT_A_TIME 1

// Sixteen bytes make 80 bytes of text, five 16-byte stores. The hex digits come from a byte
// shuffle over the sixteen digits, are paired high with low, and each store takes its pairs by
// one more shuffle (from the pairs of bytes 0-7, of bytes 8-15, or both for the store in the
// middle) and its "0x" and "," from a constant.
struct CSixteenLayout {
    std::uint8_t fromLow[5][16];   // where each text byte's digit is in the pairs of bytes 0-7
    std::uint8_t fromHigh[5][16];  // ... of bytes 8-15; 0x80: not from there
    char fixed[5][16];             // '0', 'x', ',' where they go, 0 elsewhere
};

constexpr CSixteenLayout MakeSixteenLayout()
{
    CSixteenLayout l{};
    for (unsigned p = 0; p < 80; ++p) {
        // For example, p = 37 is record 7, field 2 (the high digit), in store 2 at offset 5, so
        // fromLow[2][5] becomes 14, the high digit of byte 7 in the pairs.
        const unsigned record = p / 5, field = p % 5, store = p / 16, at = p % 16;
        // In a pshufb mask a byte with its top bit set yields zero, so unused positions stay clear
        // for the OR with the fixed text.
        l.fromLow[store][at] = l.fromHigh[store][at] = 0x80;
        l.fixed[store][at] = field == 0 ? '0' : field == 1 ? 'x' : field == 4 ? ',' : 0;
        if (field == 2 || field == 3) {
            // The pairs hold byte k's high digit at 2k and its low digit at 2k + 1, with k counted
            // within its half of the sixteen.
            const auto index = static_cast<std::uint8_t>(2 * (record % 8) + (field - 2));
            (record < 8 ? l.fromLow : l.fromHigh)[store][at] = index;
        }
    }
    return l;
}

constexpr CSixteenLayout kSixteen = MakeSixteenLayout();

__attribute__((target("ssse3"))) std::size_t BuildRecordsSixteen(const std::uint8_t* bytes, std::size_t count,
                                                                   char* out)
{
    auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    const __m128i digits = load("0123456789abcdef");
    const __m128i nibble = _mm_set1_epi8(0x0f);
    __m128i fromLow[5], fromHigh[5], fixed[5];
    for (int j = 0; j < 5; ++j) {
        fromLow[j] = load(kSixteen.fromLow[j]);
        fromHigh[j] = load(kSixteen.fromHigh[j]);
        fixed[j] = load(kSixteen.fixed[j]);
    }
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i v = load(bytes + i);
        // The 16-bit shift pulls bits of the neighbouring byte into each byte's top nibble; the
        // 0x0f mask drops them, leaving the high nibble as an index into digits.
        const __m128i hi = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
        const __m128i lo = _mm_shuffle_epi8(digits, _mm_and_si128(v, nibble));
        // Interleaved as high 0, low 0, high 1, low 1, and so on for bytes 0 to 7; unpackhi does
        // the same for bytes 8 to 15.
        const __m128i pairsLow = _mm_unpacklo_epi8(hi, lo);
        const __m128i pairsHigh = _mm_unpackhi_epi8(hi, lo);
        // i is a multiple of 16, so this block's 80 bytes start at i * 5; the five unaligned
        // stores write exactly those 80 bytes and nothing past them.
        auto* o = reinterpret_cast<__m128i*>(out + i * kRecordSize);
        _mm_storeu_si128(o + 0, _mm_or_si128(_mm_shuffle_epi8(pairsLow, fromLow[0]), fixed[0]));
        _mm_storeu_si128(o + 1, _mm_or_si128(_mm_shuffle_epi8(pairsLow, fromLow[1]), fixed[1]));
        _mm_storeu_si128(o + 2, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(pairsLow, fromLow[2]),
                                                          _mm_shuffle_epi8(pairsHigh, fromHigh[2])),
                                             fixed[2]));
        _mm_storeu_si128(o + 3, _mm_or_si128(_mm_shuffle_epi8(pairsHigh, fromHigh[3]), fixed[3]));
        _mm_storeu_si128(o + 4, _mm_or_si128(_mm_shuffle_epi8(pairsHigh, fromHigh[4]), fixed[4]));
    }
    // Fewer than 16 bytes remain; the total returned is count * 5.
    return i * kRecordSize + BuildRecordsOneByOne(bytes + i, count - i, out + i * kRecordSize);
}
#endif

}  // namespace

namespace testing {
std::vector<std::pair<std::string, RecordBuilder>> RecordBuilders()
{
    std::vector<std::pair<std::string, RecordBuilder>> builders{{"one by one", BuildRecordsOneByOne}};
#ifdef QUAVEL_SIXTEEN_AT_A_TIME
    // The CPU features are read before the check, and the SSSE3 builder is listed only where the
    // processor runs it, since its target attribute lets it compile without that instruction set
    // enabled for the whole program.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        builders.emplace_back("sixteen at a time (SSSE3)", BuildRecordsSixteen);
#endif
    return builders;
}
}  // namespace testing

std::size_t BuildRecords(const std::uint8_t* bytes, std::size_t count, char* out)
{
    // Chosen once on the first call; later calls use the same builder without checking the
    // processor again.
    static const testing::RecordBuilder best = testing::RecordBuilders().back().second;
    return best(bytes, count, out);
}

}  // namespace quavel
