#pragma once

namespace vellowstrand {

// Fixes the allocator's thresholds where glibc would move them. Once a large block is freed,
// glibc serves blocks of up to 32 MB from its heaps and leaves up to 64 MB free at the top of
// each thread's heap, which malloc_trim does not give back: after a first import the threads'
// heaps held some 40 MB that nothing used. Now a block of 4 MB or more is mapped on its own and
// a heap gives back a free top past 8 MB. The number of arenas stays glibc's (eight per core):
// limited to one per core, the writer shared its arena with the import's threads and waited for
// them at most of its allocations. Call before the first thread starts.
void fixAllocatorThresholds();

// Gives the allocator's free memory back to the system. glibc keeps what a burst of work has
// freed mapped for reuse: after a first import the process held several times what it used. Takes
// milliseconds; call it once such a burst is over, not in a loop.
void returnFreeMemoryToSystem();

}  // namespace vellowstrand
