// Where a conversion's bytes go, made in one place from what the front end asked for: the hex
// text or the C header, a preview WAV beside it, the count of what passed, and the flash budget,
// which refuses the output from the count the conversion announces before its first byte.
#pragma once

#include "convert/Conversion.h"
#include "output/SampleSink.h"
#include "output/OutputFile.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace quavel {

struct COutputSpec {
    std::string strPath;          // "-": the stream handed to Open
    bool bCArray = false;         // the C header instead of the hex text
    std::string strArrayName;
    std::string strSourceName;    // the input as the header's comment names it
    bool bProgmem = false;
    std::size_t nPerLine = 16;
    std::string strPreview;       // a WAV of what the board plays; empty: none
    std::optional<std::uint64_t> nBudget;  // bytes of data the output may take
    std::string strBoard;         // the board whose flash the budget is, for the message
    bool bSync = true;            // COutputFile::SetSync
    COutputGroup* pGroup = nullptr;  // COutputFile::CommitWith: the files wait for the command's others
};

class CSinkChain {
public:
    CSinkChain();
    ~CSinkChain();
    CSinkChain(const CSinkChain&) = delete;
    CSinkChain& operator=(const CSinkChain&) = delete;

    // Opens the outputs for conversion's bytes (stream: where "-" writes). false, with the fault
    // reported and nothing left behind, when one cannot be made.
    bool Open(const COutputSpec& spec, const IConversion& conversion, std::ostream* stream = nullptr);
    ISampleSink& Head();
    // What passed: records, and samples as the conversion announced them.
    std::uint64_t Bytes() const;
    std::uint64_t Samples() const;

private:
    struct CParts;
    std::unique_ptr<CParts> m_parts;
};

struct CRunOutcome {
    EExportResult eResult = EExportResult::Refused;
    std::uint64_t nBytes = 0;    // records written
    std::uint64_t nSamples = 0;
};

// The conversion into the outputs spec names. A source the conversion refuses whatever the
// output is refused before any output is made.
CRunOutcome RunConversion(IConversion& conversion, const COutputSpec& spec, std::ostream* stream = nullptr,
                          const ExportProgress& progress = {});

}  // namespace quavel
