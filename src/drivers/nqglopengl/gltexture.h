// Textures of the OpenGL driver: how an engine image becomes a GL texture,
// and how texture flags and the filtering option choose its sampling.
//
//   image                          GL texture
//   raw pixels (565 ... 8888,      uploaded as they are, swizzled to the
//   L8, L8A8)                      engine's channels; levels generated
//   palette indices (8 and 4 bit,  expanded to 32-bit pixels through the
//   one byte a pixel)              palette (3 bytes a colour: red, green,
//                                  blue); without a palette, none
//   DDS file, DXT1, DXT3, DXT5     its levels as they are when the context
//                                  has S3TC, else decoded into 32-bit pixels
//   texture flag 0x4 (cube map)    raw pixels: six faces of width x height,
//                                  one after another, +X -X +Y -Y +Z -Z (the
//                                  engine's own); with flag 0x100 (a file
//                                  texture) one image, drawn flat; a DDS
//                                  file: its six faces when it has them
//
// Flags: 0x10000000 point and 0x18000000 anisotropic filtering; linear
// (0x08000000) and no filter bit follow the "Texture filtering" option
// (bilinear, trilinear, anisotropic). 0x20000000, 0x40000000 and 0x80000000
// clamp s, t and r; cube maps always clamp.
//
// Every function needs the context current on the calling thread.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "nq/display/gimage.h"

namespace nqglopengl {

constexpr uint32_t kCubeMapFlag = 0x4;

// Choices of the "Texture filtering" option.
enum TextureFiltering { kBilinear = 0, kTrilinear = 1, kAnisotropic = 2 };

struct GLImageTexture {
    GLuint name = 0;           // 0: the image is none the driver can show
    GLenum kind = GL_TEXTURE_2D;
    bool hasLevels = false;    // more than one level, so mip-mapped filters work
};

// True when the context takes DXT blocks as they are.
bool HasS3TC();
// Makes the GL texture of an image with pixels.
GLImageTexture UploadImage(const GImage& image, uint32_t flags);
// Filters and wrapping of the bound texture of that kind by its flags and
// the filtering choice.
void ApplySampling(GLenum kind, uint32_t flags, bool hasLevels, int filtering);

}  // namespace nqglopengl
