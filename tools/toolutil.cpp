/*
 * Parses bounded decimal numbers and turns chosen signals into a stop request. The handler only
 * stores 1 in a volatile sig_atomic_t flag, which StopRequested reads.
 */
#include "toolutil.h"

#include <csignal>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

}  // namespace

bool ParseNumber(const char* text, int low, int high, int* out)
{
    char* end = nullptr;
    const long v = text ? strtol(text, &end, 10) : 0;
    if (!text || !*text || *end || v < low || v > high)
        return false;
    *out = int(v);
    return true;
}

void StopOnSignal(int signal) { std::signal(signal, OnSignal); }

bool StopRequested() { return g_stop != 0; }
