#include "core/base/process_memory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <mutex>

// Under the address sanitizer the C library's allocator serves nothing: its
// arenas may not even be set up, and walking them from two threads at once
// crashes. There is nothing of ours to hand back then.
#if defined(__SANITIZE_ADDRESS__)
#define CORVALUME_OWN_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVALUME_OWN_ALLOCATOR 0
#endif
#endif
#ifndef CORVALUME_OWN_ALLOCATOR
#define CORVALUME_OWN_ALLOCATOR 1
#endif

void ReturnLargeBlocksToSystem() {
#if defined(__GLIBC__)
    // Setting the bound fixes it (and the trim bound with it) for the rest
    // of the run.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

void ReturnFreedMemoryToSystem() {
#if defined(__GLIBC__) && CORVALUME_OWN_ALLOCATOR
    // What was freed stays with the allocator's arenas (a worker's own among
    // them) unless it is handed back. Two prints ending at once trim one
    // after the other.
    static std::mutex trimming;
    const std::lock_guard<std::mutex> one(trimming);
    malloc_trim(0);
#endif
}
