#include "platform/exepath/exepath.h"

#include <cstring>
#include <unistd.h>

bool GetExecutableDirectory(char* buffer, size_t size)
{
    if (!buffer || size < 2)
        return false;
    // readlink does not terminate the text; one byte is kept for that.
    ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
    if (n <= 0 || static_cast<size_t>(n) >= size - 1)
        return false;
    buffer[n] = '\0';
    char* slash = strrchr(buffer, '/');
    if (!slash)
        return false;
    if (slash == buffer)
        slash[1] = '\0';
    else
        *slash = '\0';
    return true;
}
