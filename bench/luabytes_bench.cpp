// Throughput of the scripts' base64 and zlib modules through Lua calls,
// beside the same work done directly: the module's own Base64 coder and the
// system zlib called without Lua. "ratio" = direct time / Lua time for the
// same bytes (1 means the binding costs nothing).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <random>
#include <string>

#include <lua.hpp>

#include "quorvath2/commonlua/luabase64.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luazlib.h"

namespace {

// Text-like data: words from a small vocabulary with random bytes between.
std::string SampleData(size_t n)
{
    static const char* words[] = {"ship ", "sector ", "laser ", "station ", "cargo ", "\x01\x02", "wormhole "};
    // The fixed seed makes each run build the same bytes for a given size, so the Lua and direct
    // forms, and repeated runs, work on identical input.
    std::mt19937 gen(42);
    std::string s;
    while (s.size() < n)
        s += words[gen() % 7];
    // Whole words can overshoot n, so the string is cut to exactly n bytes; at 256 bytes the last
    // word may end partway.
    s.resize(n);
    return s;
}

// Each benchmark owns one state with both modules registered, and the state is closed when the
// benchmark returns.
struct LuaBench {
    LuaBench()
    {
        L = NewLuaHostState();
        RegisterBase64Module(L);
        RegisterZlibModule(L);
    }
    ~LuaBench() { lua_close(L); }
    // module.function(text[, number]); returns the first result's length.
    size_t Call(const char* module, const char* function, const std::string& text, lua_Integer number = -1)
    {
        // Stack after the pushes: module table, function, text, then the optional number; the call
        // consumes the function and its arguments, leaving the module table under the result.
        lua_getfield(L, LUA_GLOBALSINDEX, module);
        lua_getfield(L, -1, function);
        lua_pushlstring(L, text.data(), text.size());
        int n = 1;
        // A negative number means no second argument, which is why the default is -1; only
        // uncompress passes one, the original size.
        if (number >= 0) {
            lua_pushinteger(L, number);
            ++n;
        }
        lua_call(L, n, 1);
        size_t length = 0;
        // If the result is a number, lua_tolstring converts it in place and the length counts its
        // digits.
        lua_tolstring(L, -1, &length);
        // Clearing the module table and the result keeps the stack from growing across iterations.
        lua_settop(L, 0);
        return length;
    }
    lua_State* L;
};

using Clock = std::chrono::steady_clock;

// Runs the Lua form and the direct form in turn in every iteration and
// reports the bytes of the Lua form with the time ratio.
template <class LuaForm, class DirectForm>
void Paired(benchmark::State& state, size_t bytes, LuaForm lua, DirectForm direct)
{
    double luaSeconds = 0, directSeconds = 0;
    for (auto _ : state) {
        // In every iteration the Lua form runs first and the direct form second, and each form's
        // seconds add up separately.
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(lua());
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(direct());
        auto t2 = Clock::now();
        luaSeconds += std::chrono::duration<double>(t1 - t0).count();
        directSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // The byte count is the input length the caller passes, so decode counts base64 text and not
    // decoded bytes.
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["lua_MBps"] = double(state.iterations() * bytes) / luaSeconds / 1e6;
    state.counters["direct_MBps"] = double(state.iterations() * bytes) / directSeconds / 1e6;
    // Above 1 means Lua was faster; for example, 0.8 s direct against 1.0 s through Lua gives 0.8.
    state.counters["ratio"] = directSeconds / luaSeconds;
}

void BM_Base64Encode(benchmark::State& state)
{
    LuaBench b;
    const std::string data = SampleData(size_t(state.range(0)));
    Paired(state, data.size(), [&] { return b.Call("base64", "Encode", data); },
           [&] { return Base64Encode(data.data(), data.size()).size(); });
}

void BM_Base64Decode(benchmark::State& state)
{
    LuaBench b;
    // The decoder's input is the encoded sample, about four thirds of range(0) bytes long.
    const std::string text = Base64Encode(SampleData(size_t(state.range(0))).data(), size_t(state.range(0)));
    Paired(state, text.size(), [&] { return b.Call("base64", "Decode", text); },
           [&] { return Base64Decode(text.data(), text.size()).size(); });
}

void BM_ZlibCompress(benchmark::State& state)
{
    LuaBench b;
    const std::string data = SampleData(size_t(state.range(0)));
    // The output buffer is sized to zlib's worst case once and reused on every direct call.
    std::string out(compressBound(uLong(data.size())), '\0');
    Paired(state, data.size(), [&] { return b.Call("zlib", "compress", data); }, [&] {
        // compress2 overwrites size with the packed length, so it is reset to the buffer's
        // capacity before each call.
        uLongf size = uLongf(out.size());
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  uLong(data.size()), 9);
        return size_t(size);
    });
}

void BM_ZlibUncompress(benchmark::State& state)
{
    LuaBench b;
    const std::string data = SampleData(size_t(state.range(0)));
    std::string packed(compressBound(uLong(data.size())), '\0');
    uLongf packedSize = uLongf(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(data.data()),
              uLong(data.size()), 9);
    // Packing happens once, outside the timing, and the buffer is trimmed so uncompress gets
    // exactly the compressed bytes.
    packed.resize(packedSize);
    std::string out(data.size(), '\0');
    // Both forms know the original size: the Lua call as its second argument, and the direct form
    // through out's length.
    Paired(state, data.size(), [&] { return b.Call("zlib", "uncompress", packed, lua_Integer(data.size())); }, [&] {
        uLongf size = uLongf(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                   uLong(packed.size()));
        return size_t(size);
    });
}

void BM_Crc32(benchmark::State& state)
{
    LuaBench b;
    const std::string data = SampleData(size_t(state.range(0)));
    // The direct form starts the checksum from 0 and returns the value itself, not a length.
    Paired(state, data.size(), [&] { return b.Call("zlib", "crc32", data); },
           [&] { return size_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))); });
}

// 64 << 10 is 65536 bytes; the 256-byte size shows the cost per call, and the larger one shows
// throughput.
BENCHMARK(BM_Base64Encode)->Arg(256)->Arg(64 << 10);
BENCHMARK(BM_Base64Decode)->Arg(256)->Arg(64 << 10);
BENCHMARK(BM_ZlibCompress)->Arg(256)->Arg(64 << 10);
BENCHMARK(BM_ZlibUncompress)->Arg(256)->Arg(64 << 10);
BENCHMARK(BM_Crc32)->Arg(256)->Arg(64 << 10);

}  // namespace

BENCHMARK_MAIN();
