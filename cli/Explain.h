// What the command line says about a file: the core's own text as the window shows it, then, where
// that text is Japanese or terse, an English explanation of what is wrong and what to do.
#pragma once

#include <string>

namespace quavel {
class CWaveFile;
struct TargetFormat;
}

namespace quavel::cli {

// What is known of the work when a message is explained.
struct CExplainContext {
    std::string strInput;             // the input file as given ("-": standard input, spooled)
    std::string strInputPath;         // where its bytes are read from
    std::string strOutput;            // the output file ("-": standard output)
    const CWaveFile* pWave = nullptr; // the exact reader, once it has opened the file
    int nOpenResult = 0;              // what the exact reader's Open returned
    const TargetFormat* pTarget = nullptr;
    bool bHq = false;                 // the filtered pipeline did the work
};

// One line: the text (its line breaks made spaces) and, where it helps, ": " and the explanation.
std::string Explain(const std::string& text, const CExplainContext& context);

// Why the exact reader refuses a file it cannot open as RIFF/WAVE ("not a RIFF/WAVE file (it
// starts with 'fLaC')").
std::string WaveFileProblem(const CExplainContext& context);

}  // namespace quavel::cli
