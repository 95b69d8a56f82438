// MT19937 generator, its process-wide instance, and the small LCG.
//
//   state_[0..623]   next_ = index of the next word to temper
//                    left_ = words remaining before the next reload
//   seed():    initialize (Knuth's multiplier 1812433253), reload
//   randInt(): reload when left_ == 0, then temper state_[next_++]
#include "nq/utils/mtrand.h"

#include <atomic>
#include <cmath>

namespace {

constexpr int kN = MTRand::kStateWords;
constexpr int kM = 397;
constexpr uint32_t kMatrixA = 0x9908b0dfu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;

// Default-seed constants. Any fixed pair works: they only decorrelate the
// sequences of successive default-constructed generators.
constexpr uint32_t kSeedAdd = 0x6d2b79f5u;
constexpr uint32_t kSeedXor = 0x3c6ef372u;

inline uint32_t Twist(uint32_t m, uint32_t s0, uint32_t s1) {
  uint32_t y = (s0 & kUpperMask) | (s1 & kLowerMask);
  return m ^ (y >> 1) ^ ((s1 & 1u) ? kMatrixA : 0u);
}

}  // namespace

uint32_t MTRand::hash() {
  static std::atomic<uint32_t> differ{0};
  return (differ.fetch_add(1, std::memory_order_relaxed) + kSeedAdd) ^ kSeedXor;
}

MTRand::MTRand() { seed(hash()); }

MTRand::MTRand(uint32_t seedValue) { seed(seedValue); }

void MTRand::seed(uint32_t seedValue) {
  initialize(seedValue);
  reload();
}

void MTRand::initialize(uint32_t seedValue) {
  state_[0] = seedValue;
  for (int i = 1; i < kN; ++i) {
    uint32_t prev = state_[i - 1];
    state_[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(i);
  }
}

void MTRand::reload() {
  uint32_t* p = state_;
  int i;
  for (i = kN - kM; i--; ++p) *p = Twist(p[kM], p[0], p[1]);
  for (i = kM; --i; ++p) *p = Twist(p[kM - kN], p[0], p[1]);
  *p = Twist(p[kM - kN], p[0], state_[0]);
  left_ = kN;
  next_ = 0;
}

uint32_t MTRand::randInt() {
  if (left_ == 0) reload();
  --left_;
  uint32_t s = state_[next_++];
  s ^= (s >> 11);
  s ^= (s << 7) & 0x9d2c5680u;
  s ^= (s << 15) & 0xefc60000u;
  return s ^ (s >> 18);
}

double MTRand::rand() { return double(randInt()) * (1.0 / 4294967295.0); }

// ---------------------------------------------------------------------------
// Process-wide generators (game thread).

namespace {

float g_gaussianCached = 0.0f;
bool g_gaussianHasCached = false;

uint32_t g_lcgState = 0;

}  // namespace

// Constructed on first use so that static initialisers of other files may
// draw numbers, and forced before main by the reference below.
MTRand& GlobalMTRand() {
  static MTRand instance;
  return instance;
}

namespace {
[[maybe_unused]] MTRand& g_forceConstruction = GlobalMTRand();
}  // namespace

void SeedRandom(uint32_t seed) { GlobalMTRand().seed(seed); }

uint32_t RandomUInt32() { return GlobalMTRand().randInt(); }

double RandomDouble01() { return GlobalMTRand().rand(); }

float RandomFloat01() { return static_cast<float>(GlobalMTRand().rand()); }

float RandomGaussian() {
  if (g_gaussianHasCached) {
    g_gaussianHasCached = false;
    return g_gaussianCached;
  }
  float x1, x2, w;
  do {
    float u1 = static_cast<float>(GlobalMTRand().rand());
    float u2 = static_cast<float>(GlobalMTRand().rand());
    x1 = 2.0f * u1 - 1.0f;
    x2 = 2.0f * u2 - 1.0f;
    w = x1 * x1 + x2 * x2;
  } while (w >= 1.0f || w == 0.0f);
  float f = std::sqrt(-2.0f * std::log(w) / w);
  g_gaussianCached = x2 * f;
  g_gaussianHasCached = true;
  return x1 * f;
}

void SeedLCG(uint32_t seed) { g_lcgState = seed; }

int LCGRand() {
  g_lcgState = g_lcgState * 214013u + 2531011u;
  return static_cast<int>((g_lcgState >> 16) & 0x7fffu);
}
