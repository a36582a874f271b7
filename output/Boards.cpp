#include "output/Boards.h"

#include "output/Budget.h"
#include "output/Sketch.h"
#include "output/sketches/Sketches.h"

#include <algorithm>

namespace quavel {
namespace {

// The flash a sketch may fill on each board, and where the figure comes from; then the reserve
// for the program: scripts/measure-reserve builds docs/firmware.md's player and bank sketches (every
// sample format, tiny sounds) against the Arduino AVR core and links them as the IDE does; the
// largest was 3,688 bytes on the ATmega328P and 5,866 on the ATmega2560, and a bare avr-gcc
// player on the ATtiny85 678. The reserves round those up, leaving a little for the sketch's own
// code. The Pico's and the ESP32's programs are not measured here (no toolchain): no reserve.
// The Arduino sketch's pin is OC2A's, as the cores' variants map it: PB3, pin 11, on the
// ATmega328P ("standard"), PB4, pin 10, on the ATmega2560 ("mega").
const std::vector<CBoard> kBoards = {
    // Arduino AVR core, boards.txt: uno.upload.maximum_size=32256, 32 KiB less Optiboot's 512 bytes.
    {"uno", "Uno", "ATmega328P", 32256, 4096, EArrays::Flash, &kArduinoSketch, "11",
     "Timer 1 (sample clock), Timer 2 (PWM)"},
    // boards.txt: nano.menu.cpu.atmega328*.upload.maximum_size=30720, 32 KiB less the 2 KiB the
    // Nano's bootloader section is fused to (also with the newer bootloader).
    {"nano", "Nano", "ATmega328P", 30720, 4096, EArrays::Flash, &kArduinoSketch, "11",
     "Timer 1 (sample clock), Timer 2 (PWM)"},
    // ATtiny25/45/85 datasheet: 8 KiB of flash, all of it the program's when flashed over ISP.
    {"attiny85", "ATtiny85", "ATtiny85", 8192, 1024, EArrays::Flash, &kAvrCSketch, "PB1",
     "Timer 0 (sample clock), Timer 1 (PWM from the 64 MHz PLL)"},
    // boards.txt: mega.menu.cpu.atmega2560.upload.maximum_size=253952, 256 KiB less 8 KiB of bootloader.
    {"mega2560", "Mega 2560", "ATmega2560", 253952, 6144, EArrays::FarFlash, &kArduinoSketch, "10",
     "Timer 1 (sample clock), Timer 2 (PWM)"},
    // Raspberry Pi Pico datasheet: 2 MiB of QSPI flash (W25Q16JV) beside the RP2040, which has none.
    {"pico", "Pico", "RP2040", 2097152, 0, EArrays::Ram, nullptr, nullptr, nullptr},
    // arduino-esp32, the default partition table of a 4 MiB module (default.csv): the app
    // partition app0 is 0x140000 bytes, and a sketch with its data must fit there.
    {"esp32", "ESP32", "ESP32", 1310720, 0, EArrays::Ram, nullptr, nullptr, nullptr},
};

}  // namespace

const std::vector<CBoard>& Boards()
{
    return kBoards;
}

std::vector<const CBoard*> BoardsBySketch()
{
    std::vector<const CBoard*> rows;
    for (const CBoard& b : kBoards)
        rows.push_back(&b);
    const auto rank = [](const CBoard* b) {
        if (!b->pSketch)
            return kBoards.size();
        return static_cast<std::size_t>(std::find_if(kBoards.begin(), kBoards.end(),
                                                     [b](const CBoard& first) { return first.pSketch == b->pSketch; }) -
                                        kBoards.begin());
    };
    std::stable_sort(rows.begin(), rows.end(), [&rank](const CBoard* x, const CBoard* y) { return rank(x) < rank(y); });
    return rows;
}

std::uint64_t BoardBudget(const CBoard& board, std::optional<std::uint64_t> reserve)
{
    const std::uint64_t kept = reserve.value_or(board.nReserve);
    return kept < board.nFlash ? board.nFlash - kept : 0;
}

CBoardBuild BuildFor(const CBoard& board)
{
    return {board.eArrays != EArrays::Ram, board.eArrays == EArrays::FarFlash};
}

const CBoard* FindBoard(const std::string& option)
{
    for (const CBoard& b : kBoards)
        if (option == b.pszOption)
            return &b;
    return nullptr;
}

std::string BoardNames(const char* comma, const char* last, bool sketchOnly)
{
    std::vector<std::string> names;
    if (sketchOnly) {
        for (const CBoard* b : BoardsBySketch())
            if (b->pSketch)
                names.emplace_back(b->pszOption);
    } else {
        for (const CBoard& b : kBoards)
            names.emplace_back(b.pszOption);
    }
    return Listed(names, comma, last);
}

std::string ReserveWords()
{
    // Neighbours of one reserve share a phrase: "4K on uno and nano".
    std::vector<std::string> phrases, names;
    const std::vector<const CBoard*> rows = BoardsBySketch();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        names.emplace_back(rows[i]->pszOption);
        if (i + 1 < rows.size() && rows[i + 1]->nReserve == rows[i]->nReserve)
            continue;
        const std::uint64_t reserve = rows[i]->nReserve;
        const std::string amount = reserve == 0          ? std::string("none")
                                   : reserve % 1024 == 0 ? std::to_string(reserve / 1024) + "K"
                                                         : std::to_string(reserve);
        phrases.push_back(amount + " on " + Listed(names, ", ", " and "));
        names.clear();
    }
    return Listed(phrases, ", ", ", ");
}

}  // namespace quavel
