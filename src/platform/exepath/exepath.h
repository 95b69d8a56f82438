// Where the running program's executable lies.
#pragma once

#include <cstddef>

// Writes the directory holding the executable (no trailing slash) into
// buffer; false when it cannot be found or does not fit in size bytes.
bool GetExecutableDirectory(char* buffer, size_t size);
