// The process-wide controller driver pointer.
#include "nq/input/ginput.h"

namespace {
// Null until a driver calls SetGInput.
GInput* g_driver = nullptr;
}

GInput* GetGInput() { return g_driver; }
void SetGInput(GInput* driver) { g_driver = driver; }

GIAxisInfo* FindControllerAxis(ControllerRecord* record, int kind)
{
    if (!record)
        return nullptr;
    // Bounded by the array size as well as axisCount; empty slots are skipped and the first axis
    // of that kind is returned.
    for (int i = 0; i < record->axisCount && i < kMaxControllerAxes; ++i)
        if (record->axes[i] && record->axes[i]->kind == kind)
            return record->axes[i];
    return nullptr;
}
