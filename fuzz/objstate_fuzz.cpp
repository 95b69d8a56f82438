// Fuzz target for the network state of replicated objects: the input is the
// state bytes of two object updates for one remote object, split at the
// first byte's value. The first state snaps, the second starts a blend; the
// object is then stepped through the blend and past its end.
#include <cstdint>
#include <cstring>
#include <vector>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/wgafobject.h"

namespace {

void Decode(WGAFObject& object, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    EncodeBuffer buffer;
    buffer.SetData(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()));
    buffer.BeginRead();
    object.DecodeState(&buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    static bool tables = (InstallHuffmanContextTables(), true);
    (void)tables;
    ObjectEngine engine;
    engine.own_node = 1;
    engine.engine_time = 100000;
    TheObjectEngine = &engine;
    {
        WGAFObject remote;
        const size_t split = 1 + data[0] % size;
        Decode(remote, data + 1, split - 1);
        Decode(remote, data + split, size - split);
        for (int i = 0; i < 140; ++i) {
            engine.engine_time += engine.step_ms;
            remote.StepRemote();
        }
    }
    TheObjectEngine = nullptr;
    return 0;
}
