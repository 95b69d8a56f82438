// Where the client's resources lie: the application bundle's resource
// directory on the original platform. Here it is the directory named by the
// environment variable QUORVATH_RESOURCES when that is set to an absolute
// path, otherwise "../data" beside the executable's directory (the build
// puts the program in <build>/bin and its run directory in <build>/data).
#pragma once

#include <cstddef>

// Writes the resource directory (absolute, no trailing slash) into buffer;
// false when it cannot be found, is not a directory, or does not fit.
bool GetResourceDirectory(char* buffer, size_t size);
