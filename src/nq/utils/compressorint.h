// Helpers shared by the compressor implementations; not for other callers.
#pragma once

#include <cstddef>

// Logs one line to the game log, or to standard output before one exists.
void CompressorLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A decoder that produced fewer than dstLen bytes zeroes the rest of dst, so
// no stale bytes are served as data, and logs the shortfall. Returns written.
ptrdiff_t FinishShortOutput(const char* kind, void* dst, size_t written, size_t dstLen);
