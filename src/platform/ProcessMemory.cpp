#include "platform/ProcessMemory.hpp"

#include <malloc.h>

namespace vellowstrand {

void limitAllocatorArenas() { mallopt(M_ARENA_MAX, 2); }

void returnFreeMemoryToSystem() { malloc_trim(0); }

}  // namespace vellowstrand
