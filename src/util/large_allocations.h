// How the process's allocator treats large blocks.
#pragma once

namespace halvik {

// Blocks from 128 KiB up are mapped on their own and returned to the system when freed, instead
// of staying in the allocator's arenas: the bytes of each download pass through large buffers
// on whichever worker thread runs it, and what the arenas kept of them added up save after save.
void return_large_allocations();

}  // namespace halvik
