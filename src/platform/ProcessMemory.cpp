/*
 * Tunes glibc's malloc for the whole process; setting a threshold by hand also stops glibc
 * adjusting it.
 */
#include "platform/ProcessMemory.hpp"

#include <malloc.h>

namespace vellowstrand {

void fixAllocatorThresholds() {
    constexpr int mappedBlockBytes = 4 << 20;
    constexpr int keptTopBytes = 8 << 20;
    mallopt(M_MMAP_THRESHOLD, mappedBlockBytes);
    mallopt(M_TRIM_THRESHOLD, keptTopBytes);
}

void returnFreeMemoryToSystem() { malloc_trim(0); }

}  // namespace vellowstrand
