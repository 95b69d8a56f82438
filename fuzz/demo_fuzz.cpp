// Fuzzes demo playback. Input: a whole demo file (header, snapshot, traffic
// records), registered as the memory entry "fuzz.rec" and played quietly to
// its end: the start, then frames 100 ms apart until the demo is over or
// 200 frames have run. Items go to a sink that reads every buffer it gets
// to its end, so an item whose length disagrees with its data shows. Counts
// beyond the file, bit counts near 2^32, records over 2048 bytes, unknown
// markers and kinds and a file cut anywhere must end or refuse the demo
// without harm.
#include <cstdint>
#include <cstdio>

#include "nq/encode/encbuf.h"
#include "nq/encode/huffman_tables.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/raylib.h"
#include "quorvath2/wgafnet/networkif.h"
#include "quorvath3/demo.h"

#include "fuzztext.h"

namespace {

class DrainingSink : public EventIF {
public:
    void ObjectAdd(uint32_t, uint32_t, uint32_t, EncodeBuffer* state) override { Drain(state); }
    void ObjectUpdate(uint32_t, uint32_t, EncodeBuffer* state) override { Drain(state); }
    void GameEvent(EncodeBuffer* event, uint32_t, int) override { Drain(event); }

private:
    static void Drain(EncodeBuffer* b)
    {
        for (int i = 0; i < 4096 && !b->IsEOF(); ++i)
            b->GetUInt8(2);
    }
};

bool SetUp()
{
    fuzztext::SilenceGameLog();
    InstallHuffmanContextTables();
    static DrainingSink sink;
    SetDemoEventSink(&sink);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = SetUp();
    (void)ready;
    rlAddMemoryFile("fuzz.rec", data, size);
    if (StartDemo("fuzz.rec", 0, true, 0, 0)) {
        uint32_t now = 0;
        for (int frame = 0; frame < 200 && IsDemoPlaying(); ++frame) {
            now += 100;
            StepDemoFrame(now);
        }
        if (IsDemoPlaying())
            EndDemo(true);
    }
    rlRemoveMemoryFile("fuzz.rec");
    return 0;
}
