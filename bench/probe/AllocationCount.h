#pragma once

// Counts the heap allocations made on the calling thread: malloc, calloc, realloc and the
// aligned variants, which operator new and Qt's containers all end in. The count is per thread
// so that the window system's own reader thread does not blur what the user-interface thread
// does.
long AllocationsOnThisThread();
