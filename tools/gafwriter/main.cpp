// gafwriter: writes the sample meshes (the fuzz seeds of the mesh readers
// come from the same library through bin/fuzzseeds).
//
//   gafwriter samples DIR   the sample meshes under DIR (gaf/ship.dfs, ...)
#include <cstdio>
#include <filesystem>
#include <string>

#include "gafwriter/gafwrite.h"

namespace {

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "gafwriter: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "gafwriter: cannot write %s\n", path.c_str());
    return ok;
}

bool WriteAll(const std::filesystem::path& dir, const std::vector<gafwrite::SampleFile>& files)
{
    for (const gafwrite::SampleFile& file : files)
        if (!Write(dir / file.path, file.bytes))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s samples DIR\n", argv[0]);
        return 2;
    }
    std::string what = argv[1];
    std::filesystem::path dir = argv[2];
    bool ok;
    if (what == "samples") {
        ok = WriteAll(dir, gafwrite::SampleMeshes());
    } else {
        std::fprintf(stderr, "gafwriter: unknown command %s\n", what.c_str());
        return 2;
    }
    return ok ? 0 : 1;
}
