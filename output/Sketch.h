// A program ready to build beside a sound's header: the Arduino sketch (FOLDER.ino, which the
// Arduino IDE opens from a folder of that name) that plays it by PWM on an Uno, a Nano or a
// Mega 2560, or for the ATtiny85 a plain avr-gcc program (main.c) and its Makefile.
#pragma once

#include <string>
#include <vector>

namespace quavel {

struct CSketchFile {
    std::string strName;  // in the folder: "chime.ino", "main.c", "Makefile"
    std::string strText;
};

// Whether a sketch is made for the board --board names ("uno", "nano", "mega2560", "attiny85").
bool SketchBoard(const std::string& option);
// Those boards for a message: "uno, nano, mega2560 or attiny85".
std::string SketchBoardNames();

// Whether the Arduino IDE opens a sketch of this folder name: a letter or digit, then letters,
// digits, '_', '-' or '.', 63 characters at most.
bool SketchFolderName(const std::string& folder);

// The program's files for the sound (or bank) name in name.h: one sound plays once after reset;
// a bank plays its next sound at each press of a button to ground (pin 2 on the Arduino boards,
// PB2 on the ATtiny85). folder: the folder's base name, the sketch's name. Empty for a board
// SketchBoard refuses. first: a bank's first sound (its NAME_RATE is the bank's rate where the
// preprocessor needs it), or the sound itself.
std::vector<CSketchFile> SketchFiles(const std::string& board, const std::string& folder, const std::string& name,
                                     bool bank, const std::string& first);

}  // namespace quavel
