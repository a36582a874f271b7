// What the command line says about a file: the core's own text as the window shows it, then, where
// that text is Japanese or terse, an English explanation of what is wrong and what to do.
#pragma once

#include "base/Message.h"
#include "convert/Conversion.h"

#include <string>

namespace quavel::cli {

// What is known of the work when a message is explained.
struct CExplainContext {
    std::string strInput;                   // the input file as given ("-": standard input, spooled)
    std::string strInputPath;               // where its bytes are read from
    std::string strOutput;                  // the output file ("-": standard output)
    const IConversion* pConversion = nullptr;  // once the source is open
    EMode eMode = EMode::Exact;             // the conversion chosen
};

// One line: the window's text (its line breaks made spaces) and, where it helps, ": " and the
// explanation.
std::string Explain(const CMessage& message, const CExplainContext& context);

// The target rates a file allows and why, for a message refusing a rate outside them ("only its
// own rate, 8000 Hz, because mono 8-bit is copied as it is"); refusal: the conversion's, which
// says why where it allows no rate.
std::string RatesText(const CRateRange& range, const CFault& refusal);

// Why the exact reader refuses a file it cannot open as RIFF/WAVE ("not a RIFF/WAVE file (it
// starts with 'fLaC')"), from its fault and the file's first bytes.
std::string WaveFileProblem(const CFault& fault, const std::string& path);

}  // namespace quavel::cli
