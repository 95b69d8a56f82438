// Image upload and sampling of the OpenGL driver (gltexture.h).
//
// The DDS files it reads, integers 32-bit little-endian:
//     0 "DDS "   4 124 (header size)   12 height   16 width
//    28 level count (0: one)           80 pixel-format flags (4: FourCC)
//    84 FourCC "DXT1" (8-byte blocks), "DXT2"/"DXT3", "DXT4"/"DXT5" (16)
//   112 caps 2: 0x200 cube map, 0xFC00 all six faces present
//   128 the levels, top first, blocks of 4 x 4 pixels row by row; a cube
//       map holds each face's levels in turn, +X -X +Y -Y +Z -Z.
// Levels that run past the end of the file are left out; a file whose top
// level does not fit gives no texture.
#include "drivers/nqglopengl/gltexture.h"

#include <EGL/egl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "nq/display/dds.h"

namespace nqglopengl {
namespace {

constexpr uint32_t kFilterMask = 0x18000000, kPoint = 0x10000000, kAnisotropicFlag = 0x18000000;
constexpr uint32_t kClampS = 0x20000000, kClampT = 0x40000000, kClampR = 0x80000000;
constexpr uint32_t kFileTextureFlag = 0x100;
constexpr int kFaces = 6;
constexpr int kMaxLevels = 16;

uint32_t Load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool HasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, name) == 0)
            return true;
    }
    return false;
}

// The GL target of face f of a texture of kind.
GLenum FaceTarget(GLenum kind, int face)
{
    return kind == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : kind;
}

// ---------------------------------------------------------------------------
// Raw and palette pixels

struct RawFormat {
    int32_t format;
    GLenum internal, layout, type;
    int shift;
    GLint swizzle[4];
};

const RawFormat kRawFormats[] = {
    {GIMAGE_565, GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 1, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {GIMAGE_555, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 1, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {GIMAGE_1555, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 1, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {GIMAGE_4444, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 1, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {GIMAGE_888, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 2, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}},
    {GIMAGE_8888, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 2, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
    {GIMAGE_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0, {GL_RED, GL_RED, GL_RED, GL_ONE}},
    {GIMAGE_L8A8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 1, {GL_RED, GL_RED, GL_RED, GL_GREEN}},
};
const RawFormat kExpanded = {GIMAGE_8888, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 2,
                             {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};

// 32-bit pixels (blue, green, red, alpha) of palette indices; an index past
// the palette is transparent black.
std::vector<uint8_t> ExpandPalette(const GImage& image, int faces)
{
    size_t pixels = size_t(image.width) * size_t(image.height) * size_t(faces);
    const auto* indices = static_cast<const uint8_t*>(image.ptr);
    const auto* palette = static_cast<const uint8_t*>(image.palette);
    std::vector<uint8_t> out(pixels * 4, 0);
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t index = indices[i];
        if (index >= image.size)
            continue;
        const uint8_t* rgb = palette + size_t(index) * 3;
        uint8_t* p = out.data() + i * 4;
        p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0], p[3] = 255;
    }
    return out;
}

GLImageTexture UploadRaw(const GImage& image, uint32_t flags)
{
    GLImageTexture t;
    // Only the engine's own cube maps hold six faces of raw pixels; a file
    // texture (flag 0x100) holds one image, whatever its flags say.
    bool sixFaces = (flags & kCubeMapFlag) && !(flags & kFileTextureFlag);
    t.kind = sixFaces ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    int faces = t.kind == GL_TEXTURE_CUBE_MAP ? kFaces : 1;
    if (faces > 1 && image.width != image.height)
        return {};
    const RawFormat* format = nullptr;
    std::vector<uint8_t> expanded;
    const uint8_t* pixels = static_cast<const uint8_t*>(image.ptr);
    if (image.format == GIMAGE_8bit || image.format == GIMAGE_4bit) {
        if (!image.palette || image.size == 0 || image.shift != 0)
            return {};
        expanded = ExpandPalette(image, faces);
        pixels = expanded.data();
        format = &kExpanded;
    }
    for (const RawFormat& f : kRawFormats)
        if (f.format == image.format && f.shift == image.shift)
            format = &f;
    if (!format)
        return {};
    size_t faceBytes = (size_t(image.width) * size_t(image.height)) << format->shift;
    glGenTextures(1, &t.name);
    glBindTexture(t.kind, t.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int face = 0; face < faces; ++face)
        glTexImage2D(FaceTarget(t.kind, face), 0, GLint(format->internal), image.width, image.height, 0,
                     format->layout, format->type, pixels + faceBytes * size_t(face));
    glTexParameteriv(t.kind, GL_TEXTURE_SWIZZLE_RGBA, format->swizzle);
    glGenerateMipmap(t.kind);
    t.hasLevels = true;
    return t;
}

// ---------------------------------------------------------------------------
// DDS files with DXT blocks

struct DXTFile {
    GLenum compressed = 0;        // the S3TC internal format
    size_t blockBytes = 0;
    int width = 0, height = 0;
    int levels = 0;               // levels present in full for every face
    int faces = 1;
    std::vector<const uint8_t*> level;  // faces x levels, face by face
    std::vector<size_t> levelBytes;     // by level
};

int Side(int side, int level) { return std::max(side >> level, 1); }

size_t DXTLevelBytes(const DXTFile& f, int level)
{
    size_t across = size_t(Side(f.width, level) + 3) / 4, down = size_t(Side(f.height, level) + 3) / 4;
    return across * down * f.blockBytes;
}

// False for a file that is no DXT DDS the driver reads.
bool ReadDXT(const GImage& image, bool cube, DXTFile* f)
{
    const auto* file = static_cast<const uint8_t*>(image.ptr);
    size_t size = image.size;
    if (size < 128 || std::memcmp(file, "DDS ", 4) != 0 || Load32(file + 4) != 124 || !(Load32(file + 80) & 4))
        return false;
    uint32_t fourCC = Load32(file + 84);
    auto is = [fourCC](const char* name) { return fourCC == Load32(reinterpret_cast<const uint8_t*>(name)); };
    if (is("DXT1"))
        f->compressed = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, f->blockBytes = 8;
    else if (is("DXT2") || is("DXT3"))
        f->compressed = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, f->blockBytes = 16;
    else if (is("DXT4") || is("DXT5"))
        f->compressed = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, f->blockBytes = 16;
    else
        return false;
    f->height = int(Load32(file + 12));
    f->width = int(Load32(file + 16));
    if (f->width < 1 || f->height < 1 || f->width > kGImageMaxDimension || f->height > kGImageMaxDimension)
        return false;
    int claimed = std::clamp(int(std::min<uint32_t>(Load32(file + 28), kMaxLevels)), 1, kMaxLevels);
    // A cube map's faces each hold the claimed levels in full; a shorter
    // file shows its first face's levels that fit.
    size_t chain = 0;
    for (int level = 0; level < claimed; ++level)
        chain += DXTLevelBytes(*f, level);
    size_t available = size - 128;
    bool sixFaces = cube && (Load32(file + 112) & 0xFE00) == 0xFE00 && f->width == f->height;
    f->faces = sixFaces && chain * kFaces <= available ? kFaces : 1;
    f->levels = claimed;
    size_t faceStride = chain;
    while (f->levels > 0 && chain > available)
        chain -= DXTLevelBytes(*f, --f->levels);
    if (f->levels == 0)
        return false;
    for (int face = 0; face < f->faces; ++face) {
        const uint8_t* at = file + 128 + faceStride * size_t(face);
        for (int level = 0; level < f->levels; ++level) {
            f->level.push_back(at);
            at += DXTLevelBytes(*f, level);
        }
    }
    for (int level = 0; level < f->levels; ++level)
        f->levelBytes.push_back(DXTLevelBytes(*f, level));
    return true;
}

// One level decoded into 32-bit pixels (blue, green, red, alpha).
std::vector<uint8_t> DecodeLevel(const DXTFile& f, const uint8_t* blocks, int w, int h)
{
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    uint32_t texels[16];
    for (int by = 0; by < (h + 3) / 4; ++by)
        for (int bx = 0; bx < (w + 3) / 4; ++bx, blocks += f.blockBytes) {
            if (f.compressed == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT)
                DecodeBlockBC1(blocks, texels);
            else if (f.compressed == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT)
                DecodeBlockBC2(blocks, texels);
            else
                DecodeBlockBC3(blocks, texels);
            for (int i = 0; i < 16; ++i) {
                int x = bx * 4 + i % 4, y = by * 4 + i / 4;
                if (x < w && y < h)
                    std::memcpy(out.data() + (size_t(y) * size_t(w) + size_t(x)) * 4, &texels[i], 4);
            }
        }
    return out;
}

GLImageTexture UploadDXT(const GImage& image, uint32_t flags)
{
    DXTFile f;
    if (!ReadDXT(image, (flags & kCubeMapFlag) != 0, &f))
        return {};
    GLImageTexture t;
    t.kind = f.faces == kFaces ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    t.hasLevels = f.levels > 1;
    bool compressed = HasS3TC();
    glGenTextures(1, &t.name);
    glBindTexture(t.kind, t.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int face = 0; face < f.faces; ++face)
        for (int level = 0; level < f.levels; ++level) {
            const uint8_t* blocks = f.level[size_t(face * f.levels + level)];
            int w = Side(f.width, level), h = Side(f.height, level);
            GLenum target = FaceTarget(t.kind, face);
            if (compressed) {
                glCompressedTexImage2D(target, level, f.compressed, w, h, 0, GLsizei(f.levelBytes[size_t(level)]),
                                       blocks);
            } else {
                std::vector<uint8_t> pixels = DecodeLevel(f, blocks, w, h);
                glTexImage2D(target, level, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
            }
        }
    glTexParameteri(t.kind, GL_TEXTURE_MAX_LEVEL, f.levels - 1);
    return t;
}

}  // namespace

bool HasS3TC()
{
    static const bool has = HasExtension("GL_EXT_texture_compression_s3tc");
    return has;
}

GLImageTexture UploadImage(const GImage& image, uint32_t flags)
{
    if (!image.ptr || image.width < 1 || image.height < 1)
        return {};
    if (image.format == GIMAGE_DDS)
        return UploadDXT(image, flags);
    if (GImageIsContainer(image.format) || image.format == GIMAGE_ARRAY)
        return {};
    return UploadRaw(image, flags);
}

void ApplySampling(GLenum kind, uint32_t flags, bool hasLevels, int filtering)
{
    uint32_t filter = flags & kFilterMask;
    GLint minify = GL_LINEAR, magnify = GL_LINEAR;
    if (filter == kPoint) {
        minify = hasLevels ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
        magnify = GL_NEAREST;
    } else if (hasLevels) {
        minify = filtering == kBilinear ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    }
    glTexParameteri(kind, GL_TEXTURE_MIN_FILTER, minify);
    glTexParameteri(kind, GL_TEXTURE_MAG_FILTER, magnify);
    bool anisotropic = filter == kAnisotropicFlag || (filter != kPoint && filtering == kAnisotropic);
    static const bool hasAnisotropy = HasExtension("GL_EXT_texture_filter_anisotropic") ||
                                      HasExtension("GL_ARB_texture_filter_anisotropic");
    if (hasAnisotropy)
        glTexParameterf(kind, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropic && hasLevels ? 8.0f : 1.0f);
    bool cube = kind == GL_TEXTURE_CUBE_MAP;
    glTexParameteri(kind, GL_TEXTURE_WRAP_S, cube || (flags & kClampS) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(kind, GL_TEXTURE_WRAP_T, cube || (flags & kClampT) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(kind, GL_TEXTURE_WRAP_R, cube || (flags & kClampR) ? GL_CLAMP_TO_EDGE : GL_REPEAT);
}

}  // namespace nqglopengl
