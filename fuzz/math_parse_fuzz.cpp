// Feeds arbitrary text to the vector, quaternion and colour parsers (values
// read from definition files) and arbitrary bytes to the byte hash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nq/utils/gvector.h"
#include "nq/utils/hash.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
  GVector v;
  ParseGVector(&v, text.c_str());
  Quaternion q;
  ParseQuaternion(&q, text.c_str());
  float rgba[4];
  ParseRGBA(rgba, text.c_str());
  HashBytes(data, size, static_cast<uint32_t>(size));
  return 0;
}
