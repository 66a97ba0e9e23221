#include "core/base/process_memory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReturnLargeBlocksToSystem() {
#if defined(__GLIBC__)
    // Setting the bound fixes it (and the trim bound with it) for the rest
    // of the run.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

void ReturnFreedMemoryToSystem() {
#if defined(__GLIBC__)
    // What was freed stays with the allocator's arenas (a worker's own among
    // them) unless it is handed back.
    malloc_trim(0);
#endif
}
