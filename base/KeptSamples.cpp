/*
 * Holds the process-wide kept-sample limit and allocates the chunks CKeptSamples stores its
 * samples in.
 */
#include "base/KeptSamples.h"

#include "os/Memory.h"

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <cstdlib>

namespace quavel {
namespace {

std::atomic<std::size_t> g_nKeptSampleLimit{kKeptSamples};

}  // namespace

std::size_t KeptSampleLimit()
{
    return g_nKeptSampleLimit.load(std::memory_order_relaxed);
}

namespace testing {
void SetKeptSampleLimit(std::size_t samples)
{
    // SIZE_MAX puts the shipped limit back after a test changed it.
    g_nKeptSampleLimit = samples == SIZE_MAX ? kKeptSamples : samples;
}
}  // namespace testing

void* NewKeptChunk(std::size_t bytes, bool bHuge)
{
    // A request below a whole chunk, a short first chunk, needs only ordinary alignment; a whole
    // chunk is aligned to its own size, that of a huge page, so one page can back it.
    if (bytes < kKeptChunkBytes)
        return os::AllocAligned(alignof(std::max_align_t), bytes);
    void* chunk = os::AllocAligned(kKeptChunkBytes, kKeptChunkBytes);
    if (chunk && bHuge)
        os::AdviseHugePages(chunk, kKeptChunkBytes);
    return chunk;
}

void FreeKeptChunk(void* chunk)
{
    os::FreeAligned(chunk);
}

}  // namespace quavel
