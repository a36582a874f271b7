// Writes the man page from res/quavel-cli.1.in at build time, its lists of boards and sample
// formats made from the core's tables, so that the page cannot name a board the program lacks.
//   quavel_man_page IN OUT
#include "convert/OptionLimits.h"
#include "output/Budget.h"
#include "output/Sketch.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace quavel {
namespace {

// A name in bold, as the page sets option values: \fBuno\fP.
std::string Bold(const std::string& text)
{
    return "\\fB" + text + "\\fP";
}

// "uno (Uno, ATmega328P) 32,256 bytes less 4,096: 28,160; ...": each board's flash, reserve, budget.
std::string BoardList()
{
    std::vector<std::string> rows;
    for (const CBoard& b : Boards())
        rows.push_back(Bold(b.pszOption) + " (" + b.pszName + ", " + b.pszMcu + ") " + WithThousands(b.nFlash) + " bytes" +
                       (b.nReserve ? " less " + WithThousands(b.nReserve) : std::string(" with no reserve")) + ": " +
                       WithThousands(BoardBudget(b)));
    return Listed(rows, "; ", "; ");
}

std::string ProgmemBoards()
{
    std::vector<std::string> names;
    for (const CBoard& b : Boards())
        if (BuildFor(b).bProgmem)
            names.push_back(Bold(b.pszOption));
    return Listed(names, ", ", " and ");
}

// A line per board a sketch is made for: what it writes, the pin and the timers.
std::string SketchList()
{
    std::vector<std::string> rows;
    for (const CBoard* b : BoardsBySketch())
        if (b->pSketch)
            rows.push_back(Bold(b->pszOption) + ": " +
                           PutTokens(b->pSketch->pszWrites, {{"DIR.ino", "\\fIDIR/DIR.ino\\fP"}, {"BOARDS", b->pszName}}) +
                           ", the sound on pin " + b->pszPin + "; " + b->pszTimers);
    return Listed(rows, ";\n", ";\n");
}

std::string FormatList()
{
    std::vector<std::string> rows;
    for (const CSampleFormatInfo& f : SampleFormats())
        rows.push_back(Bold(f.pszName) + ": " + f.pszHelp);
    return Listed(rows, "; ", "; ");
}

std::string FormatNames()
{
    std::vector<std::string> names;
    for (const CSampleFormatInfo& f : SampleFormats())
        names.emplace_back(f.pszName);
    return Listed(names, "|", "|");
}

}  // namespace
}  // namespace quavel

int main(int argc, char** argv)
{
    using namespace quavel;
    if (argc != 3) {
        std::cerr << "usage: quavel_man_page IN OUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream page;
    page << in.rdbuf();
    if (!in) {
        std::cerr << "quavel_man_page: cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::string text = PutTokens(page.str(), {
                                                       {"@SKETCH_BOARDS@", BoardNames(" | ", " | ", true)},
                                                       {"@SKETCH_LIST@", SketchList()},
                                                       {"@BOARD_LIST@", BoardList()},
                                                       {"@PROGMEM_BOARDS@", ProgmemBoards()},
                                                       {"@FORMAT_NAMES@", FormatNames()},
                                                       {"@FORMAT_LIST@", FormatList()},
                                                       {"@FORMAT_DEFAULT@", OptionLimit("sample-format").strDefaultChoice},
                                                   });
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "quavel_man_page: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
