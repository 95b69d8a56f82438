// Block functions of SHA-1 and SHA-256 on the CPU's SHA instructions, for
// sha1.cpp and sha2.cpp. The digests use them when the CPU has them (checked
// once, at run time) and their own scalar code otherwise; both give the same
// digests. Not included from outside nq/utils, except by its tests and
// benchmark.
#pragma once

#include <cstddef>
#include <cstdint>

// Runs `count` whole 64-byte blocks through the transform.
using Sha1BlockFunction = void (*)(uint32_t state[5], const unsigned char* blocks, size_t count);
using Sha256BlockFunction = void (*)(uint32_t hash[8], const unsigned char* blocks, size_t count);

// The block functions on the CPU's SHA instructions; null when this CPU, or
// this build's target, has none. The answer does not change during a run.
Sha1BlockFunction Sha1HardwareBlocks();
Sha256BlockFunction Sha256HardwareBlocks();

// Test hook: false makes the digests run their scalar code even where the
// CPU's instructions are present; true (the default) lets them use those.
// Set it while no digest is running.
void ShaAllowHardware(bool allow);
bool ShaHardwareAllowed();
