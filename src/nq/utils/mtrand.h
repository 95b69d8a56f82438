// Random numbers: the MT19937 generator with a process-wide instance and its
// uniform and Gaussian helpers, and a second linear congruential generator.
//
// The process-wide generators are unlocked and meant for the game thread.
#pragma once

#include <cstdint>

class MTRand {
 public:
  static constexpr int kStateWords = 624;

  // Default seeding from hash(): no time or clock enters the seed, so every
  // run starts with the same sequence until something seeds it.
  MTRand();
  explicit MTRand(uint32_t seedValue);

  // MT19937 initialisation followed by a regeneration of all 624 words; the
  // outputs that follow are the reference MT19937 sequence for the seed.
  void seed(uint32_t seedValue);
  // Next tempered 32-bit output.
  uint32_t randInt();
  // Next output * (1 / 4294967295): both 0 and 1 are reachable.
  double rand();

  // The default seed: (differ + constant) ^ constant, where differ is a
  // process-wide counter starting at 0 and advanced by every call.
  static uint32_t hash();

 private:
  void initialize(uint32_t seedValue);
  void reload();

  uint32_t state_[kStateWords];
  int next_;  // index of the next word: an index keeps copies independent
  int left_;
};

// The process-wide instance, constructed before main.
MTRand& GlobalMTRand();

void SeedRandom(uint32_t seed);
uint32_t RandomUInt32();
// In [0, 1], both ends included.
double RandomDouble01();
float RandomFloat01();
// Standard normal value by the polar Box-Muller method; every second call
// returns the cached partner of the previous pair.
float RandomGaussian();

// state = state * 214013 + 2531011; returns (state >> 16) & 0x7fff.
void SeedLCG(uint32_t seed);
int LCGRand();
