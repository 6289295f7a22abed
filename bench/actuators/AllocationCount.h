// The number of allocations the program has made with operator new so far.
// The program's own operator new counts them, so linking this in counts
// every allocation of every library.
#pragma once

#include <SupportDefs.h>

int64 AllocationCount();
