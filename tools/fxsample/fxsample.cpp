// Generator of the sample effect textures under data/sample/fx: small
// 32-bit TGA images (a soft round spark, a puff of smoke, a streak, a bolt
// and four frames of flame), written byte for byte the same on every run.
//
//   fxsample <output directory>
//
// TGA as written here: the 18-byte header (image type 2, uncompressed true
// colour; 32 bits per pixel; descriptor 0x28: 8 alpha bits, first row at
// the top), then the pixels row by row as B, G, R, A.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Texel {
    float r, g, b, a;
};

typedef Texel (*Shader)(float x, float y, int frame);

uint8_t Byte(float v)
{
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    return uint8_t(std::lround(v * 255.0f));
}

// x and y run from -1 to 1 across the image.
Texel Spark(float x, float y, int)
{
    float d = std::sqrt(x * x + y * y);
    float a = std::max(0.0f, 1.0f - d);
    return {1, 1, 0.9f, a * a};
}

Texel Smoke(float x, float y, int)
{
    float d = std::sqrt(x * x + y * y);
    float ripple = 0.85f + 0.15f * std::sin(7 * x) * std::cos(5 * y);
    return {0.6f, 0.6f, 0.62f, std::max(0.0f, 1.0f - d) * ripple};
}

Texel Streak(float x, float y, int)
{
    float across = std::max(0.0f, 1.0f - std::fabs(x));
    return {1, 0.9f, 0.7f, across * (1.0f - 0.5f * (y + 1.0f) * 0.5f)};
}

Texel Bolt(float x, float, int)
{
    float core = std::max(0.0f, 1.0f - 4.0f * std::fabs(x));
    float glow = std::max(0.0f, 1.0f - std::fabs(x));
    return {0.6f + 0.4f * core, 0.7f + 0.3f * core, 1, std::max(core, 0.5f * glow)};
}

Texel Fire(float x, float y, int frame)
{
    float d = std::sqrt(x * x + y * y);
    float ring = 0.5f + 0.5f * std::cos(6.0f * d - 1.5708f * float(frame));
    float a = std::max(0.0f, 1.0f - d);
    return {1, 0.4f + 0.5f * ring * a, 0.1f * ring, a};
}

bool WriteTGA(const std::string& path, int size, Shader shader, int frame)
{
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = uint8_t(size);
    bytes[14] = uint8_t(size);
    bytes[16] = 32;
    bytes[17] = 0x28;
    for (int row = 0; row < size; ++row)
        for (int col = 0; col < size; ++col) {
            float x = (2.0f * float(col) + 1.0f) / float(size) - 1.0f;
            float y = (2.0f * float(row) + 1.0f) / float(size) - 1.0f;
            Texel t = shader(x, y, frame);
            bytes.insert(bytes.end(), {Byte(t.b), Byte(t.g), Byte(t.r), Byte(t.a)});
        }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

struct Image {
    const char* name;
    int size;
    Shader shader;
    int frame;
};

const Image kImages[] = {
    {"spark.tga", 16, Spark, 0}, {"smoke.tga", 32, Smoke, 0}, {"streak.tga", 8, Streak, 0},
    {"bolt.tga", 16, Bolt, 0},   {"fire0.tga", 16, Fire, 0},  {"fire1.tga", 16, Fire, 1},
    {"fire2.tga", 16, Fire, 2},  {"fire3.tga", 16, Fire, 3},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: fxsample <output directory>\n");
        return 2;
    }
    for (const Image& image : kImages) {
        std::string path = std::string(argv[1]) + "/" + image.name;
        if (!WriteTGA(path, image.size, image.shader, image.frame)) {
            fprintf(stderr, "fxsample: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
