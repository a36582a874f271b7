#include "base/KeptSamples.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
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
    g_nKeptSampleLimit = samples == SIZE_MAX ? kKeptSamples : samples;
}
}  // namespace testing

void* NewKeptChunk(std::size_t bytes, bool bHuge)
{
    if (bytes < kKeptChunkBytes)
        return std::malloc(bytes);
    void* chunk = std::aligned_alloc(kKeptChunkBytes, kKeptChunkBytes);
    if (chunk && bHuge)
        ::madvise(chunk, kKeptChunkBytes, MADV_HUGEPAGE);
    return chunk;
}

void FreeKeptChunk(void* chunk)
{
    std::free(chunk);
}

}  // namespace quavel
