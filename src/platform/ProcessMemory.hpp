#pragma once

namespace vellowstrand {

// Keeps the allocator to two arenas for all threads. glibc gives a thread that finds the arenas
// busy one of its own, up to eight per core, and each keeps what it has freed: after a first
// import the application held twenty arenas of mostly free pages, and its peak was a tenth
// higher. Call before the first thread starts.
void limitAllocatorArenas();

// Gives the allocator's free memory back to the system. glibc keeps what a burst of work has
// freed mapped for reuse: after a first import the process held several times what it used. Takes
// milliseconds; call it once such a burst is over, not in a loop.
void returnFreeMemoryToSystem();

}  // namespace vellowstrand
