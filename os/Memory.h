// Memory with an alignment, freed by FreeAligned whatever the alignment was.
#pragma once

#include <cstddef>

namespace quavel::os {

void* AllocAligned(std::size_t alignment, std::size_t bytes);
void FreeAligned(void* p);
// A hint that the block is best held in huge pages; nothing where the system has no such hint.
void AdviseHugePages(void* p, std::size_t bytes);

}  // namespace quavel::os
