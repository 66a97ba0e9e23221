#pragma once
// How this process's allocator hands memory back to the system.

// Blocks of 256 KiB and more get mappings of their own, returned to the
// system when they are freed. Without this the C library raises that bound
// each time such a block is freed, up to 32 MiB, and the large buffers of
// one print or import (command lists, PDF streams, model data) then land in
// its arenas, where they stay resident after the work is done. Call once at
// start, before any thread is started.
void ReturnLargeBlocksToSystem();

// Hands memory the process has freed back to the system where the allocator
// allows it (after a print, a scene that went). Nothing else changes.
void ReturnFreedMemoryToSystem();
