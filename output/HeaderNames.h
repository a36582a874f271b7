// The names a header declares, read off the text its writers make (output/CArray.h and
// output/Player.h) for a stand-in name: what a name given to a header, and the sounds of a bank
// between them, are checked against.
#pragma once

#include "output/SampleFormat.h"

#include <string>
#include <vector>

namespace quavel {

// Every name the header of the sound NAME declares in this format (its player's, as the filtered
// conversion writes it, a superset of the exact conversion's): NAME, NAME_RATE, NAME_LENGTH,
// NAME_state, NAME_next_u8, ..., its include guard QUAVEL_NAME_H, and with a loop NAME_loop and
// NAME_LOOP_START, ...
std::vector<std::string> SoundHeaderNames(const std::string& name, ESampleFormat format, bool loop);
// The same in every format, with and without a loop.
std::vector<std::string> AnySoundHeaderNames(const std::string& name);

// What a sound's header is named after when no name is given, as a C name: the header's own file
// where the output is one (OUTPUT.h: the window names what it saves so), otherwise the input
// (standard output, hex text, each file of a batch), and where the input is standard input the
// output, or "sound" when that is standard output too.
std::string HeaderName(const std::string& input, const std::string& output);

// Why a header file named NAME.h would be taken for another, or empty: it is named like a header
// a sketch's build looks for (Arduino.h and the Arduino core's others, the C library's and
// avr-libc's: compared without case, as a file system that ignores case finds them), or like a
// device of Windows, which takes CON.h or nul.h for the device whatever the extension.
std::string HeaderFileProblem(const std::string& name);

// The helpers every header shares once in a program, in any format: QUAVEL_PLAYER_COMMON,
// QUAVEL_FLASH, quavel_u8_from_s16, quavel_ima_step, ...
const std::vector<std::string>& SharedHeaderNames();

// Whether the player's functions have a parameter or variable of this name, which would hide
// the array of a sound so named from them.
bool IsPlayerLocalName(const std::string& name);

struct CHeaderSound {
    std::string strPath;  // the file, as the message names it
    std::string strName;  // its C name, one CNameProblem accepts
    bool bLoop = false;   // whether its header will carry the loop's names
};

// Why the bank's header would declare one name twice, naming both sounds (or the sound and the
// bank) and the name; empty when every name is its own. It checks every name the sounds' headers
// and the bank's table declare in this format, their include guards among them.
std::string BankNameClash(const std::string& bank, const std::vector<CHeaderSound>& sounds, ESampleFormat format);

}  // namespace quavel
