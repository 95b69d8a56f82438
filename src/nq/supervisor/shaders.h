// Shader programs and the effect registry: the types behind the supervisor's
// members (supervisor.h, defined in shaders.cpp) and the process-wide
// maximum number of shader lights.
//
// Program files. The name of a program's source is formed from the program
// name, the real driver's suffix (GetProgramSuffix) and driver states 22
// (maximum shader lights), 23 and 24:
//
//   "<name><suffix>.<22>.<23>.<24>"     instancing on ("doinstancing" 1)
//   "<name><suffix>.<22>.<23>.<24>.n"   instancing off
//   "<name><suffix>"                    when the first is in no archive
//   "<name>"                            without a suffix, or when both fail
//
// each opened through the archive layer (archives first, then disk). One
// file serves both kinds of a program name; the driver takes the part of
// each kind from it.
//
// Registry. Effects are keyed by {kind, name}: all vertex programs (kind 0),
// then all fragment programs (1), then all linked pairs (2, named by the
// vertex name followed by the fragment name), each kind by name (strcmp).
// The key's text is the effect's own name. Look-ups raise the effect's
// reference count; nothing is freed before shutdown (FreeEffects), so
// pointers held by materials and passes stay valid across display changes,
// which recompile the programs of the same effect objects.
//
// Threads: LoadShaders runs on the thread that opens the window, everything
// else on the game thread; programs are created, linked and deleted on the
// real driver, never through a command proxy.
#pragma once

#include <cstring>
#include <map>
#include <string>

#include "nq/supervisor/supervisorhooks.h"

// The vertex and the fragment factory of one program name; either may be null.
struct NQProgramFactories {
    ProgramFactory vertex = nullptr;
    ProgramFactory fragment = nullptr;
};
typedef std::map<std::string, NQProgramFactories> NQProgramFactoryMap;

struct NQEffectKey {
    int kind;
    const char* name;
};
struct NQEffectKeyLess {
    bool operator()(const NQEffectKey& a, const NQEffectKey& b) const
    {
        return a.kind != b.kind ? a.kind < b.kind : strcmp(a.name, b.name) < 0;
    }
};
typedef std::map<NQEffectKey, NQEffect*, NQEffectKeyLess> NQEffectRegistry;

// The maximum number of lights a program takes: 10 until a program source
// has been loaded, then the real driver's state 22; never more than the
// shader-lights limit.
int NQMaxShaderLights();
// The client's shader-lights limit ("-maxshaderlights"); 0 or less: none.
void NQSetShaderLightLimit(int limit);
