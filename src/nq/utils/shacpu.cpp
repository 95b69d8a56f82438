// The switch between the CPU's SHA instructions and the scalar code.
#include "nq/utils/shacpu.h"

#include <atomic>

namespace {

std::atomic<bool> g_allowHardware{true};

} // namespace

void ShaAllowHardware(bool allow) { g_allowHardware.store(allow, std::memory_order_relaxed); }

bool ShaHardwareAllowed() { return g_allowHardware.load(std::memory_order_relaxed); }
