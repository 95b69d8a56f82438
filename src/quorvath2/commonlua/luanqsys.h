// The `nqsys` module: file operations for scripts, on the disk and in the
// media (the resource-archive directory's archive and memory entries, where
// the script loader also looks).
//
// Writes to the disk (SaveAsFile, MakeDir, RenameFile, RemoveFile) go only
// to names the write-path check accepts; a refused name gets a log line and
// nothing is done. Media entries live in memory only and may be scripts: an
// entry inserted as "ui/x.lua" loads like a packed script. Reading is not
// restricted.
#pragma once

#include <lua.hpp>

// The check a disk path must pass before nqsys writes, renames, removes or
// creates a directory: true to allow. The client installs its data-directory
// check; with none installed every path is allowed.
using NQSysWritePathCheck = bool (*)(const char* path);
void SetNQSysWritePathCheck(NQSysWritePathCheck check);

// luaL_register rows of "nqsys", in registration order; ends with a null row.
extern const luaL_Reg kLuaNQSysFunctions[];

// luaL_register of "nqsys"; the stack is left as found.
void RegisterNQSysModule(lua_State* L);
