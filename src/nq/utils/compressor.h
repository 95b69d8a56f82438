// The compressor family: whole buffer in, whole buffer out.
//
//   kind  class           stream
//   0     NullCompressor  the bytes as they are
//   1     LZSS            flag byte + 8 items (literal byte, or 12-bit
//                         position / 4-bit length pair), 4 KiB zero window
//   2     LZHUF           LZSS window + adaptive Huffman, MSB-first bits
//   3, 4  LZ4             32-bit LE compressed length, then one LZ4 block
//
// The decoded length is never part of a stream: callers know it and pass it
// as dstLen. LZSS and LZHUF keep their window and model between calls, so a
// stream is decoded by a newly made object or after Init().
#pragma once

#include <cstddef>
#include <cstdint>

class Compressor {
public:
    virtual ~Compressor();
    // Back to the freshly made state. Returns 1.
    virtual int Init() = 0;
    // Bytes written to dst, or 0 when src cannot be coded into dstCapacity.
    virtual size_t Compress(void* dst, size_t dstCapacity, const void* src, size_t srcLen) = 0;
    // Bytes written to dst, never more than dstLen; negative for data the
    // decoder rejects. When fewer than dstLen bytes come out, the rest of
    // dst is zeroed and a line is logged, so a short result is an error for
    // callers that know the decoded length.
    virtual ptrdiff_t Decompress(void* dst, size_t dstLen, const void* src, size_t srcLen) = 0;
    // Starts decoding a stream that may be continued with DecompressMore.
    virtual ptrdiff_t DecompressStream(void* dst, size_t dstLen, const void* src, size_t srcLen) = 0;
    // Continues the current stream into a new output buffer.
    virtual ptrdiff_t DecompressMore(void* dst, size_t dstLen) = 0;

protected:
    Compressor() = default;
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

class NullCompressor : public Compressor {
public:
    int Init() override;
    // Copies src; 0 when dstCapacity < srcLen.
    size_t Compress(void* dst, size_t dstCapacity, const void* src, size_t srcLen) override;
    ptrdiff_t Decompress(void* dst, size_t dstLen, const void* src, size_t srcLen) override;
    ptrdiff_t DecompressStream(void* dst, size_t dstLen, const void* src, size_t srcLen) override;
    ptrdiff_t DecompressMore(void* dst, size_t dstLen) override;
};

struct LZSSState;

class LZSS : public Compressor {
public:
    LZSS();
    ~LZSS() override;
    int Init() override;
    // 0 for empty input and when the stream would need dstCapacity bytes or
    // more (the stream is always strictly shorter than dstCapacity).
    size_t Compress(void* dst, size_t dstCapacity, const void* src, size_t srcLen) override;
    // Decodes until the input ends or dstLen bytes are written.
    ptrdiff_t Decompress(void* dst, size_t dstLen, const void* src, size_t srcLen) override;
    ptrdiff_t DecompressStream(void* dst, size_t dstLen, const void* src, size_t srcLen) override;
    ptrdiff_t DecompressMore(void* dst, size_t dstLen) override;

private:
    LZSSState* state_;
};

struct LZHUFState;

class LZHUF : public Compressor {
public:
    LZHUF();
    ~LZHUF() override;
    int Init() override;
    // 0 for empty input and when the stream would exceed dstCapacity.
    size_t Compress(void* dst, size_t dstCapacity, const void* src, size_t srcLen) override;
    // Decodes dstLen bytes. Input that ends before them is an error: what
    // was decoded is returned, the rest of dst zeroed.
    ptrdiff_t Decompress(void* dst, size_t dstLen, const void* src, size_t srcLen) override;
    // Init() and then Decompress(): the start of a new stream.
    ptrdiff_t DecompressStream(void* dst, size_t dstLen, const void* src, size_t srcLen) override;
    // Continues the current stream, including a match cut off by the end of
    // the previous output buffer.
    ptrdiff_t DecompressMore(void* dst, size_t dstLen) override;

private:
    LZHUFState* state_;
};

class LZ4 : public Compressor {
public:
    int Init() override;
    // LZ4HC level 16 behind a 4-byte length; 0 when it does not fit.
    size_t Compress(void* dst, size_t dstCapacity, const void* src, size_t srcLen) override;
    // The safe LZ4 block decoder's result; negative for malformed data.
    ptrdiff_t Decompress(void* dst, size_t dstLen, const void* src, size_t srcLen) override;
    // Return 0.
    ptrdiff_t DecompressStream(void* dst, size_t dstLen, const void* src, size_t srcLen) override;
    ptrdiff_t DecompressMore(void* dst, size_t dstLen) override;
};

// A new compressor for a library entry kind (flags bits 0-2): 1 LZSS,
// 2 LZHUF, 3 and 4 LZ4, 0 and 5 to 7 NullCompressor; null for other values.
// Delete it when done.
Compressor* MakeCompressor(unsigned kind);
