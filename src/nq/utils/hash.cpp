// lookup2 byte hash with the engine's starting constant.
#include "nq/utils/hash.h"

namespace {

constexpr uint32_t kStartWord = 0xa5be5705u;

// Nine subtract and xor-shift rounds over the three words; it runs once per 12-byte block and once
// more after the tail, so every input byte reaches c.
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= b; a -= c; a ^= (c >> 13);
  b -= c; b -= a; b ^= (a << 8);
  c -= a; c -= b; c ^= (b >> 13);
  a -= b; a -= c; a ^= (c >> 12);
  b -= c; b -= a; b ^= (a << 16);
  c -= a; c -= b; c ^= (b >> 5);
  a -= b; a -= c; a ^= (c >> 3);
  b -= c; b -= a; b ^= (a << 10);
  c -= a; c -= b; c ^= (b >> 15);
}

// Assembles the word byte by byte, so the hash is the same on any host byte order and k needs no
// alignment.
inline uint32_t LittleEndianWord(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

uint32_t HashBytes(const void* data, size_t length, uint32_t initval) {
  const uint8_t* k = static_cast<const uint8_t*>(data);
  uint32_t a = kStartWord, b = kStartWord, c = initval;
  size_t len = length;

  // Only whole 12-byte blocks go through here; an 11-byte key such as "generalitem" skips the loop
  // and is handled entirely by the tail.
  while (len >= 12) {
    a += LittleEndianWord(k);
    b += LittleEndianWord(k + 4);
    c += LittleEndianWord(k + 8);
    Mix(a, b, c);
    k += 12;
    len -= 12;
  }

  // The low byte of c is reserved for the length, so the tail's bytes 8..10
  // go in one byte higher.
  c += static_cast<uint32_t>(length);
  // Each case adds its byte and falls through to the lower ones; a length that is a multiple of 12
  // adds nothing here.
  switch (len) {
    case 11: c += uint32_t(k[10]) << 24; [[fallthrough]];
    case 10: c += uint32_t(k[9]) << 16; [[fallthrough]];
    case 9: c += uint32_t(k[8]) << 8; [[fallthrough]];
    case 8: b += uint32_t(k[7]) << 24; [[fallthrough]];
    case 7: b += uint32_t(k[6]) << 16; [[fallthrough]];
    case 6: b += uint32_t(k[5]) << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += uint32_t(k[3]) << 24; [[fallthrough]];
    case 3: a += uint32_t(k[2]) << 16; [[fallthrough]];
    case 2: a += uint32_t(k[1]) << 8; [[fallthrough]];
    case 1: a += k[0]; break;
    default: break;
  }
  // Runs even with an empty tail, so the added length still changes c.
  Mix(a, b, c);
  return c;
}
