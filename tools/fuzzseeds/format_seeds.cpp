// Seeds of the mesh-file readers (written by the mesh-file writer) and of the
// scripts' byte decoders (base64, cypher and zlib, made by their encoders).
#include "fuzzseeds/fuzzseeds.h"

#include <algorithm>

#include <zlib.h>

#include "gafwriter/gafwrite.h"
#include "quorvath2/commonlua/luabase64.h"
#include "quorvath2/commonlua/luacypher.h"

namespace {

// The same eight bytes go into bytes 3 to 10 of every decoder seed and encode the cypher seeds, so
// each cypher seed carries the key it was made with.
const char kKey[8] = {'q', 'u', 'o', 'r', 'v', 'a', 't', 'h'};

std::vector<FuzzSeed> FromFiles(const std::vector<gafwrite::SampleFile>& files)
{
    std::vector<FuzzSeed> seeds;
    for (const gafwrite::SampleFile& file : files) {
        // Slashes become underscores so the path is a single file name in the target's directory;
        // "a/b.gaf" is written as "a_b.gaf".
        std::string name = file.path;
        for (char& c : name)
            if (c == '/')
                c = '_';
        seeds.push_back({name, file.bytes});
    }
    return seeds;
}

// [mode] [size lo] [size hi] [key: 8 bytes] [data ...]
FuzzSeed DecoderInput(const std::string& name, int mode, unsigned size, const std::string& data)
{
    // The 11 header bytes are mode (1), size (2) and key (8), with data from byte 11.
    FuzzSeed seed{name, std::vector<uint8_t>(11 + data.size())};
    seed.bytes[0] = uint8_t(mode);
    // Size goes low byte first and only its low 16 bits are kept: 300 is stored as 0x2C, 0x01.
    seed.bytes[1] = uint8_t(size & 0xff);
    seed.bytes[2] = uint8_t(size >> 8);
    std::copy(kKey, kKey + 8, seed.bytes.begin() + 3);
    std::copy(data.begin(), data.end(), seed.bytes.begin() + 11);
    return seed;
}

std::string Compressed(const std::string& text)
{
    // compressBound gives the largest size compress2 may need; compress2 writes the real length
    // back, and the resize trims the buffer to it.
    uLongf length = compressBound(uLong(text.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
              uLong(text.size()), 9);
    out.resize(length);
    return out;
}

}  // namespace

std::vector<FuzzSeed> GafFileSeeds(const FuzzSeedPlace&) { return FromFiles(gafwrite::GafSeeds()); }
std::vector<FuzzSeed> LegacyGafFileSeeds(const FuzzSeedPlace&) { return FromFiles(gafwrite::LegacySeeds()); }
std::vector<FuzzSeed> LodFileSeeds(const FuzzSeedPlace&) { return FromFiles(gafwrite::LodListSeeds()); }

std::vector<FuzzSeed> ScriptDecoderSeeds(const FuzzSeedPlace&)
{
    // Five texts: empty, one byte, a short line, 300 repeated bytes, and a line with control
    // bytes. Their indexes 0 to 4 tag the seed names.
    const std::string texts[] = {"", "a", "login ok", std::string(300, 'x'), "ServerNotify 4 \x01\x02\x03"};
    std::vector<FuzzSeed> seeds;
    int n = 0;
    for (const std::string& text : texts) {
        const std::string tag = std::to_string(n++);
        // Mode 0 is base64, 1 cypher, 2 zlib. Only zlib gets a size, the text's length; the others
        // get 0. Each text gives three seeds, fifteen in all.
        seeds.push_back(DecoderInput("base64_" + tag, 0, 0, Base64Encode(text.data(), text.size())));
        seeds.push_back(
            DecoderInput("cypher_" + tag, 1, 0, CypherEncodeString(text.data(), text.size(), kKey, sizeof kKey)));
        seeds.push_back(DecoderInput("zlib_" + tag, 2, unsigned(text.size()), Compressed(text)));
    }
    return seeds;
}
