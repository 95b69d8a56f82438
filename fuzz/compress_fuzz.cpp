// libFuzzer target for the compressor family.
//
// Input: [size: uint16 LE][stream bytes...]
// Each decoder decodes the stream into a heap buffer of exactly `size`
// bytes; its result must not exceed the buffer, and every byte past a short
// result must be zero. The LZHUF decoder also runs in small pieces through
// DecompressStream / DecompressMore. Then the stream bytes, taken as plain
// data, must survive a round trip through every kind.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "nq/kernel/gamelog.h"
#include "nq/utils/compressor.h"

namespace {

class SilentLog : public GameLog {
public:
    void Write(const char*) override {}
};

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckDecoded(ptrdiff_t got, const unsigned char* out, size_t size) {
    Check(got <= static_cast<ptrdiff_t>(size));
    for (size_t i = got < 0 ? 0 : static_cast<size_t>(got); i < size; ++i) Check(out[i] == 0);
}

void DecodeEveryKind(const unsigned char* stream, size_t len, size_t size) {
    for (unsigned kind = 0; kind <= 3; ++kind) {
        std::unique_ptr<Compressor> c(MakeCompressor(kind));
        std::unique_ptr<unsigned char[]> out(new unsigned char[size ? size : 1]);
        std::memset(out.get(), 0xCD, size);
        CheckDecoded(c->Decompress(out.get(), size, stream, len), out.get(), size);
    }
}

void DecodeLZHUFInPieces(const unsigned char* stream, size_t len, size_t size) {
    LZHUF lzhuf;
    std::vector<unsigned char> out(size ? size : 1, 0xCD);
    size_t at = size < 13 ? size : 13;
    CheckDecoded(lzhuf.DecompressStream(out.data(), at, stream, len), out.data(), at);
    while (at < size) {
        const size_t n = size - at < 61 ? size - at : 61;
        CheckDecoded(lzhuf.DecompressMore(out.data() + at, n), out.data() + at, n);
        at += n;
    }
}

void RoundTripEveryKind(const unsigned char* data, size_t len) {
    for (unsigned kind = 0; kind <= 3; ++kind) {
        std::unique_ptr<Compressor> enc(MakeCompressor(kind)), dec(MakeCompressor(kind));
        std::vector<unsigned char> packed(2 * len + 64), back(len ? len : 1);
        const size_t n = enc->Compress(packed.data(), packed.size(), data, len);
        if (len > 0 || kind == 3) Check(n > 0);
        Check(dec->Decompress(back.data(), len, packed.data(), n) == static_cast<ptrdiff_t>(len));
        Check(len == 0 || std::memcmp(back.data(), data, len) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static SilentLog log;
    SetGameLog(&log);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    if (len < 2) return 0;
    const size_t size = data[0] | static_cast<size_t>(data[1]) << 8;
    // The stream gets a buffer of its own, so reads past it are caught.
    std::vector<unsigned char> stream(data + 2, data + len);
    DecodeEveryKind(stream.data(), stream.size(), size);
    DecodeLZHUFInPieces(stream.data(), stream.size(), size);
    RoundTripEveryKind(stream.data(), stream.size());
    return 0;
}
