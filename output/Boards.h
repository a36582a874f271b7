// The boards --board names, one row each: everything the code knows of a board is in its row,
// so that a board more is a row more (output/Boards.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quavel {

struct CSketchTemplate;

// How a header keeps its arrays on the board.
enum class EArrays {
    Ram,       // a const array is read where it lies (the flash is mapped): nothing to ask for
    Flash,     // an AVR: a const array is copied into its few KiB of RAM unless PROGMEM
    FarFlash,  // an AVR with more than 64 KiB of flash: PROGMEM, and a bank's sounds go in parts
               // the far pointers reach
};

// A board, with the flash a sketch may fill (the whole of it after the bootloader) and the part
// of it kept for the program that plays the sound.
struct CBoard {
    const char* pszOption;  // what --board takes: "uno"
    const char* pszName;    // what the message says: "Uno"
    const char* pszMcu;     // the chip: "ATmega328P"
    std::uint64_t nFlash;
    std::uint64_t nReserve;  // the default; --reserve sets another
    EArrays eArrays;
    // The program `sketch` writes for the board (output/sketches/), with the pin the sound
    // leaves by and the timers it takes; null where no sketch is made for the board.
    const CSketchTemplate* pSketch;
    const char* pszPin;
    const char* pszTimers;
};

// The bytes of sound the board holds: its flash less the reserve (reserve: the board's own when
// nullopt). 0 when the reserve takes it all.
std::uint64_t BoardBudget(const CBoard& board, std::optional<std::uint64_t> reserve = std::nullopt);
// Every row, in the order the budget's lists give them.
const std::vector<CBoard>& Boards();
// The rows grouped by the program that plays on them: each sketch template's boards in the
// table's order, the template's first row deciding its place, and the boards without a sketch
// last. The order the sketch's and the reserve's lists give them in.
std::vector<const CBoard*> BoardsBySketch();
const CBoard* FindBoard(const std::string& option);  // nullptr when no board has this name

// How a header is built for a board: whether its arrays stay in flash (PROGMEM), and whether a
// bank's sounds go in parts the far pointers reach.
struct CBoardBuild {
    bool bProgmem = false;
    bool bFarFlash = false;
};
CBoardBuild BuildFor(const CBoard& board);

// The boards' option names in a list: "uno, nano or pico" (comma, last: ", ", " or "); with
// only the boards a sketch is made for when sketchOnly, in BoardsBySketch's order.
std::string BoardNames(const char* comma, const char* last, bool sketchOnly = false);

// The default reserves in words: "4K on uno and nano, 6K on mega2560, none on pico".
std::string ReserveWords();

}  // namespace quavel
