// The player every header carries: C that plays a sound's bytes on the board, one sample at a time,
// in any sample format, with each codec's decoding (output/codecs/) written out in integer C (no
// division, no floats, 8-bit AVR friendly, C99 and C++ clean under -Wall -Wextra -Werror -pedantic).
//
// For a sound NAME the text gives
//     NAME_state st;
//     NAME_begin(&st);                 to the first sample
//     uint8_t u = NAME_next_u8(&st);   the next sample as unsigned 8-bit, U8FromS16 of the next
//     int16_t s = NAME_next_s16(&st);  or as signed 16-bit, what CSampleDecoder gives
// and past the last sample silence (128 and 0). It expects before it, in the same header:
//     #define NAME_LENGTH <samples>    integer literals: the text tests them with #if
//     #define NAME_BYTES <bytes>       BytesForSamples of the format
//     #define NAME_IMA_INDEX <index>   ima4: the step index the decoder starts at (0 to 88), which
//                                      the encoder chose for the sound's first samples
//     static const uint8_t NAME[NAME_BYTES] = { ... };   with PROGMEM on AVR when progmem is set;
//     for s8 and s16 the array keeps their type: int8_t NAME[NAME_LENGTH], int16_t NAME[NAME_LENGTH]
// The helpers it shares between sounds (quavel_*, QUAVEL_*, the IMA step table in flash on AVR)
// are guarded, so any number of sounds and headers can meet in one translation unit.
#pragma once

#include "output/SampleFormat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quavel {

// The player for the sound NAME in this format; progmem: the array is in flash on AVR and read
// through pgm_read_byte there. parts > 0: the data is the arrays NAME_0 ... of NAME_PART elements
// each (output/CArray.h), read through the QUAVEL_PART_* reads its header defines, far ones on an
// AVR with more than 64 KiB of flash.
std::string PlayerText(const std::string& name, ESampleFormat format, bool progmem, std::uint64_t parts = 0);

// For a sound with a loop, after its PlayerText: NAME_loop(&st), called before each next, takes
// the position back to NAME_LOOP_START once it has reached NAME_LOOP_END, so the sound plays
// [0, LOOP_END) and then [LOOP_START, LOOP_END) for ever. It expects NAME_LOOP_START and
// NAME_LOOP_END, and in ima4 NAME_LOOP_PRED and NAME_LOOP_INDEX: the decoder's state at the
// loop's start, which the header works out when it writes the bytes.
std::string LoopText(const std::string& name, ESampleFormat format);

// For the codec files' PlayerNext (output/codecs/ICodec.h): the byte formats' NAME_next_u8 and
// NAME_next_s16, where the byte XOR flip is the unsigned sample; and a 16-bit decoder's own
// NAME_next_s16 followed by NAME_next_u8 taken from it by the rule (U8FromS16).
std::string PlayerNextByte(const char* flip);
std::string PlayerNextByRule(std::string_view nextS16);

// The bank over sounds whose players come before it in the header (any formats):
//     #define BANK_COUNT <n>
//     enum { BANK_<name> = 0, ... };  each sound's index, in the order given
//     BANK_sounds[BANK_COUNT]         { name, rate, length } from each NAME_RATE and NAME_LENGTH
//     BANK_state st; BANK_begin(&st, index); BANK_next_u8(&st); BANK_next_s16(&st);
// An index out of range plays silence. Besides NAME_LENGTH and NAME_BYTES, it expects each
// NAME_RATE. The table is in RAM (a few bytes a sound) so firmware reads it plainly. bank and the
// names must be C identifiers, no sound named bank; names must not be empty.
std::string BankText(const std::string& bank, const std::vector<std::string>& names);

}  // namespace quavel
