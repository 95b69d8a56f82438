// Builds for processors without SHA instructions the digests could use: the
// scalar code always runs.
#include "nq/utils/shacpu.h"

Sha1BlockFunction Sha1HardwareBlocks() { return nullptr; }

Sha256BlockFunction Sha256HardwareBlocks() { return nullptr; }
