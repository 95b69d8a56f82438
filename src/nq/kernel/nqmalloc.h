// Allocation helpers that never return null, and the fatal assertion reporter.
#pragma once

#include <cstddef>

void* NQMalloc(size_t size);
void* NQRealloc(void* ptr, size_t size);
void NQFree(void* ptr);
char* NQStrDup(const char* str);

// Prints "\nAssertion failed!\n<file>:<line>\nExpression: <expr>\n" to standard
// output, flushes it and aborts. For internal invariants only, never for bad data.
[[noreturn]] void NQAssertFail(const char* expr, const char* file, unsigned line);

// `file` is the source path as the engine names it, e.g. "oe/object".
#define NQ_ASSERT(expr, file) \
    ((expr) ? (void)0 : NQAssertFail(#expr, file, __LINE__))
