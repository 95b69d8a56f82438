/*
 * Finds the resource directory: an absolute environment path wins outright, even when it does not
 * resolve, and nothing else is tried then. Otherwise "../data" beside the executable is used.
 * Either way realpath canonicalises the path, and the result must be a directory.
 */
#include "platform/bundle/resourcedir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "platform/exepath/exepath.h"

namespace {

constexpr char kEnvironmentName[] = "QUORVATH_RESOURCES";

bool IsDirectory(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// realpath of path into buffer; false when it does not fit or fails.
bool Resolve(const char* path, char* buffer, size_t size)
{
    char* resolved = realpath(path, nullptr);
    if (!resolved)
        return false;
    size_t n = strlen(resolved);
    bool fits = n < size;
    if (fits)
        memcpy(buffer, resolved, n + 1);
    free(resolved);
    return fits && IsDirectory(buffer);
}

}  // namespace

bool GetResourceDirectory(char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return false;
    const char* named = getenv(kEnvironmentName);
    // A relative value is ignored and falls through to the executable-based path.
    if (named && named[0] == '/')
        return Resolve(named, buffer, size);
    char exe[4096];
    if (!GetExecutableDirectory(exe, sizeof exe))
        return false;
    char candidate[4200];
    // A candidate that would be truncated is refused rather than resolved.
    int n = snprintf(candidate, sizeof candidate, "%s/../data", exe);
    if (n < 0 || static_cast<size_t>(n) >= sizeof candidate)
        return false;
    return Resolve(candidate, buffer, size);
}
