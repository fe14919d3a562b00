#pragma once

namespace vellowstrand {

// Gives the allocator's free memory back to the system. glibc keeps what a burst of work has
// freed mapped for reuse, in every thread's arena: after a first import the process held ten
// times what it used. Takes milliseconds; call it once such a burst is over, not in a loop.
void returnFreeMemoryToSystem();

}  // namespace vellowstrand
