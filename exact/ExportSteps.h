// What the raw export and the conversion share: their buffers had before the output is touched,
// and the ways an export ends. Both abandon the sink's output on every way but success.
#pragma once

#include "output/SampleSink.h"
#include "wave/WaveFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace quavel::exact {

// A buffer of count elements, or nullptr where memory (or the test limit) refuses it.
template <typename T>
std::unique_ptr<T[]> Allocate(std::size_t count)
{
    if (count * sizeof(T) > testing::AllocationLimit())
        return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

EExportResult NoMemory(ISampleSink& sink);
EExportResult ReadFailed(const CWaveFile& wf, ISampleSink& sink);
EExportResult Cancelled(ISampleSink& sink);
EExportResult WriteFailed(ISampleSink& sink);
// The sink told how many bytes follow; anything but Written has abandoned it.
EExportResult Begin(ISampleSink& sink, std::uint64_t count);
// The end of an export once every byte is handed on: the progress told of the whole (and asked
// whether to go on), the source checked once more, the sink ended and committed.
EExportResult Finish(const CWaveFile& wf, ISampleSink& sink, const ExportProgress& progress, std::uint64_t total);

// The data must still be the file that was loaded. One rewritten in place since (a copy over
// it, a recorder still writing) holds bytes the loaded format and layout no longer describe.
bool SourceIntact(const CWaveFile& wf);

// The number of whole frames the conversion steps through (a frame is the left and the right
// 16-bit sample).
std::uint64_t FrameLimit(const CWaveFile& wf);

}  // namespace quavel::exact
