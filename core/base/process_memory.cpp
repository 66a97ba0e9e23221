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
