// What the resource library fuzz targets share: a library file built around
// a directory and entry data the fuzzer writes, so that its inputs reach the
// directory records and the entries past the trailer checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nq/utils/compressor.h"

namespace fuzzlibrary {

using Bytes = std::vector<unsigned char>;

inline void PutLE32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// `body` is [dirLen: uint16 LE][decoded directory, dirLen bytes][entry
// data] (dirLen held to what follows it): the library of that entry data
// and that directory, packed, with a valid trailer. Empty when the body is
// shorter than its length field.
inline Bytes LibraryAround(const unsigned char* body, size_t size)
{
    if (size < 2)
        return {};
    size_t dirLen = body[0] | size_t(body[1]) << 8;
    body += 2;
    size -= 2;
    if (dirLen > size)
        dirLen = size;
    Bytes packed(2 * dirLen + 64);
    size_t packedSize = 0;
    if (dirLen) {
        LZHUF lzhuf;
        packedSize = lzhuf.Compress(packed.data(), packed.size(), body, dirLen);
    }
    Bytes file = {'R', 'L', 'B', ' '};
    file.insert(file.end(), body + dirLen, body + size);
    file.insert(file.end(), packed.begin(), packed.begin() + long(packedSize));
    PutLE32(file, uint32_t(4 + size - dirLen));
    PutLE32(file, uint32_t(packedSize));
    PutLE32(file, uint32_t(dirLen));
    PutLE32(file, 0xDEADBEEF);
    return file;
}

}  // namespace fuzzlibrary
