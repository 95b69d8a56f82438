// The `zlib` Lua module over the system zlib: compress (level 9, zlib
// format), uncompress into a buffer of a size the caller knows, and the
// Adler-32 and CRC-32 checksums, resumable from an earlier value.
#pragma once

struct lua_State;

// Sets the global table `zlib` {compress, uncompress, adler32, crc32}; leaves
// the stack as found.
void RegisterZlibModule(lua_State* L);
