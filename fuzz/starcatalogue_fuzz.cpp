// Fuzzes the star catalogue reader of the star field. Input layout:
//
//   byte 0      star count asked for (0..255)
//   bytes 1..   the catalogue file's text
//
// Whatever the text holds, the field must build exactly the stars asked
// for, each quad with finite corners and a brightness within 0..1, and
// index only its own four corners.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "nq/fx/fxstarfield.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/raylib.h"
#include "fuzztext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztext::SilenceGameLog();
    if (size < 1)
        return 0;
    const int count = data[0];
    rlAddMemoryFile("stars/fuzz.stars", data + 1, size - 1);
    {
        StarField field("stars/fuzz.stars", count, 1, 15000.0f);
        field.Build(field.fileName);
        if (field.numStars != count || !field.primitive || field.primitive->count != 4 * count)
            abort();
        for (int v = 0; v < 4 * count; ++v) {
            for (int k = 0; k < 3; ++k)
                if (!std::isfinite(field.positions[3 * v + k]))
                    abort();
            if (!(field.colours[4 * v] >= 0.0f && field.colours[4 * v] <= 1.0f))
                abort();
        }
        for (int i = 0; i < 6 * count; ++i)
            if (field.indices[i] / 4 != i / 6)
                abort();
    }
    rlRemoveMemoryFile("stars/fuzz.stars");
    return 0;
}
