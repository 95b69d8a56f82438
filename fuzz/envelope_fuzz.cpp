// Fuzzes the envelope reader and evaluation: any input is read as an envelope
// file; a successful read must keep its channel count within the reader's
// limit, make no more keys than the input has bytes (no key from nothing) and
// evaluate (and copy) without faults.
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/utils/envelope.h"
#include "fuzztext.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztext::SilenceGameLog();
    void* block = NQMalloc(size + 1);
    memcpy(block, data, size);
    RaylibFile* f = rlOpenMemory(block, size);
    NQEnvelope env(1, 0.0f, 1.0f, 1.0f);
    int ok = env.Read(f);
    rlfclose(f);
    if (!ok) {
        if (!env.Keys().empty())
            abort();
        return 0;
    }
    if (env.ChannelCount() < 1 || env.ChannelCount() > 512 || env.Keys().size() > size)
        abort();
    NQEnvelope copy(env);
    for (float t : {-1.0f, 0.0f, 0.5f, 3.0f, 1e6f, -1e9f}) {
        float a = env.Evaluate(t), b = copy.Evaluate(t);
        if (!(a == b || (std::isnan(a) && std::isnan(b))))
            abort();
    }
    for (int c = -1; c <= env.ChannelCount(); ++c) {
        env.GetMinValue(c);
        env.GetMaxValue(c);
    }
    env.KeyInWindow(0.0f, 10.0f);
    return 0;
}
