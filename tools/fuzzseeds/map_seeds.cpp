// Seeds of fuzz/fuzz_mapfile.cpp: the sample map files (data/sample/maps)
// as they stand, and map texts that reach the reader's corners (defaults,
// backgrounds, long labels, unpaired and stray connections, scripts the
// sandbox stops).
#include <filesystem>
#include <string>

#include "fuzzseeds/fuzzseeds.h"

std::vector<FuzzSeed> MapFileSeeds(const FuzzSeedPlace& place)
{
    std::vector<FuzzSeed> seeds = TextSeeds("map-", {
        "return {{{}}}, 0",
        "return {{{position = gvector(1, 1, 0)}}}, 0",
        "return {{{position = gvector(1, 2, 3), label = 'a label longer than fifteen', icon = 'images/star.png',"
        " color = gvector(1, 0.5, 0), id = 37, desc = 'Sector', label_offset = gvector(0, 1, 0)}, {id = 5}},"
        " {1, 2, 2, 1, 7}, bg = 'nebula', bgblend = 'oneone', bgcolor = gvector(0.5, 0.5, 1),"
        " bgpos = gvector(-2, -2, 1), bgsize = gvector(4, 4, 0), fontsize = gvector(0.03, 0.1, 0)}, 0",
        "local t = {} for i = 1, 40 do t[i] = {id = i * 7 % 256, position = gvector(i % 16, i / 16, 0)} end"
        " return {t, {1, 2, 3, 4, 40, 1, 0, 99}, bg = 'space.jpg'}, 0",
        "return {{}}",
        "return 1, 2",
        "while true do end",
        "local s = 'x' for i = 1, 40 do s = s .. s end",
        "return {{{position = gvector(1e30, -1e30, 0/0)}}}, 0",
    });
    std::error_code error;
    const std::filesystem::path maps = std::filesystem::path(place.sampleDir) / "maps";
    for (const auto& entry : std::filesystem::directory_iterator(maps, error))
        if (entry.path().extension() == ".lua")
            seeds.push_back({"sample-" + entry.path().stem().string(), ReadFileBytes(entry.path().string())});
    return seeds;
}
