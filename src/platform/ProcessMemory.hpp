#pragma once

namespace vellowstrand {

// Keeps the allocator to one arena per core. glibc gives a thread that finds the arenas busy one
// of its own, up to eight per core, and each keeps what it has freed: after a first import the
// application held twenty arenas of mostly free pages. Two arenas for all threads saved a little
// of the peak but made the import's threads wait for each other, a fifth slower; one per core
// lets each busy thread have its own. Call before the first thread starts.
void limitAllocatorArenas();

// Gives the allocator's free memory back to the system. glibc keeps what a burst of work has
// freed mapped for reuse: after a first import the process held several times what it used. Takes
// milliseconds; call it once such a burst is over, not in a loop.
void returnFreeMemoryToSystem();

}  // namespace vellowstrand
