// fuzzseeds DIR SAMPLEDIR: writes the seed corpora of the fuzz targets to
// DIR/<target>/, taking the sample data's seeds from SAMPLEDIR (data/sample;
// see fuzz/CMakeLists.txt for running a target on its corpus).
#include <cstdio>
#include <exception>

#include "fuzzseeds/fuzzseeds.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIR SAMPLEDIR\n", argv[0]);
        return 2;
    }
    try {
        const int written = WriteFuzzSeeds(argv[1], argv[2]);
        if (written < 0)
            return 1;
        std::printf("fuzzseeds: %d seeds in %s\n", written, argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzzseeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
