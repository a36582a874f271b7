// A sound bank: several sounds in one header, each as if converted alone (its own constants,
// array and player), then a table that picks them by number.
#pragma once

#include "convert/Conversion.h"
#include "filtered/Pipeline.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quavel {

class COutputFile;

struct CBankSound {
    std::string strPath;  // where the sound is read
    std::string strName;  // its C name (NAME_...)
};

struct CBankOptions {
    std::string strBank;  // BANK_COUNT, BANK_sounds, BANK_<NAME>, BANK_begin ...
    // The exact conversion writes u8 at filtered.nTargetRate and takes none of the other choices of filtered;
    // each sound's rate is the caller's to check (IConversion::Rates).
    EMode eMode = EMode::Filtered;
    CFilteredOptions filtered;
    bool bProgmem = false;
    // Every sound in parts (CCArrayFormat::bAllInParts): a board with more than 64 KiB of flash.
    bool bAllInParts = false;
    std::size_t nPerLine = 16;
};

// Why these names cannot make one header, or empty: the bank's name and the sounds' must be
// usable C names, all different, no sound's name may start with the bank's and '_' (the bank's
// index constants BANK_<NAME> would meet a sound's own names), and no two sounds, or a sound and
// the bank, may declare one name (a.wav's a_state and a_state.wav's array).
std::string BankNameProblem(const CBankOptions& options, const std::vector<CBankSound>& sounds);

struct CBankResult {
    EExportResult eResult = EExportResult::Written;
    std::size_t nFailed = 0;              // the sound that failed, where eResult is not Written
    std::vector<std::uint64_t> samples;   // each sound's samples
    std::uint64_t nBytes = 0;             // the data bytes of all sounds together
};

// Converts every sound into out in options.eMode, one after the other, so that only a block of
// one sound is ever in memory (a sound that fails shows its message and stops the work;
// WriteFailed: out failed).
// out is neither committed nor aborted here: the caller decides once it has the figures.
CBankResult MakeBank(const std::vector<CBankSound>& sounds, const CBankOptions& options, COutputFile& out);

}  // namespace quavel
