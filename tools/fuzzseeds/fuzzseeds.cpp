// The seed sets by target and writing them out.
#include "fuzzseeds/fuzzseeds.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

const FuzzSeedSet kFuzzSeedSets[] = {
    {"fuzz_raylib", ArchiveSeeds},
    {"fuzz_compress", CompressorSeeds},
    {"fuzz_encode", BitStreamSeeds},
    {"fuzz_transport", TransportSeeds},
    {"fuzz_packettcp", PacketTcpSeeds},
    {"fuzz_wgafnet", GameServerPacketSeeds},
};
const int kFuzzSeedSetCount = static_cast<int>(sizeof kFuzzSeedSets / sizeof kFuzzSeedSets[0]);

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    return std::fclose(fp) == 0 && ok;
}

int WriteFuzzSeeds(const std::string& outDir)
{
    const fs::path scratch = fs::path(outDir) / ".scratch";
    std::error_code error;
    fs::create_directories(scratch, error);
    if (error) {
        std::fprintf(stderr, "fuzzseeds: cannot create %s: %s\n", scratch.c_str(), error.message().c_str());
        return -1;
    }
    int written = 0;
    for (int i = 0; i < kFuzzSeedSetCount && written >= 0; ++i) {
        const fs::path dir = fs::path(outDir) / kFuzzSeedSets[i].target;
        fs::create_directories(dir, error);
        for (const FuzzSeed& seed : kFuzzSeedSets[i].make(scratch.string())) {
            if (error || !WriteFileBytes((dir / seed.name).string(), seed.bytes)) {
                std::fprintf(stderr, "fuzzseeds: cannot write %s\n", (dir / seed.name).c_str());
                written = -1;
                break;
            }
            ++written;
        }
    }
    fs::remove_all(scratch, error);
    return written;
}
