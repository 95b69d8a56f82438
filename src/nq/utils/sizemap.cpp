/*
 * Writes a SizeMap to a text file, walking it backwards so the largest count comes first; fclose's
 * result also reports failed buffered writes.
 */
#include "nq/utils/sizemap.h"

#include <cstdio>

int WriteSizeMap(const SizeMap& sizes, const char* path) {
  std::FILE* f = path ? std::fopen(path, "w") : nullptr;
  if (f == nullptr) {
    std::printf("WriteSizeMap: cannot create '%s'\n", path ? path : "(null)");
    return -1;
  }
  for (auto it = sizes.rbegin(); it != sizes.rend(); ++it)
    std::fprintf(f, "%10zu %s\n", static_cast<size_t>(it->first), it->second.c_str());
  return std::fclose(f);
}
