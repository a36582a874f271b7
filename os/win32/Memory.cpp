#include "os/Memory.h"

#include <malloc.h>

namespace quavel::os {

// msvcrt has no aligned_alloc: its own pair, for every block, so that one call frees them all.
void* AllocAligned(std::size_t alignment, std::size_t bytes)
{
    return ::_aligned_malloc(bytes, alignment);
}

void FreeAligned(void* p)
{
    ::_aligned_free(p);
}

void AdviseHugePages(void*, std::size_t)
{
    // Large pages on Windows need a privilege few users hold: the blocks stay in ordinary pages.
}

}  // namespace quavel::os
