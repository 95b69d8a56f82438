// Generator of the sample backdrop data, written byte for byte the same on
// every run:
//
//   skysample <output directory>
//
//   textures/x_star_01.jpg             the star sprite (64 x 64, JPEG)
//   stars/sample.stars                 a star catalogue of 9000 stars
//   textures/sky/sample_{py,ny,pz,px,nz,nx}.tga
//                                      sky-box faces (128 x 128), in the
//                                      face order +y, -y, +z, +x, -z, -x
//   textures/b_planet_rock_01.tga      planet (256 x 128, equirectangular)
//   textures/b_planet_rock_01_lights.tga  its self-lit night side
//   textures/b_planet_gas_01.tga       banded gas giant (256 x 128)
//   textures/b_ring_01.tga             ring bands (128 x 8; v runs across)
//   textures/b_nebula_01.tga           nebula sphere (128 x 64)
//
// Star catalogue: one star a line, "%d %d %.3f %.1f %.1f %.1f": a number, 0,
// the magnitude (-1 to 7, most stars faint) and the position on the sphere
// of radius 15000. TGA as written here: the 18-byte header (image type 2,
// 32 bits per pixel, descriptor 0x28: 8 alpha bits, first row at the top),
// then the pixels row by row as B, G, R, A.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <sys/stat.h>

namespace {

constexpr float kPi = 3.14159265358979f;

struct Texel {
    float r, g, b, a;
};

// u and v run from 0 to 1 across and down the image.
typedef std::function<Texel(float u, float v)> Shader;

uint8_t Byte(float v)
{
    v = v < 0 ? 0 : v > 1 ? 1 : v;
    return uint8_t(std::lround(v * 255.0f));
}

// Smooth value noise on a lattice of the given period, seeded.
float Noise(float x, float y, int period, uint32_t seed)
{
    auto lattice = [period, seed](int i, int j) {
        uint32_t h = uint32_t((i % period + period) % period) * 73856093u ^ uint32_t((j % period + period) % period) * 19349663u ^ seed * 83492791u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return float(h & 0xffff) / 65535.0f;
    };
    const int i = int(std::floor(x)), j = int(std::floor(y));
    const float fx = x - float(i), fy = y - float(j);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = lattice(i, j) + (lattice(i + 1, j) - lattice(i, j)) * sx;
    const float bottom = lattice(i, j + 1) + (lattice(i + 1, j + 1) - lattice(i, j + 1)) * sx;
    return top + (bottom - top) * sy;
}

float Fractal(float u, float v, int base, uint32_t seed)
{
    float sum = 0, weight = 0.5f;
    for (int octave = 0; octave < 4; ++octave, weight *= 0.5f, base *= 2)
        sum += weight * Noise(u * float(base), v * float(base), base, seed + uint32_t(octave));
    return sum / 0.9375f;
}

bool Ensure(const std::string& dir)
{
    return mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

bool WriteTGA(const std::string& path, int width, int height, const Shader& shader)
{
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = uint8_t(width & 0xff), bytes[13] = uint8_t(width >> 8);
    bytes[14] = uint8_t(height & 0xff), bytes[15] = uint8_t(height >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            Texel t = shader((float(col) + 0.5f) / float(width), (float(row) + 0.5f) / float(height));
            bytes.insert(bytes.end(), {Byte(t.b), Byte(t.g), Byte(t.r), Byte(t.a)});
        }
    return WriteFile(path, bytes);
}

bool WriteJPEG(const std::string& path, int size, const Shader& shader)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(size);
    cinfo.image_height = JDIMENSION(size);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(3 * size_t(size));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int col = 0; col < size; ++col) {
            Texel t = shader((float(col) + 0.5f) / float(size), (float(cinfo.next_scanline) + 0.5f) / float(size));
            row[3 * size_t(col)] = Byte(t.r * t.a), row[3 * size_t(col) + 1] = Byte(t.g * t.a),
                             row[3 * size_t(col) + 2] = Byte(t.b * t.a);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return fclose(f) == 0;
}

Texel Star(float u, float v)
{
    const float x = 2 * u - 1, y = 2 * v - 1, d = std::sqrt(x * x + y * y);
    const float core = std::exp(-d * d * 18.0f), halo = std::max(0.0f, 1.0f - d) * 0.35f;
    const float spikes = std::max(0.0f, 1.0f - 12.0f * std::min(std::fabs(x), std::fabs(y))) * std::max(0.0f, 1.0f - d);
    return {1, 1, 1, std::min(1.0f, core + halo * halo + 0.3f * spikes)};
}

// The direction from a sky box's centre through texel (u, v) of one of its
// faces (+y, -y, +z, +x, -z, -x), as the sky box lays its faces out: the
// texture's first row and column at each face's first vertex.
void FaceDirection(int face, float u, float v, float d[3])
{
    const float a = 2 * u - 1, b = 2 * v - 1;
    const float table[6][3] = {{a, 1, b}, {a, -1, -b}, {a, -b, 1}, {1, -b, -a}, {-a, -b, -1}, {-1, -b, a}};
    const float* t = table[face % 6];
    const float l = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    for (int i = 0; i < 3; ++i)
        d[i] = t[i] / l;
}

// A faint blue-violet haze, dark enough for stars: noise over longitude and
// latitude of the direction, so the six faces meet without hooks; it fades
// to its mean toward the poles, where the longitudes meet.
Shader SkyFace(int face)
{
    return [face](float u, float v) {
        float d[3];
        FaceDirection(face, u, v, d);
        const float longitude = std::atan2(d[0], d[2]) / (2 * kPi) + 0.5f;
        const float latitude = std::acos(std::clamp(d[1], -1.0f, 1.0f)) / kPi;
        const float fade = std::min(1.0f, 3 * std::sin(latitude * kPi));
        const float n = 0.5f + (Fractal(longitude, latitude, 4, 100u) - 0.5f) * fade;
        const float glow = std::pow(n, 3.0f) * 0.35f;
        return Texel{0.25f * glow, 0.3f * glow, glow, 1};
    };
}

Texel RockPlanet(float u, float v)
{
    const float land = Fractal(u, v, 6, 7);
    const float latitude = std::fabs(v - 0.5f) * 2;
    if (latitude > 0.85f)
        return {0.9f, 0.92f, 0.95f, 1};
    if (land < 0.5f)
        return {0.05f, 0.12f + 0.2f * land, 0.35f + 0.3f * land, 1};
    return {0.35f + 0.3f * land, 0.3f + 0.15f * land, 0.18f, 1};
}

Texel RockLights(float u, float v)
{
    const float land = Fractal(u, v, 6, 7), cities = Fractal(u, v, 32, 11);
    const float on = land >= 0.5f && cities > 0.62f ? (cities - 0.62f) * 4 : 0;
    return {on, 0.8f * on, 0.4f * on, 1};
}

Texel GasPlanet(float u, float v)
{
    const float swirl = Fractal(u * 0.5f, v * 4, 4, 21) * 0.08f;
    const float band = 0.5f + 0.5f * std::sin((v + swirl) * kPi * 14);
    return {0.75f + 0.2f * band, 0.55f + 0.2f * band, 0.35f + 0.1f * band, 1};
}

Texel Ring(float, float v)
{
    const float bands = 0.5f + 0.5f * std::sin(v * kPi * 9) * std::sin(v * kPi * 23);
    const float edge = std::min(1.0f, std::min(v, 1 - v) * 8);
    return {0.85f, 0.8f, 0.7f, bands * edge * 0.8f};
}

Texel Nebula(float u, float v)
{
    const float n = Fractal(u, v, 4, 31), m = Fractal(u, v, 8, 37);
    const float a = std::pow(std::max(0.0f, n - 0.35f) * 1.6f, 2.0f);
    return {0.6f * a + 0.2f * m * a, 0.2f * a, 0.8f * a, a};
}

// The catalogue: magnitudes from -1 to 7 with most stars faint.
bool WriteCatalogue(const std::string& path, int count, float radius)
{
    std::mt19937 rng(20261213u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::string text;
    char line[96];
    for (int i = 0; i < count; ++i) {
        const float magnitude = -1.0f + 8.0f * std::sqrt(unit(rng));
        const float azimuth = 2 * kPi * unit(rng), z = radius * (2 * unit(rng) - 1);
        const float around = std::sqrt(std::max(0.0f, radius * radius - z * z));
        snprintf(line, sizeof line, "%d 0 %.3f %.1f %.1f %.1f\n", i + 1, double(magnitude),
                 double(around * std::cos(azimuth)), double(around * std::sin(azimuth)), double(z));
        text += line;
    }
    return WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

struct Image {
    const char* name;
    int width, height;
    Shader shader;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: skysample <output directory>\n");
        return 2;
    }
    const std::string out = argv[1];
    for (const char* dir : {"", "/textures", "/textures/sky", "/stars"})
        if (!Ensure(out + dir)) {
            fprintf(stderr, "skysample: cannot make %s%s\n", out.c_str(), dir);
            return 1;
        }
    static const char* const kFaces[] = {"py", "ny", "pz", "px", "nz", "nx"};
    std::vector<Image> images = {
        {"textures/b_planet_rock_01.tga", 256, 128, RockPlanet},
        {"textures/b_planet_rock_01_lights.tga", 256, 128, RockLights},
        {"textures/b_planet_gas_01.tga", 256, 128, GasPlanet},
        {"textures/b_ring_01.tga", 128, 8, Ring},
        {"textures/b_nebula_01.tga", 128, 64, Nebula},
    };
    std::vector<std::string> faceNames;
    for (int f = 0; f < 6; ++f)
        faceNames.push_back(std::string("textures/sky/sample_") + kFaces[f] + ".tga");
    for (int f = 0; f < 6; ++f)
        images.push_back({faceNames[size_t(f)].c_str(), 128, 128, SkyFace(f)});
    for (const Image& image : images)
        if (!WriteTGA(out + "/" + image.name, image.width, image.height, image.shader)) {
            fprintf(stderr, "skysample: cannot write %s/%s\n", out.c_str(), image.name);
            return 1;
        }
    if (!WriteJPEG(out + "/textures/x_star_01.jpg", 64, Star) ||
        !WriteCatalogue(out + "/stars/sample.stars", 9000, 15000.0f)) {
        fprintf(stderr, "skysample: cannot write the star sprite or catalogue under %s\n", out.c_str());
        return 1;
    }
    return 0;
}
