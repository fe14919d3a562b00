#include "platform/ProcessMemory.hpp"

#include <malloc.h>

#include <algorithm>
#include <thread>

namespace vellowstrand {

void limitAllocatorArenas() {
    const auto cores = static_cast<int>(std::thread::hardware_concurrency());
    mallopt(M_ARENA_MAX, std::max(cores, 2));
}

void returnFreeMemoryToSystem() { malloc_trim(0); }

}  // namespace vellowstrand
