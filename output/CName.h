// Names for the arrays of a C header: a name the user gives is checked so that the header
// always builds; a name made from a file name is one that does.
#pragma once

#include <string>
#include <vector>

namespace quavel {

// Why text cannot name an array in a header that C and C++ both include, or empty when it can:
// not an identifier, a keyword of either language, main, a name the header's own includes define
// (NULL, uint8_t, INT8_MAX, PROGMEM, and <avr/io.h>'s PORTB, SREG, ...) or a sketch's Arduino core
// does (tone, Serial, HIGH, A0, stdin, abs, ...), an identifier reserved to the implementation
// (an underscore and a capital at the start, or two underscores anywhere), a macro gcc, g++ or
// avr-gcc predefine (linux, unix, i386, AVR), a C++ standard namespace (std, posix), the header's
// own QUAVEL_... and quavel_... names, a variable of its player (st, b), or a name whose NAME_...
// names would meet one of these.
std::string CNameProblem(const std::string& text);

// A name made from a file name: the name without folder and extension, letters with accents
// written without them (Ü -> U, ß -> ss, æ -> ae), every other character that cannot stand in an
// identifier turned into '_', no '_' at either end or two in a row, and "wav_" in front of what
// would still not build (a leading digit, a keyword, a reserved name, nothing left).
std::string CNameFromFileName(const std::string& path);

// The names for several files at once: as CNameFromFileName, with _2, _3, ... after a name
// that an earlier file already has.
std::vector<std::string> CNamesFromFileNames(const std::vector<std::string>& paths);

}  // namespace quavel
