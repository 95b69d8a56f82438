// DDS layout and block formats shared by the container readers and the DDS
// decoder; not included from outside this folder.
//
//   DDS file, integers 32-bit little-endian
//     0   "DDS "
//     4   124, the header's size
//     8   header flags
//    12   height               16  width
//    20   top level byte size  24  depth
//    28   level count (0: one level)
//    76   pixel-format size    80  pixel-format flags (4: FourCC present,
//                                  0x40 RGB, 0x20000 luminance, 2 alpha)
//    84   FourCC ("DXT1" ... or "DX10")
//    88   bits per pixel; "xGxR" or "A2XY" marks swizzled normal maps
//   128   with "DX10": the DXGI format, then 16 more bytes; data from 148
//   128   otherwise the levels, top first
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dds {

constexpr size_t kHeaderSize = 128;
constexpr size_t kDX10HeaderSize = 148;

enum class Block : uint8_t { None, BC1, BC2, BC3, BC4, BC5, BC6HUnsigned, BC6HSigned, BC7, Other };

// How the levels of a DDS file are stored.
struct Layout {
    Block block = Block::None;  // None: a format whose level size is unknown
    size_t blockBytes = 0;      // bytes per 4 x 4 block; for Other, bytes per pixel
    size_t dataOffset = kHeaderSize;
    bool decodable = false;     // one of the decoder's formats
};

inline uint32_t Load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t FourCC(const char* text) { return Load32(reinterpret_cast<const uint8_t*>(text)); }

// The layout of a file whose first fileSize bytes are given; block None for
// a header too short to tell.
Layout LayoutOf(const uint8_t* file, size_t fileSize);

// Bytes of level n of a width x height texture in the layout; 0 for a layout
// whose level size is unknown.
size_t LevelBytes(const Layout& layout, int width, int height, int level);

// Level size in pixels.
inline int LevelSide(int side, int level) { return level < 31 && (side >> level) > 1 ? side >> level : 1; }

} // namespace dds
