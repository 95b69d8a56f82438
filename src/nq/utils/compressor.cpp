// The compressor interface, the copying kind and the LZ4 kind.
//
// LZ4 stream:
//   +-----------------------+---------------------------------------+
//   | C: uint32 LE          | C bytes: one LZ4 block (LZ4HC, lvl 16) |
//   +-----------------------+---------------------------------------+
// The decoded length is not stored; the caller passes it as dstLen.
#include "nq/utils/compressor.h"

#include <lz4.h>
#include <lz4hc.h>

#include <climits>
#include <cstring>

#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/utils/compressorint.h"

namespace {

// Passed to LZ4_compress_HC for every block; the LZ4 block format does not record the level, so
// Decompress needs no matching setting.
constexpr int kLZ4Level = 16;

// liblz4 takes int sizes; a size_t above INT_MAX, such as a 5 GiB capacity, becomes INT_MAX
// instead of wrapping when narrowed.
int ClampToInt(size_t n) { return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

}  // namespace

// Example: written 100 with dstLen 128 zeroes bytes 100 to 127, logs, and returns 100; when
// written reaches dstLen nothing is touched.
ptrdiff_t FinishShortOutput(const char* kind, void* dst, size_t written, size_t dstLen) {
    if (written < dstLen) {
        std::memset(static_cast<unsigned char*>(dst) + written, 0, dstLen - written);
        LogOrPrintf("%s: compressed data ended after %zu of %zu bytes\n", kind, written, dstLen);
    }
    return static_cast<ptrdiff_t>(written);
}

Compressor::~Compressor() = default;

int NullCompressor::Init() { return 1; }

size_t NullCompressor::Compress(void* dst, size_t dstCapacity, const void* src, size_t srcLen) {
    // Empty input also returns 0, the same value as "does not fit".
    if (srcLen > dstCapacity) return 0;
    // The copy is skipped for zero bytes, so memcpy never sees pointers that may be null.
    if (srcLen) std::memcpy(dst, src, srcLen);
    return srcLen;
}

ptrdiff_t NullCompressor::Decompress(void* dst, size_t dstLen, const void* src, size_t srcLen) {
    // Copies the shorter of the two lengths: 10 source bytes into a 16-byte dst copy 10 and zero
    // the last 6, while a longer source is cut at dstLen.
    const size_t n = srcLen < dstLen ? srcLen : dstLen;
    if (n) std::memcpy(dst, src, n);
    return FinishShortOutput("NullCompressor", dst, n, dstLen);
}

ptrdiff_t NullCompressor::DecompressStream(void*, size_t, const void*, size_t) {
    // The copying kind has no stream mode; both stream entry points assert and return 0.
    NQ_ASSERT(0, "nq/utils/compressor");
    return 0;
}

ptrdiff_t NullCompressor::DecompressMore(void*, size_t) {
    NQ_ASSERT(0, "nq/utils/compressor");
    return 0;
}

int LZ4::Init() { return 1; }

size_t LZ4::Compress(void* dst, size_t dstCapacity, const void* src, size_t srcLen) {
    // Below 5 bytes of capacity there is no room for the 4-byte length plus a block, and inputs
    // beyond LZ4_MAX_INPUT_SIZE cannot be given to liblz4.
    if (dstCapacity < 5 || srcLen > static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) return 0;
    unsigned char* out = static_cast<unsigned char*>(dst);
    // liblz4's HC coder dereferences a null source even for zero bytes.
    const char* in = srcLen ? static_cast<const char*>(src) : "";
    const int written = LZ4_compress_HC(in, reinterpret_cast<char*>(out + 4),
                                        static_cast<int>(srcLen), ClampToInt(dstCapacity - 4), kLZ4Level);
    // LZ4_compress_HC returns 0 when the block does not fit in the capacity left after the length
    // field.
    if (written <= 0) return 0;
    const uint32_t c = static_cast<uint32_t>(written);
    // The block length goes first, little-endian: a 300-byte (0x12C) block is stored as 2C 01 00
    // 00.
    out[0] = static_cast<unsigned char>(c);
    out[1] = static_cast<unsigned char>(c >> 8);
    out[2] = static_cast<unsigned char>(c >> 16);
    out[3] = static_cast<unsigned char>(c >> 24);
    return static_cast<size_t>(written) + 4;
}

ptrdiff_t LZ4::Decompress(void* dst, size_t dstLen, const void* src, size_t srcLen) {
    // When src is too short to hold the length field, dst is zeroed so no stale bytes survive, and
    // -1 is returned.
    if (srcLen < 4) {
        if (dstLen) std::memset(dst, 0, dstLen);
        LogOrPrintf("LZ4: compressed data of %zu bytes has no length field\n", srcLen);
        return -1;
    }
    const unsigned char* in = static_cast<const unsigned char*>(src);
    size_t c = static_cast<size_t>(in[0]) | (static_cast<size_t>(in[1]) << 8) |
               (static_cast<size_t>(in[2]) << 16) | (static_cast<size_t>(in[3]) << 24);
    // A claimed length past the end of src is cut to the bytes present: 10 input bytes claiming
    // 100 give c = 6.
    if (c > srcLen - 4) c = srcLen - 4;
    const int result = LZ4_decompress_safe(reinterpret_cast<const char*>(in + 4), static_cast<char*>(dst),
                                           ClampToInt(c), ClampToInt(dstLen));
    // The safe decoder returns a negative value for malformed input; dst is then zeroed in full
    // and that value passed on.
    if (result < 0) {
        if (dstLen) std::memset(dst, 0, dstLen);
        LogOrPrintf("LZ4: malformed compressed data (decoder error %d)\n", result);
        return result;
    }
    return FinishShortOutput("LZ4", dst, static_cast<size_t>(result), dstLen);
}

// LZ4 has no stream mode here; both stream calls write nothing and return 0.
ptrdiff_t LZ4::DecompressStream(void*, size_t, const void*, size_t) { return 0; }

ptrdiff_t LZ4::DecompressMore(void*, size_t) { return 0; }

// Each call builds a new object, so LZSS and LZHUF start with a fresh window; the caller deletes
// it.
Compressor* MakeCompressor(unsigned kind) {
    switch (kind) {
        case 0: case 5: case 6: case 7: return new NullCompressor;
        case 1: return new LZSS;
        case 2: return new LZHUF;
        case 3: case 4: return new LZ4;
        default: return nullptr;
    }
}
