/*
 * Small alignments use malloc, larger ones aligned_alloc, so free releases either; huge pages are
 * only advised, where madvise offers the hint.
 */
#include "os/Memory.h"

#include <cstdlib>
#include <sys/mman.h>

namespace quavel::os {

void* AllocAligned(std::size_t alignment, std::size_t bytes)
{
    return alignment <= alignof(std::max_align_t) ? std::malloc(bytes) : std::aligned_alloc(alignment, bytes);
}

void FreeAligned(void* p)
{
    std::free(p);
}

void AdviseHugePages(void* p, std::size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    ::madvise(p, bytes, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace quavel::os
