#include "platform/ProcessMemory.hpp"

#include <malloc.h>

namespace vellowstrand {

void returnFreeMemoryToSystem() { malloc_trim(0); }

}  // namespace vellowstrand
