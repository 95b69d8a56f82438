#include "nq/utils/hash.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t HashText(const char* text, uint32_t initval) {
  return HashBytes(text, std::strlen(text), initval);
}

TEST(HashBytes, KnownItemId) {
  // The item id of "generalitem" is fixed by the server's item tables.
  EXPECT_EQ(HashText("generalitem", 0xde11ca7eu), 0x95988f8fu);
}

// Every tail length 0..11, whole blocks and block + tail, against values from
// an independent implementation of the same hash. A wrong shift or a missing
// tail byte changes one of them.
TEST(HashBytes, EveryTailLength) {
  struct Case {
    size_t length;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 0x8cca8be6u},  {1, 0xddfe839cu},  {2, 0x646d08b6u},  {3, 0x0092513cu},
      {4, 0x0fc2773fu},  {5, 0xaa609b20u},  {6, 0x3266be9du},  {7, 0xb637efe1u},
      {8, 0x24bbca7cu},  {9, 0xd4d14ca0u},  {10, 0x6d027b57u}, {11, 0x138fc0c0u},
      {12, 0xb0988fcfu}, {13, 0x3b4e655au}, {14, 0x7eb077ebu}, {15, 0x3d8cf5d6u},
      {16, 0xa783fe5au}, {17, 0x69fa97c4u}, {18, 0x8f9ef38bu}, {19, 0x3b35aacfu},
      {20, 0x4b684a62u}, {21, 0xd3005d23u}, {22, 0x6c5f0d2du}, {23, 0x8cfc2570u},
      {24, 0x4b4766dcu}, {25, 0x0aa0769eu}, {36, 0xe6359deau}, {40, 0x3181d810u},
  };
  uint8_t data[40];
  for (int i = 0; i < 40; ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  for (const Case& c : cases) {
    EXPECT_EQ(HashBytes(data, c.length, 0x12345678u), c.expected) << "length " << c.length;
  }
}

TEST(HashBytes, EmptyInputAndChaining) {
  EXPECT_EQ(HashBytes(nullptr, 0, 0), 0x2fc57cb2u);
  // Chained keys: the result of one call seeds the next.
  uint32_t p = HashText("linux64", 0xacce55edu);
  EXPECT_EQ(p, 0x72336a6cu);
  EXPECT_EQ(HashText("common", p), 0x9fcdf44fu);
}

TEST(HashBytes, ReadsOnlyTheGivenBytes) {
  // Bytes past the length must not leak in, whatever the alignment.
  alignas(16) uint8_t a[32], b[32];
  for (int i = 0; i < 32; ++i) a[i] = b[i] = static_cast<uint8_t>(i);
  for (size_t off = 0; off < 4; ++off) {
    for (size_t len = 0; len < 20; ++len) {
      b[off + len] ^= 0xff;
      EXPECT_EQ(HashBytes(a + off, len, 7), HashBytes(b + off, len, 7));
      b[off + len] ^= 0xff;
    }
  }
}

}  // namespace
