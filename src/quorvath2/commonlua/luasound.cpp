// The hash globals and the "SoundEffect" type.
#include "quorvath2/commonlua/luasound.h"

#include <cstdio>
#include <new>

#include "nq/kernel/raylib.h"
#include "nq/supervisor/soundsource.h"
#include "nq/supervisor/supervisor.h"
#include "nq/utils/sha1.h"
#include "nq/utils/sha2.h"

namespace {

// The chunk size for each rlread in SHA256f.
constexpr size_t kFileBlock = 4096;
constexpr size_t kUpdateLimit = size_t(1) << 30;  // the digests take 32-bit lengths

// Each byte becomes two lowercase hex digits. The 129-byte buffer fits up to 64 digest bytes; each
// snprintf's terminating zero is overwritten by the next pair. The stack is cleared first, so the
// hex text is the only value left.
void PushHex(lua_State* L, const unsigned char* digest, size_t n)
{
    char text[129];
    for (size_t i = 0; i < n; ++i)
        std::snprintf(text + i * 2, 3, "%02x", digest[i]);
    lua_settop(L, 0);
    lua_pushlstring(L, text, n * 2);
}

// luaL_checklstring raises a Lua error unless the argument is a string or a number. The length
// counts embedded zero bytes, and an empty text gives the digest of no input.
int LuaSHA1(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    Sha1Context ctx;
    sha1_init(&ctx);
    // Example: a 2^30+5-byte text is fed as one 2^30-byte update followed by one 5-byte update.
    for (size_t at = 0; at < length; at += kUpdateLimit)
        sha1_update(&ctx, text + at, uint32_t(length - at < kUpdateLimit ? length - at : kUpdateLimit));
    unsigned char digest[20];
    sha1_final(digest, &ctx);
    PushHex(L, digest, sizeof digest);
    return 1;
}

void Sha256Update(Sha256Context* ctx, const char* data, size_t length)
{
    for (size_t at = 0; at < length; at += kUpdateLimit)
        sha256_update(ctx, reinterpret_cast<const unsigned char*>(data + at),
                      uint32_t(length - at < kUpdateLimit ? length - at : kUpdateLimit));
}

int LuaSHA256(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    Sha256Context ctx;
    sha256_init(&ctx);
    Sha256Update(&ctx, text, length);
    unsigned char digest[32];
    sha256_final(&ctx, digest);
    PushHex(L, digest, sizeof digest);
    return 1;
}

// A read that fails before the end of the file ends the loop too, so a
// damaged entry cannot keep it spinning; the digest is of what was read.
int LuaSHA256f(lua_State* L)
{
    // A non-text argument (lua_tolstring gives null) or a file that will not open returns nil. A
    // number argument is converted to its text and used as the name.
    const char* name = lua_tolstring(L, 1, nullptr);
    RaylibFile* f = name ? rlfopen(name, "r", nullptr) : nullptr;
    if (!f) {
        lua_settop(L, 0);
        lua_pushnil(L);
        return 1;
    }
    Sha256Context ctx;
    sha256_init(&ctx);
    char block[kFileBlock];
    while (!rlfeof(f)) {
        size_t got = rlread(block, sizeof block, f);
        if (got == 0)
            break;
        Sha256Update(&ctx, block, got);
    }
    rlfclose(f);
    unsigned char digest[32];
    sha256_final(&ctx, digest);
    PushHex(L, digest, sizeof digest);
    return 1;
}

// Returns null for an empty effect and for a handle without a voice; every method tests this
// before touching the voice.
NQSoundSource* VoiceOf(NQSoundHandle* handle)
{
    return handle ? handle->voice : nullptr;
}

}  // namespace

int RegisterHashGlobals(lua_State* L)
{
    // lua_register sets each function as a global of the state.
    lua_register(L, "SHA1", LuaSHA1);
    lua_register(L, "SHA256", LuaSHA256);
    lua_register(L, "SHA256f", LuaSHA256f);
    return 1;
}

const char LuaSoundEffect::LuaTypeName[] = "SoundEffect";
// Luna reads this table up to its null row.
const LunaMethodEntry<LuaSoundEffect> LuaSoundEffect::LuaMethods[] = {
    {"Play", &LuaSoundEffect::Play},
    {"Stop", &LuaSoundEffect::Stop},
    {"Pause", &LuaSoundEffect::Pause},
    {"SetVolume", &LuaSoundEffect::SetVolume},
    {"Pan", &LuaSoundEffect::Pan},
    {"IsPlaying", &LuaSoundEffect::IsPlaying},
    {"GetPercentComplete", &LuaSoundEffect::GetPercentComplete},
    {nullptr, nullptr},
};

// A missing or non-string name, or no current supervisor, leaves handle_ null. The methods then do
// nothing or return their empty defaults. The destructor releases whatever NewSound returned.
LuaSoundEffect::LuaSoundEffect(lua_State* L) : handle_(nullptr)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (lua_gettop(L) >= 1 && lua_type(L, 1) == LUA_TSTRING && sv)
        handle_ = sv->NewSound(lua_tostring(L, 1));
}

// Stores whatever AddSoundHandleRef returns, which the destructor later releases.
LuaSoundEffect::LuaSoundEffect(NQSoundHandle* handle) : handle_(handle ? AddSoundHandleRef(handle) : nullptr) {}

LuaSoundEffect::~LuaSoundEffect()
{
    if (handle_)
        ReleaseSoundHandle(handle_);
}

// The optional argument is in milliseconds and is written in seconds: 2500 becomes 2.5. With no
// argument 0 is written, and a negative value leaves the length unchanged.
int LuaSoundEffect::Play(lua_State* L)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!VoiceOf(handle_) || !sv)
        return 0;
    const double delay = luaL_optnumber(L, 1, 0.0);
    // Parameter 13, which the voices take as their play length.
    if (delay >= 0.0)
        handle_->voice->SetParam(SNDP_LENGTH, float(delay / 1000.0));
    sv->PlaySound(handle_);
    return 0;
}

// A fade time of 0 (or none) stops at once; any other value, also one that
// is not a number, fades out over it.
int LuaSoundEffect::Stop(lua_State* L)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!VoiceOf(handle_) || !sv)
        return 0;
    double fade = 0.0;
    bool number = true;
    // Example: the string "500" is not of number type, so it fades over 0.5 s; "abc" converts to 0
    // but still takes the fade path with 0.0.
    if (!lua_isnoneornil(L, 1)) {
        number = lua_type(L, 1) == LUA_TNUMBER;
        fade = lua_tonumber(L, 1);
    }
    if (number && fade == 0.0)
        sv->StopSound(handle_);
    else
        handle_->voice->SetParam(SNDP_FADEOUT, float(fade / 1000.0));
    return 0;
}

// Does nothing for an empty effect or with no supervisor.
int LuaSoundEffect::Pause(lua_State*)
{
    if (NQSupervisor* sv = CurrentSupervisor(); sv && VoiceOf(handle_))
        sv->PauseSound(handle_);
    return 0;
}

int LuaSoundEffect::SetVolume(lua_State* L)
{
    // The argument is checked even on an empty effect, so a non-number raises a Lua error. The
    // value is passed on unscaled.
    const float volume = float(luaL_checknumber(L, 1));
    if (VoiceOf(handle_))
        handle_->voice->SetParam(SNDP_VOLUME, volume);
    return 0;
}

int LuaSoundEffect::Pan(lua_State* L)
{
    // Same checks as SetVolume; the pan value is passed on unscaled.
    const float pan = float(luaL_checknumber(L, 1));
    if (VoiceOf(handle_))
        handle_->voice->SetParam(SNDP_PAN, pan);
    return 0;
}

int LuaSoundEffect::IsPlaying(lua_State* L)
{
    // An empty effect reports false.
    lua_pushboolean(L, VoiceOf(handle_) && handle_->voice->GetParam(SNDP_STATE) != 0.0f);
    return 1;
}

int LuaSoundEffect::GetPercentComplete(lua_State* L)
{
    // An effect with no handle reports 1.0; a handle with no voice reports 0.0. Otherwise the
    // voice's progress value is returned as it is.
    if (!handle_)
        lua_pushnumber(L, 1.0);
    else
        lua_pushnumber(L, handle_->voice ? handle_->voice->GetParam(SNDP_PROGRESS) : 0.0);
    return 1;
}

void PushSoundEffect(lua_State* L, NQSoundHandle* handle)
{
    // The effect is built with placement new inside the userdata block that PushTypedUserdata
    // returns.
    void* block = PushTypedUserdata(sizeof(LuaSoundEffect), L, LuaSoundEffect::LuaTypeName, nullptr);
    new (block) LuaSoundEffect(handle);
}

void RegisterSoundEffect(lua_State* L)
{
    Luna<LuaSoundEffect>::Register(L);
}
