// Helpers of the compressed-texture tests, benchmark and fuzz seeds: DDS,
// PVR, KTX and ASTC files laid out here byte by byte, BC1 to BC5 levels
// compressed by libsquish (the independent encoder and decoder), and a
// chain of test pixels.
#pragma once

#include <squish.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imagetestutil.h"

namespace texturetest {

using imagetest::Bytes;

inline void Put32(Bytes* out, size_t at, uint32_t v)
{
    if (out->size() < at + 4)
        out->resize(at + 4, '\0');
    for (int i = 0; i < 4; ++i)
        (*out)[at + i] = char(v >> (8 * i));
}

inline uint32_t Get32(const void* p, size_t at = 0)
{
    const auto* b = static_cast<const uint8_t*>(p) + at;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

inline Bytes FourCCText(const char* code) { return Bytes(code, 4); }

// A DDS header for a FourCC ("DXT1" ...), or for a DXGI format when dxgi is
// not 0 ("DX10" and the extra 20 bytes); the levels follow.
inline Bytes DDSHeader(const char* fourCC, int width, int height, uint32_t levels, uint32_t dxgi = 0)
{
    Bytes out(dxgi ? 148 : 128, '\0');
    std::memcpy(out.data(), "DDS ", 4);
    Put32(&out, 4, 124);
    Put32(&out, 8, 0xA1007);
    Put32(&out, 12, uint32_t(height));
    Put32(&out, 16, uint32_t(width));
    Put32(&out, 28, levels);
    Put32(&out, 76, 32);
    Put32(&out, 80, 4);
    std::memcpy(out.data() + 84, dxgi ? "DX10" : fourCC, 4);
    if (dxgi) {
        Put32(&out, 128, dxgi);
        Put32(&out, 132, 3);  // two-dimensional texture
        Put32(&out, 140, 1);  // array size
    }
    return out;
}

inline int Side(int side, int level) { return std::max(1, side >> level); }

// Block bytes of a level.
inline size_t BlockBytes(int width, int height, int level, int blockBytes)
{
    return size_t((Side(width, level) + 3) / 4) * ((Side(height, level) + 3) / 4) * blockBytes;
}

// RGBA bytes (red first) of a level: smooth colour, noise, and alpha that
// crosses 128, so the BC1 compressor makes transparent blocks too.
inline std::vector<uint8_t> LevelRGBA(int width, int height, uint32_t seed)
{
    std::vector<uint8_t> rgba = imagetest::PhotoBytes(width, height, 4, seed);
    for (size_t i = 0; i < rgba.size(); i += 4)
        if ((i / 4 + seed) % 11 == 0)
            rgba[i + 3] = uint8_t(rgba[i + 3] / 4);
    return rgba;
}

// A DDS file of squish-compressed levels, and squish's decode of each level
// as RGBA bytes.
struct SquishTexture {
    Bytes file;
    std::vector<std::vector<uint8_t>> decoded;
};

inline SquishTexture SquishDDS(const char* fourCC, int squishFlags, int width, int height, int levels,
                               uint32_t dxgi = 0)
{
    SquishTexture t;
    t.file = DDSHeader(fourCC, width, height, uint32_t(levels), dxgi);
    const int blockBytes = (squishFlags & (squish::kDxt1 | squish::kBc4)) ? 8 : 16;
    for (int n = 0; n < std::max(levels, 1); ++n) {
        const int w = Side(width, n), h = Side(height, n);
        std::vector<uint8_t> rgba = LevelRGBA(w, h, uint32_t(n * 7 + width));
        Bytes blocks(BlockBytes(width, height, n, blockBytes), '\0');
        squish::CompressImage(rgba.data(), w, h, blocks.data(), squishFlags);
        t.file += blocks;
        std::vector<uint8_t> back(size_t(w) * h * 4);
        squish::DecompressImage(back.data(), w, h, blocks.data(), squishFlags);
        t.decoded.push_back(back);
    }
    return t;
}

// Legacy PVR header (52 bytes) and data.
inline Bytes PVRFile(int width, int height, uint32_t levels, uint32_t dataSize)
{
    Bytes out(52, '\0');
    Put32(&out, 0, 52);
    Put32(&out, 4, uint32_t(height));
    Put32(&out, 8, uint32_t(width));
    Put32(&out, 12, levels);
    Put32(&out, 16, 0x19);  // PVRTC 4 bits per pixel
    Put32(&out, 20, dataSize);
    Put32(&out, 24, 4);
    std::memcpy(out.data() + 44, "PVR!", 4);
    Put32(&out, 48, 1);
    out += Bytes(dataSize, '\x5A');
    return out;
}

// KTX file of the given levels (image bytes each), written in little- or
// big-endian order.
inline Bytes KTXFile(int width, int height, const std::vector<uint32_t>& levelBytes, bool bigEndian,
                     uint32_t faces = 1, uint32_t keyValueBytes = 0)
{
    static const char kIdentifier[12] = {'\xAB', 'K', 'T', 'X', ' ', '1', '1', '\xBB', '\r', '\n', '\x1A', '\n'};
    Bytes out(kIdentifier, 12);
    auto word = [&](uint32_t v) {
        Bytes w(4, '\0');
        for (int i = 0; i < 4; ++i)
            w[bigEndian ? 3 - i : i] = char(v >> (8 * i));
        out += w;
    };
    const uint32_t header[13] = {0x04030201, 0, 1, 0, 0x93B0 /* ASTC 4x4 */, 0x1908, uint32_t(width),
                                 uint32_t(height), 0, 0, faces, uint32_t(levelBytes.size()), keyValueBytes};
    for (uint32_t v : header)
        word(v);
    out += Bytes(keyValueBytes, 'k');
    for (uint32_t bytes : levelBytes) {
        word(bytes);
        for (uint32_t f = 0; f < (faces == 6 ? 6u : 1u); ++f)
            out += Bytes((bytes + 3) / 4 * 4, '\x33');
    }
    return out;
}

// ASTC file: 16-byte header and the blocks of one 2D level.
inline Bytes ASTCFile(int blockWidth, int blockHeight, int blockDepth, int width, int height, bool withBlocks = true)
{
    Bytes out = {'\x13', '\xAB', '\xA1', '\x5C', char(blockWidth), char(blockHeight), char(blockDepth)};
    for (int v : {width, height, 1})
        for (int i = 0; i < 3; ++i)
            out += char((v >> (8 * i)) & 255);
    if (withBlocks && blockWidth > 0 && blockHeight > 0)
        out += Bytes(size_t((width + blockWidth - 1) / blockWidth) * ((height + blockHeight - 1) / blockHeight) * 16,
                     '\x44');
    return out;
}

// A chain of 32-bit pixels, levels after each other.
inline std::vector<uint8_t> ChainPixels(int width, int height, int levels, uint32_t seed)
{
    std::vector<uint8_t> out;
    for (int n = 0; n < std::max(levels, 1); ++n) {
        std::vector<uint8_t> level = LevelRGBA(Side(width, n), Side(height, n), seed + uint32_t(n));
        out.insert(out.end(), level.begin(), level.end());
    }
    return out;
}

} // namespace texturetest
