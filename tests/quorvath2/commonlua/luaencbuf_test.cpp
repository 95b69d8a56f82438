// The EventBuffer type: round trips of every field kind, lengths and
// positions, the string forms, refused malformed strings, and buffers pushed
// by the engine.
#include <string>
#include <vector>

#include "luatest.h"
#include "nq/encode/encquant.h"

namespace {

using LuaEventBufferTest = LuaTypesTest;

// Writes with `put`, reads back with `get` (both Lua statements on b).
struct RoundTrip {
    // Each case's put text is spliced between BeginWrite and EndWrite on a fresh local buffer b,
    // so it may hold several statements that share that buffer.
    const char* put;
    // Spliced after "return" once BeginRead has rewound b, so it may list several expressions, and
    // their printed results are joined by ", ".
    const char* get;
    const char* expected;
};

TEST_F(LuaEventBufferTest, FieldRoundTrips)
{
    // Values out of range are cut to the field's width or saturated, as the cases show: 300 in 8
    // bits reads 44 (300 - 256) and 70000 in 16 bits reads 4464 (70000 - 65536), but 2^32 + 5 and
    // -1 in 32 bits both read 4294967295. 2^40 written as 64 bits reads back as two 32-bit words,
    // the low one first: 0, then 256, since 2^40 = 256 * 2^32.
    const RoundTrip cases[] = {
        {"b:PutUInt8(300, 5)", "b:GetUInt8(5)", "44"},
        {"b:PutUInt16(70000, 6)", "b:GetUInt16(6)", "4464"},
        {"b:PutUInt32(4000000000, 7)", "b:GetUInt32(7)", "4000000000"},
        {"b:PutUInt32(2^32 + 5, 7)", "b:GetUInt32(7)", "4294967295"},
        {"b:PutUInt32(-1, 7)", "b:GetUInt32(7)", "4294967295"},
        {"b:PutUInt32('x', 7)", "b:GetUInt32(7)", "0"},
        {"b:PutUInt64(2^40 + 3, 8)", "b:GetUInt64(8)", "1099511627779"},
        {"b:PutUInt64(-1, 8)", "b:GetUInt64(8)", "1.844674407371e+19"},
        {"b:PutUInt64(2^70, 8)", "b:GetUInt64(8)", "1.844674407371e+19"},
        {"b:PutUInt64(2^40, 8)", "b:GetUInt32(8), b:GetUInt32(8)", "0, 256"},
        {"b:PutInt8(-5, 9)", "b:GetInt8(9)", "-5"},
        {"b:PutInt16(-300, 9)", "b:GetInt16(9)", "-300"},
        {"b:PutInt32(-70000, 9)", "b:GetInt32(9)", "-70000"},
        {"b:PutInt32(2^31, 9)", "b:GetInt32(9)", "-2147483648"},
        {"b:PutBool(1) b:PutBool(nil) b:PutBool('')", "b:GetBool(), b:GetBool(), b:GetBool()", "true, false, true"},
        {"b:PutString('hello', 5) b:PutString('', 5)", "b:GetString(5), b:GetString(5)", "hello, "},
        {"b:PutFloat32(-1.5, 20)", "b:GetFloat32(20)", "-1.5"},
        {"b:PutVector3f(gvector(1, -2, 3.5), 22)", "V(b:GetVector3f(22))", "1 -2 3.5"},
        {"b:PutUnitQuat4f(quaternion(0, 0, 1, 0), 19)", "Q(b:GetUnitQuat4f(19))", "0 1 0 0"},
        {"r = b:PutFloatQ(1.2345, 20, 8, true)", "b:GetFloatQ(20, 8, true) == r, r ~= 1.2345", "true, true"},
        {"b:PutVectorQ3f(gvector(3, 4, 0), 24, 18)",
         "b:GetVectorQ3f(24, 18):equal(b:QuantizeVector(gvector(3, 4, 0)))", "true"},
        {"b:PutVectorQ3f(gvector(3, 4, 0), 24, 18, 12, 6)",
         "b:GetVectorQ3f(24, 18, 12, 6):equal(b:QuantizeVector(gvector(3, 4, 0), 12, 6))", "true"},
        {"b:PutUnitQuatQ4f(quaternion(0.8, 0.6, 0, 0), 19)",
         "b:GetUnitQuatQ4f(19):equal(b:QuantizeUnitQuat(quaternion(0.8, 0.6, 0, 0)))", "true"},
        {"b:PutUnitQuatQ4f(quaternion(0.8, 0.6, 0, 0), 19, 4)",
         "b:GetUnitQuatQ4f(19, 4):equal(b:QuantizeUnitQuat(quaternion(0.8, 0.6, 0, 0), 4))", "true"},
        // Contexts far out of range are refused by the coder, never wrapped
        // onto a real table.
        {"b:PutUInt8(7, 2^32 + 5) b:PutUInt8(9, 5)", "b:GetUInt8(5)", "9"},
    };
    // Defines the global helpers V and Q that the get expressions use to print vector and
    // quaternion components with %g; they must exist before any case runs, and the empty result
    // means the chunk printed and raised nothing.
    ASSERT_EQ(Run("function V(v) return string.format('%g %g %g', v:x(), v:y(), v:z()) end "
                  "function Q(q) return string.format('%g %g %g %g', q:x(), q:y(), q:z(), q:w()) end"),
              "");
    // The chunks are all built before any LuaCase takes a c_str from them, because push_back may
    // move the strings and leave earlier pointers dangling.
    std::vector<std::string> code;
    std::vector<LuaCase> runs;
    for (const RoundTrip& c : cases)
        code.push_back(std::string("local b = EventBuffer() b:BeginWrite() ") + c.put +
                       " b:EndWrite() b:BeginRead() return " + c.get);
    for (size_t i = 0; i < code.size(); ++i)
        runs.push_back({code[i].c_str(), cases[i].expected});
    // RunCases returns what the runs printed; the case with the far-out context must have logged
    // its refusal there.
    EXPECT_NE(RunCases(runs.data(), runs.size()).find("no code table for context 31"), std::string::npos);
}

TEST_F(LuaEventBufferTest, LengthsPositionsAndStringForms)
{
    // One written bool gives a 5-byte ToStringWH: a 4-byte little-endian bit count (1, 0, 0, 0),
    // then the bit in the top of the byte (128). A number passed to EventBuffer is taken as its
    // string form, so EventBuffer(12) holds the 2 bytes "12". Concatenate after one bool gives 1 +
    // 16 = 17 bits.
    const LuaCase cases[] = {
        {"local b = EventBuffer() b:BeginRead() return b:GetByteLength(), b:GetBitLength(), b:IsEOF()", "0, 0, true"},
        {"local b = EventBuffer() b:PutBool(true) b:EndWrite() local s = b:ToStringWH() "
         "return b:GetByteLength(), b:GetBitLength(), #s, s:byte(1, 5)",
         "1, 1, 5, 1, 0, 0, 0, 128"},
        {"local b = EventBuffer() for i = 1, 12 do b:PutBool(i % 2 == 1) end b:EndWrite() "
         "local a = { b:GetByteLength(), b:GetBitLength() } b:BeginRead() "
         "for i = 1, 12 do assert(b:GetBool() == (i % 2 == 1)) end "
         "return a[1], a[2], b:GetReadPosition(), b:IsEOF(), #b:ToString()",
         "2, 12, 12, true, 2"},
        {"local b = EventBuffer('abc') b:BeginRead() return b:GetBitLength(), b:ToString(), b:IsEOF()", "24, abc, false"},
        {"local b = EventBuffer(12) return b:GetByteLength(), b:ToString()", "2, 12"},
        {"local b = EventBuffer({}) return b:GetByteLength()", "0"},
        // ToStringWH then FromStringWH gives the same bits and bit length.
        {"local b = EventBuffer() b:PutString('odd', 5) b:PutBool(true) b:EndWrite() "
         "local c = EventBuffer() c:FromStringWH(b:ToStringWH()) "
         "return c:GetBitLength() == b:GetBitLength(), c:ToString() == b:ToString(), c:ToStringWH() == b:ToStringWH()",
         "true, true, true"},
        // The header counts only modulo 8.
        {"local c = EventBuffer() c:FromStringWH('\\1\\0\\0\\0\\255\\255') return c:GetBitLength()", "9"},
        {"local c = EventBuffer('keep') return c:FromStringWH(nil), c:ToString()", "nil, keep"},
        {"local b, c = EventBuffer(), EventBuffer('xyz') b:Copy(c) return b:GetBitLength(), b:ToString()", "24, xyz"},
        {"local b, c = EventBuffer(), EventBuffer('xy') b:BeginWrite() b:PutBool(true) b:Concatenate(c) b:EndWrite() "
         "return b:GetBitLength()",
         "17"},
        {"local p, b = EventBuffer(), EventBuffer() p:PutString('inner', 5) p:EndWrite() "
         "b:PutPacket(p, 13) b:PutUInt8(77, 5) b:EndWrite() b:BeginRead() "
         "local q = EventBuffer() local ok = b:GetPacket(q, 13) "
         "return ok, q:GetString(5), b:GetUInt8(5)",
         "true, inner, 77"},
        {"local b, q = EventBuffer(), EventBuffer() b:BeginRead() return b:GetPacket(q, 13)", "false"},
        {"local b, q = EventBuffer(), EventBuffer() b:PutUInt16(5000, 13) b:EndWrite() b:BeginRead() "
         "return b:GetPacket(q, 13)",
         "false"},
        {"local b = EventBuffer() b:PutString('xy', 5) b:EndWrite() b:BeginRead() b:EndRead() "
         "return b:GetString(5), b:IsEOF()", "xy, true"},
        {"local b = EventBuffer() return b:QuantizeFloat(1.2345, 8, false) == b:QuantizeFloat(1.2345, 8, true), "
         "b:QuantizeUnitVector(gvector(0, 0, 1)):z(), b:GetByteLength()",
         "true, 1, 0"},
        {"EventBuffer():PutFloatQ(1, 20, 8)",
         "error: test:1: bad argument #3 to 'PutFloatQ' (boolean expected, got no value)"},
        {"EventBuffer():PutUInt8('a', 5)",
         "error: test:1: calling 'PutUInt8' on bad self (number expected, got string)"},
        {"EventBuffer():PutPacket('a', 5)",
         "error: test:1: calling 'PutPacket' on bad self (EventBuffer expected, got string)"},
    };
    RunCases(cases, std::size(cases));
}

// The header's bit count counts only modulo 8, whatever it claims beyond the
// bytes that follow: the bits taken are those the string holds.
TEST_F(LuaEventBufferTest, FromStringWHTakesTheHeaderModuloEight)
{
    // Traces: header 9 over one byte gives 9 mod 8 = 1 bit. Header 10000 (16 + 39*256) over two
    // bytes gives 10000 mod 8 = 0, so both bytes are whole (16 bits). Header 0x7FFFFFFF gives 7,
    // so 8 + 7 = 15 bits: 10101010 from 170, then seven 1s. A header with no bytes after it gives
    // 0 bits.
    const LuaCase cases[] = {
        {"b:FromStringWH('\\9\\0\\0\\0\\255') return b:GetBitLength(), b:GetByteLength()", "1, 1"},
        {"b:FromStringWH('\\16\\39\\0\\0\\1\\2') return b:GetBitLength(), b:ToString() == '\\1\\2'",
         "16, true"},
        {"b:FromStringWH('\\255\\255\\255\\127\\170\\255') b:BeginRead() "
         "local bits = {} while not b:IsEOF() do bits[#bits + 1] = b:GetBool() and 1 or 0 end "
         "return b:GetBitLength(), table.concat(bits)",
         "15, 101010101111111"},
        {"b:FromStringWH('\\3\\1\\0\\0') return b:GetBitLength(), b:GetByteLength()", "0, 0"},
    };
    // The third argument is put before each case, so every case starts with a buffer holding
    // "keep"; the empty output shows that none of these headers logs anything.
    std::string printed = RunCases(cases, std::size(cases), "local b = EventBuffer('keep') ");
    EXPECT_EQ(printed, "");
}

// Strings without a header, or with a negative bit count, are refused: a
// line, false, and the buffer unchanged.
TEST_F(LuaEventBufferTest, FromStringWHRefusesShortOrNegativeHeaders)
{
    // A header read as a signed little-endian number is negative when its last byte has the top
    // bit set, as with 128 or 255. A refusal returns false, while an accepted string returns
    // nothing (nil), as the all-zero header with no data shows.
    const LuaCase cases[] = {
        {"return b:FromStringWH('\\1\\0\\0'), b:ToString()", "false, keep"},
        {"return b:FromStringWH(''), b:ToString()", "false, keep"},
        {"return b:FromStringWH('\\255\\255\\255\\255\\1'), b:ToString()", "false, keep"},
        {"return b:FromStringWH('\\0\\0\\0\\128'), b:ToString()", "false, keep"},
        {"return b:FromStringWH('\\0\\0\\0\\0'), b:GetBitLength()", "nil, 0"},
    };
    std::string printed = RunCases(cases, std::size(cases), "local b = EventBuffer('keep') ");
    // The message gives the header's value as a signed number, so four 255 bytes print as -1.
    EXPECT_NE(printed.find("EventBuffer: FromStringWH: the header's bit count -1 is negative\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("EventBuffer: FromStringWH: a 3-byte string has no header\n"), std::string::npos);
}

// A script cannot grow a buffer into the engine's fatal size limit.
TEST_F(LuaEventBufferTest, OversizedWritesRaiseLuaErrors)
{
    // big is made exactly kMaxScriptBytes long by doubling and then cutting with sub, and it is
    // put before each case so that one more byte crosses the limit.
    const std::string big = "local big = 'x' while #big < " + std::to_string(LuaEncodeBuffer::kMaxScriptBytes) +
                            " do big = big .. big end big = big:sub(1, " +
                            std::to_string(LuaEncodeBuffer::kMaxScriptBytes) + ") ";
    const std::string limit = std::to_string(LuaEncodeBuffer::kMaxScriptBytes);
    const LuaCase cases[] = {
        {"EventBuffer():PutString(big, 5)", "writing would grow the buffer beyond"},
        {"EventBuffer(big .. 'y')", "a string longer than"},
        {"local b = EventBuffer(big) local c = EventBuffer() c:PutBool(1) c:Concatenate(b)",
         "writing would grow the buffer beyond"},
        {"return EventBuffer():FromStringWH('\\0\\0\\0\\0' .. big .. 'y')", "false"},
    };
    std::vector<std::string> results;
    // Refusals print log lines; they are captured here only so they stay out of the test output,
    // and are thrown away.
    testing::internal::CaptureStdout();
    for (const LuaCase& c : cases)
        results.push_back(Run(big + c.code));
    testing::internal::GetCapturedStdout();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NE(results[i].find(cases[i].expected), std::string::npos) << cases[i].code << ": " << results[i];
    // A buffer of exactly the limit is still accepted, and its byte length prints as the limit.
    EXPECT_NE(Run(big + "local b = EventBuffer(big) return b:GetByteLength()").find(limit), std::string::npos);
}

// The engine's buffer is copied with its position: a script reads on from
// where the engine stood.
// A light userdata dressed in the EventBuffer metatable is a bare pointer,
// never a buffer to read from.
int LightPointer(lua_State* L)
{
    // Static, so the pointer stays valid after the function returns; its bytes are never a buffer.
    static char notABuffer[64];
    lua_pushlightuserdata(L, notABuffer);
    return 1;
}

TEST_F(LuaEventBufferTest, ALightUserdataIsNoBufferArgument)
{
    RegisterLuaFunction(L, nullptr, "light", LightPointer);
    // Lua's debug.setmetatable on a light userdata sets the one metatable shared by every light
    // userdata, so the metatable alone cannot tell this pointer from a buffer, and the argument
    // check must still refuse it.
    std::string result = Run("local p = light() debug.setmetatable(p, debug.getregistry().EventBuffer) "
                             "EventBuffer():PutPacket(p, 0)");
    EXPECT_NE(result.find("EventBuffer expected, got userdata"), std::string::npos) << result;
}

TEST_F(LuaEventBufferTest, PushEventBufferKeepsTheEnginePosition)
{
    EventBuf payload;
    payload.PutUInt8(1, 2);
    payload.PutString("to script", 5);
    payload.PutFloat32(2.5f, 20);
    payload.EndWrite();
    payload.BeginRead();
    // The engine has read the first field, so its read position now sits after the UInt8.
    EXPECT_EQ(payload.GetUInt8(2), 1);

    PushEventBuffer(L, payload);
    lua_setglobal(L, "payload");
    // The script's copy goes on from the engine's position: the string and float follow, and then
    // the buffer is at its end.
    EXPECT_EQ(Run("return payload:GetString(5), payload:GetFloat32(20), payload:IsEOF()"), "to script, 2.5, true");
    // BeginRead rewinds only the script's copy, back to the first field.
    EXPECT_EQ(Run("payload:BeginRead() return payload:GetUInt8(2)"), "1");
    // The engine's own buffer still stands after its UInt8, so its next read is the 9-character
    // string; the script's reads did not move it.
    EXPECT_EQ(payload.GetString(nullptr, 0, 5), 9);  // the engine's buffer is its own
}

}  // namespace
