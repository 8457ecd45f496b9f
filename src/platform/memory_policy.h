// How the process keeps the memory it frees.
#pragma once

// Keeps freed picture buffers (up to the allocator's largest heap block) in the heap for the next
// picture instead of returning them to the system at once. Each return of a mapped block costs
// every thread of the process a flush of its address translations, and each fresh block costs
// page faults that the threads of one pass contend for; a look at a frame's resolution allocates
// and frees dozens of such blocks. No effect where the C library offers no such setting.
void KeepFreedPictureMemory();
// At most count malloc arenas: each thread that allocates at once otherwise gets one of its own,
// and every arena keeps what it freed, so the process holds far more than its jobs use.
void LimitMallocArenas(int count);
// Returns the freed memory of every arena to the system (after a picture, so that the next job's
// share of a memory budget is really free).
void ReturnFreedMemory();
