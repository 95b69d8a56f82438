// Seed inputs of the libFuzzer targets in fuzz/, made with the system's own
// writers (packer, compressors, bit-stream coder, datagram header writer,
// packet framing, item writers), so that every target starts from inputs
// its parser accepts instead of from nothing. Each seed follows the input
// layout drawn at the top of its target's source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FuzzSeed {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The seeds of one target. scratchDir is a writable directory for files
// the packer needs; the maker removes what it writes there.
struct FuzzSeedSet {
    const char* target;  // the fuzz target's name, also its corpus directory
    std::vector<FuzzSeed> (*make)(const std::string& scratchDir);
};

extern const FuzzSeedSet kFuzzSeedSets[];
extern const int kFuzzSeedSetCount;

std::vector<FuzzSeed> ArchiveSeeds(const std::string& scratchDir);
std::vector<FuzzSeed> CompressorSeeds(const std::string& scratchDir);
std::vector<FuzzSeed> BitStreamSeeds(const std::string& scratchDir);
std::vector<FuzzSeed> TransportSeeds(const std::string& scratchDir);
std::vector<FuzzSeed> PacketTcpSeeds(const std::string& scratchDir);
std::vector<FuzzSeed> GameServerPacketSeeds(const std::string& scratchDir);

// Writes bytes to the file at path, replacing it; false when that fails.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Writes every set's seeds to outDir/<target>/<name>, creating the
// directories. Returns the number of files written, or -1 with a line on
// standard error when a file cannot be written.
int WriteFuzzSeeds(const std::string& outDir);
