#pragma once

namespace kestrin {

// Hands the memory the allocator keeps after frees back to the system (glibc's malloc_trim;
// nothing elsewhere). Process-wide: called only where an analysis has just let go of buffers
// that the next one would not reuse (see CONTRIBUTING.md, threads and process-wide state).
void returnFreedMemory();

} // namespace kestrin
