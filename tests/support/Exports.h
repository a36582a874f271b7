// The exports into a file named by its path, as the tests of the output file use them: the
// program itself always opens its COutputFile first and exports into that.
#pragma once

#include "exact/Export.h"
#include "output/OutputFile.h"

#include <cstddef>
#include <string>

namespace quavel::test {

// The raw export into path: the output opened as SAVE opens it (the loaded input never cut open
// to be written in place), then the export into it, which commits it.
inline EExportResult ExportRawHex(CWaveFile& wf, const std::string& path, const ExportProgress& progress = {})
{
    COutputFile out;
    if (!out.OpenFile(path, wf.m_hmmio.get()))
        return EExportResult::OpenFailed;
    return quavel::ExportRawHex(wf, out, progress);
}

// Writes length bytes to path in one go. 1 when written, 0 otherwise (a message shown).
inline int WriteTextFile(const std::string& path, const char* text, std::size_t length)
{
    COutputFile out;
    if (!out.OpenFile(path))
        return 0;
    if (!out.Write(text, length))
        return 0;
    return out.Commit() ? 1 : 0;
}

}  // namespace quavel::test
