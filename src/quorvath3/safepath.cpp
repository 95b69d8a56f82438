// Confinement of writable file names to the data directory.
#include "quorvath3/safepath.h"

#include <cctype>
#include <cstring>

namespace {

// Both separator kinds count, so Windows-style paths are checked the same way.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDriveLetter(const char* path)
{
    return isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

}  // namespace

bool IsSafeDataPath(const char* path)
{
    if (!path || !path[0] || IsSeparator(path[0]) || HasDriveLetter(path))
        return false;
    // Only a component exactly ".." fails: "..a" and "a.." pass, and empty components from "a//b"
    // or a trailing separator are allowed.
    for (const char* part = path; *part;) {
        size_t length = strcspn(part, "/\\");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part += length;
        if (*part)
            ++part;
    }
    return true;
}
