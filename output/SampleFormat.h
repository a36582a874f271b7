// How the output samples are written down as bytes. The exact conversion always writes U8; the
// filtered pipeline writes any of them. What the code needs to know of a format is its row in
// one table (FormatInfo), not a switch of its own; each row is defined in its codec's file
// (output/codecs/), beside the encoder, the decoder and the player's text it points to.
#pragma once

#include "output/codecs/ICodec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quavel {

enum class ESampleFormat {
    U8,   // unsigned 8-bit, silence 0x80: one record a sample
    S8,   // two's complement 8-bit, silence 0x00: one record a sample
    S16,  // two's complement 16-bit little-endian: two records a sample, low byte first
    Ulaw, // G.711 mu-law: one record a sample (output/codecs/Ulaw.h)
    Ima4, // IMA ADPCM, 4 bits a sample, the first in the low nibble: one record two samples
};

// One row of the table: all a format decides.
struct CSampleFormatInfo {
    ESampleFormat eFormat;
    const char* pszName;        // the option's spelling: "u8"
    const char* pszHelp;        // what the option's help says of it: "unsigned 8-bit"
    const char* pszWords;       // what the C header's comment says of it: "unsigned 8-bit"
    // The C header's array: uint8_t of the bytes' records (NAME[NAME_BYTES] beside the player),
    // or, where bValueArray, the samples' values as decimal literals, one an element
    // (NAME[NAME_LENGTH]): int8_t for s8, int16_t for s16.
    const char* pszArrayType;
    bool bValueArray;
    std::uint32_t nBitsPerSample;  // in the bytes: 8, 16, or 4 (ima4, two samples a byte)
    // The bytes are a coder's (ulaw, ima4), not the quantised samples' own bits.
    bool bCoded;
    // The format the quantiser writes for it: itself, or s16 where a coder takes 16-bit samples.
    ESampleFormat eQuantisedAs;
    // The steps of full scale (1.0) in what the quantiser writes: 128 for 8 bits, 32768 for 16.
    std::int32_t nFullScaleSteps;
    // The byte of silence (s16: both bytes; ima4: from the coder's starting state). For u8 and
    // s8 it is the sign: nSilence ^ 0x80 is what XOR makes a byte unsigned, as an 8-bit WAV and
    // NAME_next_u8 have it, and a quantised q is the byte q + nSilence.
    std::uint8_t nSilence;
    // The preview WAV's bits a sample: 8 for u8 and s8 (made unsigned), 16 for s16 and for the
    // samples ulaw and ima4 decode to.
    std::uint32_t nPreviewBits;
    // The encoder searches, and --ima-trellis says how hard (CImaSearch).
    bool bTakesSearch;
    // Among the formats weighed for an output's size (u8, ulaw, ima4: s8 is u8's size, s16
    // larger), its place with the better-sounding first; 0: not weighed.
    int nSizeChoice;
    const ICodec* pCodec;
};

// The row of a format; a value outside the enum gets u8's.
const CSampleFormatInfo& FormatInfo(ESampleFormat format);
// Every row, in the enum's order: the order formats are offered in.
std::span<const CSampleFormatInfo> SampleFormats();
// The formats weighed for size (nSizeChoice), in the table's order or the better-sounding first.
std::vector<ESampleFormat> SizeFormats(bool bBetterFirst);

// The option's spelling ("u8", "s8", "s16", "ulaw", "ima4").
const char* SampleFormatName(ESampleFormat format);
std::optional<ESampleFormat> SampleFormatFromName(const std::string& name);

// The bytes that samples take in this format; an odd count in ima4 ends in half a byte of padding.
std::uint64_t BytesForSamples(ESampleFormat format, std::uint64_t samples);
// The samples bytes hold where no count says otherwise: in ima4 two a byte, the pad nibble one.
std::uint64_t SamplesInBytes(ESampleFormat format, std::uint64_t bytes);

}  // namespace quavel
