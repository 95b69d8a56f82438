// Seeds taken from the sample data, and the file formats made with the
// system's own writers.
//
//   fuzz_fxinfo, fuzz_fxplay  "dat/effects.dat" whole, and each of its
//                             top-level definitions on its own
//   fuzz_envelope             every ".env" file of the sample data, and
//                             the first without its "end" line
//   fuzz_image                [reader: 0 TGA, 1 TGA into a held buffer,
//                             2 PNG, 3 JPEG][file]: the sample TGA files,
//                             PNG files of the PNG writer, JPEG files of
//                             libjpeg's compressor
//   fuzz_starcatalogue        [star count][catalogue text]: catalogues in
//                             the sample's form, short, with bad lines
//   fuzz_settings             section \n key \n value \n settings file:
//                             the client's "config.ini" beside the sample
//   fuzz_console              A NUL B NUL C: the sample's default bindings
//                             "dat/wgaf.cfg.master" and its lines as
//                             command lines, aliases
//   fuzz_bindings             bindings file NUL settings file NUL controller
//                             name: the sample's default bindings with its
//                             controller profiles as settings, under the
//                             profiles' names and hostile ones
//   fuzz_obb                  collision-tree files of the tree writer: a
//                             quad, a box, and one without mass data
//   fuzz_headlessprogram      A NUL B NUL names: each program file of the
//                             sample shaders as both programs with names
//                             it declares and does not; free-form texts
//                             and malformed files
//   fuzz_demo                 the sample demo "demos/sample.rec" whole and
//                             cut after its snapshot and inside it
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <jpeglib.h>

#include "fuzzseeds/fuzzseeds.h"
#include "nq/display/gimage.h"
#include "quorvath2/oe/obbwrite.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::string_literals;
namespace fs = std::filesystem;

std::string SamplePath(const FuzzSeedPlace& place, const char* relative)
{
    return (fs::path(place.sampleDir) / relative).string();
}

std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

FuzzSeed Prefixed(std::string name, const Bytes& prefix, const Bytes& body)
{
    FuzzSeed seed{std::move(name), prefix};
    seed.bytes.insert(seed.bytes.end(), body.begin(), body.end());
    return seed;
}

// The top-level definitions of a definition file: from a line that starts
// in the first column (not a comment) to the next line that is "}".
std::vector<std::string> TopLevelBlocks(const std::string& text)
{
    std::vector<std::string> blocks;
    std::string block;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        at = end;
        const bool starts = block.empty() && !line.empty() && line[0] != '#' && line[0] != '\n' && line[0] != ' ' &&
                            line[0] != '\t' && line[0] != '\r';
        if (starts || !block.empty())
            block += line;
        if (!block.empty() && line.rfind("}", 0) == 0) {
            blocks.push_back(block);
            block.clear();
        }
    }
    return blocks;
}

// A small picture: a colour ramp with an alpha ramp.
Bytes Picture(int width, int height, int channels)
{
    Bytes pixels(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * channels];
            const uint8_t values[4] = {static_cast<uint8_t>(x * 255 / width), static_cast<uint8_t>(y * 255 / height),
                                       static_cast<uint8_t>((x + y) * 8), static_cast<uint8_t>(255 - x * 4)};
            std::memcpy(p, values, static_cast<size_t>(channels));
        }
    return pixels;
}

Bytes PngFile(const FuzzSeedPlace& place, int width, int height, int bpp)
{
    const std::string path = (fs::path(place.scratchDir) / "seed.png").string();
    const Bytes pixels = Picture(width, height, 4);
    if (WritePNG(path.c_str(), width, height, width * 4, bpp, pixels.data(), 0, 0) != 1)
        return {};
    Bytes file = ReadFileBytes(path);
    std::error_code ignored;
    fs::remove(path, ignored);
    return file;
}

Bytes JpegFile(int width, int height, bool progressive)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 80, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const Bytes pixels = Picture(width, height, 3);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&pixels[static_cast<size_t>(info.next_scanline) * width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes file(out, out + size);
    jpeg_destroy_compress(&info);
    free(out);
    return file;
}

// A tree over the faces [first, last): a node for the range, then its two
// halves; one face is a leaf. Boxes are the faces' bounds.
uint16_t AddNodes(OBBFileData& data, int first, int last)
{
    GVector low = {1e9f, 1e9f, 1e9f}, high = {-1e9f, -1e9f, -1e9f};
    for (int f = first; f < last; ++f)
        for (int k = 0; k < 3; ++k) {
            const GVector& v = data.verts[data.faces[3 * f + k]];
            low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        }
    const uint16_t index = static_cast<uint16_t>(data.nodes.size());
    OBBFileNode node{};
    node.centre = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    node.axes[0] = {(high.x - low.x) / 2 + 0.01f, 0, 0};
    node.axes[1] = {0, (high.y - low.y) / 2 + 0.01f, 0};
    node.axes[2] = {0, 0, (high.z - low.z) / 2 + 0.01f};
    data.nodes.push_back(node);
    if (last - first == 1) {
        data.nodes[index].aIndex = OBB_LEAF_INDEX;
        data.nodes[index].bIndex = static_cast<uint16_t>(first);
        return index;
    }
    const int middle = (first + last) / 2;
    const uint16_t a = AddNodes(data, first, middle);
    const uint16_t b = AddNodes(data, middle, last);
    data.nodes[index].aIndex = a;
    data.nodes[index].bIndex = b;
    return index;
}

OBBFileData Quad()
{
    OBBFileData data;
    data.verts = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    data.faces = {0, 1, 2, 0, 2, 3};
    AddNodes(data, 0, 2);
    data.radius = 1.5f;
    return data;
}

OBBFileData Box(float half)
{
    OBBFileData data;
    for (int i = 0; i < 8; ++i)
        data.verts.push_back({i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
    data.faces = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    AddNodes(data, 0, 12);
    data.radius = half * 1.75f;
    data.volume = 8 * half * half * half;
    const float moment = data.volume * half * half / 3;
    for (float& m : data.secondMoments)
        m = moment;
    return data;
}

}  // namespace

std::vector<FuzzSeed> EffectsFileSeeds(const FuzzSeedPlace& place)
{
    const Bytes file = ReadFileBytes(SamplePath(place, "dat/effects.dat"));
    if (file.empty())
        return {};
    std::vector<FuzzSeed> seeds = {{"effects-dat", file}};
    const std::vector<std::string> blocks = TopLevelBlocks(TextOf(file));
    for (size_t i = 0; i < blocks.size(); ++i)
        seeds.push_back({"definition-" + std::to_string(i), Bytes(blocks[i].begin(), blocks[i].end())});
    return seeds;
}

std::vector<FuzzSeed> EnvelopeSeeds(const FuzzSeedPlace& place)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(place.sampleDir, error))
        if (entry.is_regular_file() && entry.path().extension() == ".env")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<FuzzSeed> seeds;
    for (const fs::path& file : files)
        seeds.push_back({file.stem().string(), ReadFileBytes(file.string())});
    // The first without its closing line: keys end with the file.
    if (!seeds.empty()) {
        std::string cut = TextOf(seeds.front().bytes);
        cut = cut.substr(0, cut.rfind("end"));
        seeds.push_back({seeds.front().name + "-unended", Bytes(cut.begin(), cut.end())});
    }
    return seeds;
}

std::vector<FuzzSeed> ImageSeeds(const FuzzSeedPlace& place)
{
    std::vector<FuzzSeed> seeds;
    for (const char* name : {"fx/spark.tga", "fx/smoke.tga", "fx/streak.tga"}) {
        const Bytes tga = ReadFileBytes(SamplePath(place, name));
        if (tga.empty())
            continue;
        const std::string stem = fs::path(name).stem().string();
        seeds.push_back(Prefixed("tga-" + stem, {0}, tga));
        seeds.push_back(Prefixed("tga-held-" + stem, {1}, tga));
    }
    const struct {
        const char* name;
        int width, height, bpp;
    } pngs[] = {{"png-rgba", 16, 8, 32}, {"png-rgb", 9, 5, 24}};
    for (const auto& p : pngs)
        if (Bytes png = PngFile(place, p.width, p.height, p.bpp); !png.empty())
            seeds.push_back(Prefixed(p.name, {2}, png));
    seeds.push_back(Prefixed("jpeg-baseline", {3}, JpegFile(16, 16, false)));
    seeds.push_back(Prefixed("jpeg-progressive", {3}, JpegFile(13, 7, true)));
    return seeds;
}

std::vector<FuzzSeed> StarCatalogueSeeds(const FuzzSeedPlace&)
{
    const std::string three = "1 0 -0.500 5826.2 5935.1 12483.2\n2 0 5.536 5481.7 12112.2 6945.8\n"
                              "3 0 6.900 0.0 10.0 0.0\n";
    return TextSeeds("stars-", {
        std::string(1, char(3)) + three,
        std::string(1, char(9)) + three,
        std::string(1, char(2)) + "1 0 1 0 0 15000\r\nnot a star\n",
        std::string(1, char(4)) + "1 0 nan 0 0 1\n2 0 1 inf 0 1\n3 0 -9000 1 1 1\n4 0 1 0 0 0\n",
    });
}

std::vector<FuzzSeed> SettingsSeeds(const FuzzSeedPlace& place)
{
    const Bytes config = ReadFileBytes((fs::path(place.sampleDir) / ".." / "run" / "config.ini").string());
    const std::string file = config.empty() ? "[Quorvath]\nfirsttime=0\nmultithreaded=1\n" : TextOf(config);
    const std::string more = "; settings\n[Video]\nwidth = 1920\nheight=1080\n\n[Quorvath]\nfirsttime=1\n";
    return TextSeeds("settings-", {
        "Quorvath\nfirsttime\n1\n" + file,
        "Quorvath\nnewkey\n some value \n" + file,
        "Sound\nvolume\n0.5\n" + file,
        "Video\nheight\n720\n" + more,
    });
}

std::vector<FuzzSeed> ConsoleSeeds(const FuzzSeedPlace& place)
{
    const Bytes config = ReadFileBytes(SamplePath(place, "dat/wgaf.cfg.master"));
    std::vector<std::string> texts = {
        "set fov 90; say \"hello; there\"\0" "greet\0" "say Welcome to Quorvath"s,
        "say one;say two; set missing\0" "a b\0" "say \"quoted \\\" text\""s,
        "quit\0" "loop\0" "loop"s,
    };
    if (!config.empty())
        texts.push_back(TextOf(config) + "\0"s + "greet\0"s + "say Welcome");
    return TextSeeds("console-", texts);
}

std::vector<FuzzSeed> BindingFileSeeds(const FuzzSeedPlace& place)
{
    const std::string bindings = TextOf(ReadFileBytes(SamplePath(place, "dat/wgaf.cfg.master")));
    const std::string profiles = TextOf(ReadFileBytes(SamplePath(place, "dat/joyprofiles.ini")));
    const std::string settings = "[Mouse]\nsensitivity=8\nmlook=0\n[Accel]\ncenterangle=9\n";
    return TextSeeds("bindings-", {
        bindings + "\0"s + profiles + "\0"s + "Sample Game Pad",
        bindings + "\0"s + profiles + settings + "\0"s + "Sample Flight Stick",
        "bind \"a\" Unknown\nbind a +Shoot2\nbind JoyButtonB Later\nbind '\"' +Turbo\n\0"s + settings +
            "\0"s + "Pad]\r\n[Mouse",
        "alias x \"bind b +Brakes\"\nx\nbind MOUSEX Turn\n\0"s + "[XInput Gamepad Controller]\nbinds=wgaf.cfg\n\0"s +
            "XInput Gamepad Controller",
    });
}

std::vector<FuzzSeed> CollisionTreeSeeds(const FuzzSeedPlace&)
{
    OBBFileData noMass = Box(0.5f);
    noMass.volume = -1.0f;
    return {{"quad", EncodeOBB(Quad())}, {"box", EncodeOBB(Box(2.0f))}, {"box-no-mass", EncodeOBB(noMass)}};
}

std::vector<FuzzSeed> HeadlessProgramSeeds(const FuzzSeedPlace& place)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(place.sampleDir) / "shaders", error))
        if (entry.is_regular_file() && entry.path().extension() == ".hl")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    const std::string names = "View_matrix\nModel_matrix_array[32]\nModel_matrix_array\nBaseTexture\n"
                              "foginfo\nfogcolor\nnothing\n\n";
    auto seed = [](std::string name, const std::string& vertex, const std::string& fragment,
                   const std::string& lookups) {
        const std::string text = vertex + '\0' + fragment + '\0' + lookups;
        return FuzzSeed{std::move(name), Bytes(text.begin(), text.end())};
    };
    std::vector<FuzzSeed> seeds;
    for (const fs::path& file : files) {
        const std::string text = TextOf(ReadFileBytes(file.string()));
        seeds.push_back(seed(file.filename().string(), text, text, names));
    }
    const std::string declared = "hlprogram 1\nvertex\nA\nB[4] fog\nfragment\nB[4] nofog\nC\nend\n";
    seeds.push_back(seed("declared", declared, declared, "A\nB[4]\nB\nC\nD\n"));
    seeds.push_back(seed("free-form", "uniform float4x4 ModelViewProj_matrix; float4 main() { return 0; }",
                         "sampler2D BaseTexture; float4 colour;",
                         "ModelViewProj_matrix\nBaseTexture[2]\ncolour\nmain\n"));
    seeds.push_back(seed("mixed", declared, "BaseTexture colour", "A\nBaseTexture\n"));
    seeds.push_back(seed("malformed", "hlprogram 1\nvertex\n9bad\nend\n",
                         "hlprogram 1\nfragment\nx[0]\nx[4097]\nfragment\n", "x\n"));
    return seeds;
}

std::vector<FuzzSeed> DemoFileSeeds(const FuzzSeedPlace& place)
{
    Bytes demo = ReadFileBytes((fs::path(place.sampleDir) / "demos" / "sample.rec").string());
    std::vector<FuzzSeed> seeds;
    if (demo.empty())
        return seeds;
    seeds.push_back({"sample", demo});
    seeds.push_back({"sample-cut-half", Bytes(demo.begin(), demo.begin() + long(demo.size() / 2))});
    seeds.push_back({"sample-header", Bytes(demo.begin(), demo.begin() + long(std::min<size_t>(demo.size(), 18)))});
    return seeds;
}
