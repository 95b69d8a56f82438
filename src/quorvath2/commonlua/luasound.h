// Two small script facilities: the hash globals SHA1, SHA256 (of a text)
// and SHA256f (of a file read through the archive layer), each a lowercase
// hexadecimal digest; and the "SoundEffect" type, a handle on one voice of a
// sound of the engine's sound table with play, stop, pause, volume, pan and
// progress. Game thread only.
#pragma once

#include <lua.hpp>

#include "quorvath2/commonlua/luna.h"

struct NQSoundHandle;

// Sets the three hash globals; returns 1.
int RegisterHashGlobals(lua_State* L);

class LuaSoundEffect {
public:
    static const char LuaTypeName[];
    static const LunaMethodEntry<LuaSoundEffect> LuaMethods[];

    // SoundEffect(name): a new voice of the named sound while the engine
    // exists; empty otherwise.
    explicit LuaSoundEffect(lua_State* L);
    // Holds one more reference on handle (null: empty).
    explicit LuaSoundEffect(NQSoundHandle* handle);
    ~LuaSoundEffect();
    LuaSoundEffect(const LuaSoundEffect&) = delete;
    LuaSoundEffect& operator=(const LuaSoundEffect&) = delete;

    int Play(lua_State* L);
    int Stop(lua_State* L);
    int Pause(lua_State* L);
    int SetVolume(lua_State* L);
    int Pan(lua_State* L);
    int IsPlaying(lua_State* L);
    int GetPercentComplete(lua_State* L);

    NQSoundHandle* Handle() const { return handle_; }

private:
    NQSoundHandle* handle_;
};

// Pushes a new "SoundEffect" holding one more reference on handle (null
// gives an empty one).
void PushSoundEffect(lua_State* L, NQSoundHandle* handle);
// Registers the "SoundEffect" type.
void RegisterSoundEffect(lua_State* L);
