// Confinement of file names that scripts or the console give for writing:
// such a file must lie inside the data directory (the working directory).
#pragma once

// True for a relative path that stays below the data directory: not empty,
// not absolute (no leading '/' or '\\', no drive letter), and no ".."
// component between separators ('/' or '\\').
bool IsSafeDataPath(const char* path);
