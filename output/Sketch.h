// A program ready to build beside a sound's header, for a board whose row names a sketch
// template (output/Boards.h): each template is a file of output/sketches/.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quavel {

struct CBoard;

struct CSketchFile {
    std::string strName;  // in the folder: "chime.ino", "main.c", "Makefile"
    std::string strText;
};

// What a template makes its files of: the sound (or bank) name in name.h; folder: the folder's
// base name, the sketch's name; first: a bank's first sound (its NAME_RATE is the bank's rate
// where the preprocessor needs it), or the sound itself.
struct CSketchRequest {
    std::string strFolder;
    std::string strName;
    bool bBank = false;
    std::string strFirst;
};

// One program template: one sound plays once after reset; a bank plays its next sound at each
// press of a button to ground.
struct CSketchTemplate {
    const char* pszName;    // what capabilities calls it: "arduino"
    // What the sketch's help says it writes; BOARDS stands for the names of the boards that
    // use it: "main.c and a Makefile for the BOARDS".
    const char* pszWrites;
    std::vector<CSketchFile> (*pfnFiles)(const CBoard& board, const CSketchRequest& request);
};

// Whether a sketch is made for the board --board names.
bool SketchBoard(const std::string& option);
// Those boards for a message: "uno, nano or pico".
std::string SketchBoardNames();
// What the sketch command writes, for its help: each template's words, joined by ", or ".
std::string SketchWrites();

// Whether the Arduino IDE opens a sketch of this folder name: a letter or digit, then letters,
// digits, '_', '-' or '.', 63 characters at most.
bool SketchFolderName(const std::string& folder);

// The name of a sketch's one sound, made from its file as CNameFromFileName makes it, with wav_
// in front where a header of that name would be taken for another (HeaderFileProblem): so a
// name made from a file always builds.
std::string SketchSoundName(const std::string& path);

// The program's files for the board (its --board name). Empty for a board SketchBoard refuses.
std::vector<CSketchFile> SketchFiles(const std::string& board, const std::string& folder, const std::string& name,
                                     bool bank, const std::string& first);

// For the templates: the text with each token put as its value. No template holds a token but
// where it is meant.
std::string PutTokens(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values);

}  // namespace quavel
