// Helpers that the particle-group kinds share: block growth of their arrays
// and the common step of a particle record.
#pragma once

#include <cstddef>
#include <cstdint>

// Source path that the groups' fatal assertions report.
constexpr const char* kFXGroupSource = "nq/fx/fxpgroups";

// Block sizes of the kinds' storage.
enum : int32_t {
    kSpriteBlock = 1024,
    kTextureLineBlock = 256,
    kMeshObjectBlock = 128,
    kEmitterBlock = 256,
};

// data (an NQRealloc array) resized to count elements of elemSize bytes;
// running out of memory, or a size beyond the address space, is the fatal
// assertion expr.
void* FXGrowArray(void* data, size_t elemSize, int32_t count, const char* expr);

// The common step of the records [0, count) for dt seconds at the frame
// stamp now. A record stamped now is skipped; otherwise its age grows, and a
// record at or past finalTime is removed (remove(i) moves the last one into
// slot i, which is examined again); the rest get stamp now and move(i).
// records and count are re-read after every call, so remove and move may
// add records to the same group.
template <class Record, class RemoveFn, class MoveFn>
void FXStepRecords(Record*& records, int32_t& count, float finalTime, float dt, int32_t now, RemoveFn&& remove,
                   MoveFn&& move)
{
    for (int32_t i = 0; i < count;) {
        Record& r = records[i];
        if (r.stamp == now) {
            ++i;
            continue;
        }
        r.age += dt;
        if (r.age >= finalTime) {
            remove(i);
            continue;
        }
        r.stamp = now;
        if (move(i, dt))
            ++i;
    }
}
