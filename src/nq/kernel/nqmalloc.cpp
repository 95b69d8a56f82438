/*
 * Thin wrappers on the C allocator: NQMalloc and NQStrDup abort through NQAssertFail when malloc
 * returns null, while NQRealloc and NQFree pass straight through.
 */
#include "nq/kernel/nqmalloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void* NQMalloc(size_t size)
{
    void* ptr = malloc(size);
    // malloc(0) may return null, which also aborts here.
    if (!ptr)
        NQAssertFail("ptr", "nq/kernel/nqmalloc", 55);
    return ptr;
}

void* NQRealloc(void* ptr, size_t size)
{
    return realloc(ptr, size);
}

void NQFree(void* ptr)
{
    free(ptr);
}

char* NQStrDup(const char* str)
{
    if (!str)
        return nullptr;
    size_t len = strlen(str) + 1;
    char* newstr = static_cast<char*>(malloc(len));
    if (!newstr)
        NQAssertFail("newstr", "nq/kernel/nqmalloc", 87);
    memcpy(newstr, str, len);
    return newstr;
}

void NQAssertFail(const char* expr, const char* file, unsigned line)
{
    printf("\nAssertion failed!\n%s:%u\nExpression: %s\n", file, line, expr);
    fflush(stdout);
    abort();
}
