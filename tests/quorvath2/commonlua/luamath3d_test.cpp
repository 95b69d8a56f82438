// The bit and math3d modules: bit results as unsigned 32-bit values, the
// vector helpers building new values, and the two geometry queries.
#include <cmath>
#include <cstdlib>

#include "luatest.h"
#include "nq/utils/gvector.h"
#include "quorvath2/commonlua/luamath3d.h"

namespace {

// Opens bit and math3d, then defines two Lua helpers. R rounds a number to four decimals and turns
// -0 into 0. V formats a gvector with R, so the cases can compare text exactly.
class LuaMath3dTest : public LuaHostTest {
protected:
    void SetUp() override
    {
        LuaHostTest::SetUp();
        // OpenLuaMath3dModules returns 1 and leaves nothing on the stack.
        EXPECT_EQ(OpenLuaMath3dModules(L), 1);
        EXPECT_EQ(lua_gettop(L), 0);
        // V(v): components rounded to 1e-4, "x y z" (no negative zero).
        ASSERT_EQ(Run("function R(n) n = math.floor(n * 10000 + 0.5) / 10000 if n == 0 then n = 0 end return n end "
                      "function V(v) return string.format('%g %g %g', R(v:x()), R(v:y()), R(v:z())) end"),
                  "");
    }
};

TEST_F(LuaMath3dTest, BitResultsAreUnsigned32BitValues)
{
    // Traced shift counts: lshift(1, 32) is 1 and lshift(1, 33) is 2, so the count is taken modulo
    // 32, and -1 acts as 31. rshift(-8, 1) starts from 0xFFFFFFF8 and shifts in a zero, giving
    // 2147483644. arshift keeps the sign and gives -4. The string '255' is converted to a number,
    // and 2^32 keeps no low bits, giving 0.
    const LuaCase cases[] = {
        {"return bit.band(4294967295, 255)", "255"},
        {"return bit.bnot(0)", "4294967295"},
        {"return bit.bor(-1)", "4294967295"},
        {"return bit.bor(1, 2, 4, 8)", "15"},
        {"return bit.bxor(5, 3, 1)", "7"},
        {"return bit.band(12, 10), math3d.BitAnd(12, 10)", "8, 8"},
        {"return bit.band('255', 15)", "15"},
        {"return bit.lshift(1, 31), bit.lshift(1, 32), bit.lshift(1, 33)", "2147483648, 1, 2"},
        {"return bit.lshift(1, -1)", "2147483648"},
        {"return bit.lshift(4294967295, 4)", "4294967280"},
        {"return bit.rshift(-8, 1)", "2147483644"},
        {"return bit.arshift(-8, 1), bit.arshift(8, 1)", "-4, 4"},
        // Out of the signed range: the low 32 bits read as a signed value.
        {"return bit.arshift(4294967295, 1), bit.arshift(2147483648, 31)", "-1, -1"},
        // Truncation toward zero, then the low 32 bits.
        {"return bit.band(3.9, 7), bit.band(-1.5, 4294967295)", "3, 4294967295"},
        {"return bit.band(2^40 + 3, 7), bit.bor(2^32)", "3, 0"},
        // Values no 64-bit integer holds count as 2^63, whose low bits are 0.
        {"return bit.bor(0/0), bit.bor(1e300), bit.bor(-1e300)", "0, 0, 0"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaMath3dTest, BitArgumentErrors)
{
    // Each missing or non-number argument raises a bad-argument error that gives its position.
    // bnot rejects a table rather than converting it.
    const LuaCase cases[] = {
        {"return bit.band()", "error: test:1: bad argument #1 to 'band' (number expected, got no value)"},
        {"return bit.bor(1, 'x')", "error: test:1: bad argument #2 to 'bor' (number expected, got string)"},
        {"return bit.lshift(1)", "error: test:1: bad argument #2 to 'lshift' (number expected, got no value)"},
        {"return bit.bnot({})", "error: test:1: bad argument #1 to 'bnot' (number expected, got table)"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaMath3dTest, RegistrationOrderAndTables)
{
    // The types exist before the tables: gvector and quaternion are
    // constructible, and every function of both tables is present.
    EXPECT_EQ(Run("local n = 0 for _ in pairs(math3d) do n = n + 1 end return n"), "11");
    EXPECT_EQ(Run("local n = 0 for _ in pairs(bit) do n = n + 1 end return n"), "7");
    EXPECT_EQ(Run("return tostring(gvector(1, 2, 3)):sub(1, 7), tostring(quaternion(1, 0, 0, 0)):sub(1, 10)"),
              "gvector, quaternion");
}

TEST_F(LuaMath3dTest, VectorHelpersBuildNewValues)
{
    // addvector returns a new gvector: changing c with SetX leaves a's x at 1, and rawequal is
    // false. A number in place of the second vector raises an error for argument 2.
    const LuaCase cases[] = {
        {"return V(math3d.addvector(gvector(1, 2, 3), gvector(4, 5, 6)))", "5 7 9"},
        {"return V(math3d.subtractvector(gvector(1, 2, 3), gvector(4, 5, 6)))", "-3 -3 -3"},
        {"return V(math3d.crossvector(gvector(1, 0, 0), gvector(0, 1, 0)))", "0 0 1"},
        {"local a = gvector(1, 2, 3) local c = math3d.addvector(a, a) c:SetX(0) return a:x(), rawequal(a, c)",
         "1, false"},
        {"return math3d.addvector(gvector(1, 2, 3), 4)",
         "error: test:1: bad argument #2 to 'addvector' (gvector expected, got number)"},
    };
    RunCases(cases, std::size(cases));
}

// q turns +90 degrees about z: M maps x to y, so the row vector x times M
// (the transpose of M applied) goes to -y.
TEST_F(LuaMath3dTest, RotationHelpersUseTheRowVectorConvention)
{
    // This is the unit quaternion for a 90 degree turn about z (w = cos 45, z = sin 45). Under it
    // x goes to -y and y goes to x, the identity quaternion leaves a vector unchanged, and the
    // matrix rows come out as 0 -1 0, 1 0 0, 0 0 1.
    ASSERT_EQ(Run("q = quaternion(math.cos(math.pi / 4), 0, 0, math.sin(math.pi / 4))"), "");
    const LuaCase cases[] = {
        {"return V(math3d.RotateGVector(gvector(1, 0, 0), q))", "0 -1 0"},
        {"return V(math3d.RotateGVector(gvector(0, 1, 0), q))", "1 0 0"},
        {"return V(math3d.RotateGVector(gvector(1, 2, 3), quaternion(1, 0, 0, 0)))", "1 2 3"},
        {"local m = math3d.QuatToMatrix(q) return V(m.x), V(m.y), V(m.z)", "0 -1 0, 1 0 0, 0 0 1"},
        {"return math3d.RotateGVector(gvector(1, 0, 0))",
         "error: test:1: bad argument #2 to 'RotateGVector' (quaternion expected, got no value)"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaMath3dTest, MakeQuatFromGVectors)
{
    // An explicit nil for either vector returns zero results. Leaving the second argument out
    // entirely is an argument error. The last case checks that every component matches
    // quaternion:make exactly, and that w ~= 1, so the rotation is not the identity.
    const LuaCase cases[] = {
        {"return select('#', math3d.MakeQuatFromGVectors(nil, gvector(1, 0, 0)))", "0"},
        {"return select('#', math3d.MakeQuatFromGVectors(gvector(1, 0, 0), nil))", "0"},
        {"return math3d.MakeQuatFromGVectors(gvector(1, 0, 0))",
         "error: test:1: bad argument #2 to 'MakeQuatFromGVectors' (gvector expected, got no value)"},
        // The same rotation as quaternion:make.
        {"local a, b = gvector(1, 0, 0), gvector(0, 0.6, 0.8) "
         "local q = math3d.MakeQuatFromGVectors(a, b) local r = quaternion(1, 0, 0, 0) r:make(a, b) "
         "return q:x() == r:x() and q:y() == r:y() and q:z() == r:z() and q:w() == r:w(), q:w() ~= 1",
         "true, true"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaMath3dTest, MapToSphereReadsFloats)
{
    // The expected vector comes from the C++ MapToSphere with float inputs. The exact EXPECT_EQs
    // then hold only if the binding passes 0.3 and -0.4 as the same floats.
    GVector expected;
    MapToSphere(&expected, 0.3f, -0.4f);
    lua_getglobal(L, "math3d");
    lua_getfield(L, -1, "MapToSphere");
    lua_pushnumber(L, 0.3);
    lua_pushnumber(L, -0.4);
    ASSERT_EQ(lua_pcall(L, 2, 1, 0), 0);
    // CheckGVector reads the single result left by lua_pcall at the top of the stack.
    const GVector* v = CheckGVector(L, -1);
    EXPECT_EQ(v->x, expected.x);
    EXPECT_EQ(v->y, expected.y);
    EXPECT_EQ(v->z, expected.z);
    lua_settop(L, 0);
}

// Two draws of rand, longitude first, then the sine of the latitude.
TEST_F(LuaMath3dTest, RandomGVectorDrawsLongitudeThenHeight)
{
    // Seeding with 7 twice means the hand computation and RandomGVector see the same two rand()
    // values. The first draw gives the longitude in [0, 2π]. The second gives the latitude's sine
    // as min + draw * (max - min) / 2147483647, here -0.5 + draw * 1.5. The vector is then radius
    // * (cosλ cosφ, sinλ cosφ, sinφ).
    srand(7);
    double r1 = rand(), r2 = rand();
    double lambda = r1 * 6.283185307179586 / 2147483647.0;
    double phi = asin(-0.5 + r2 * 1.5 / 2147483647.0);
    GVector expected = {float(cos(lambda) * cos(phi) * 3), float(sin(lambda) * cos(phi) * 3), float(sin(phi) * 3)};
    srand(7);
    ASSERT_EQ(Run("v = math3d.RandomGVector(3, -0.5, 1)"), "");
    lua_getglobal(L, "v");
    const GVector* v = CheckGVector(L, -1);
    EXPECT_EQ(v->x, expected.x);
    EXPECT_EQ(v->y, expected.y);
    EXPECT_EQ(v->z, expected.z);
    lua_settop(L, 0);

    // With min = max = 0.5 the sine is fixed at 0.5, so radius 2 gives z = 1 and length 2. Two
    // hundred draws at radius 5 all keep length 5 within 1e-4, and no arguments gives the zero
    // vector.
    const LuaCase cases[] = {
        {"local v = math3d.RandomGVector(2, 0.5, 0.5) return R(v:z()), R(v:length())", "1, 2"},
        {"local ok = true for i = 1, 200 do local v = math3d.RandomGVector(5, -1, 1) "
         "ok = ok and math.abs(v:length() - 5) < 1e-4 end return ok",
         "true"},
        {"return V(math3d.RandomGVector())", "0 0 0"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaMath3dTest, PointSegSqrDist)
{
    // The results are the squared distance and the segment parameter. Traced cases: (5,0,0) lies
    // beyond the end at 3, so t is clamped to 1 and the distance squared is 4. (-1,0,0) lies
    // before the start, so t = 0 and the squared distance is 1. (1,2,0) projects to x = 1, so t =
    // 1/3, and the offset of 2 gives 4.
    const LuaCase cases[] = {
        {"return math3d.PointSegSqrDist(gvector(5, 0, 0), gvector(0, 0, 0), gvector(3, 0, 0))", "4, 1"},
        {"return math3d.PointSegSqrDist(gvector(-1, 0, 0), gvector(0, 0, 0), gvector(3, 0, 0))", "1, 0"},
        {"local d, t = math3d.PointSegSqrDist(gvector(1, 2, 0), gvector(0, 0, 0), gvector(3, 0, 0)) "
         "return R(d), R(t)",
         "4, 0.3333"},
    };
    RunCases(cases, std::size(cases));
}

TEST_F(LuaMath3dTest, ShipTorpedoCollisionCheck)
{
    // T builds the four gvectors from coordinate tables with the global unpack and passes r along
    // unchanged, nil included.
    ASSERT_EQ(Run("function T(pa, va, pb, vb, r) return math3d.ShipTorpedoCollisionCheck("
                  "gvector(unpack(pa)), gvector(unpack(va)), gvector(unpack(pb)), gvector(unpack(vb)), r) end"),
              "");
    // The result is the first time the two are within range, or -1. A distance of 1 or exactly 2
    // at range 2 already gives 0, so being at the range counts as contact. A closing speed of 2
    // from 10 apart at range 0 gives 5.
    const LuaCase cases[] = {
        // Ten apart, closing at 1 straight on, range 2: contact after 8.
        {"return T({0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {-1, 0, 0}, 2)", "8"},
        {"return T({0, 0, 0}, {1, 0, 0}, {10, 0, 0}, {0, 0, 0}, 2)", "8"},
        {"return T({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {5, 0, 0}, 2)", "0"},
        {"return T({0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {5, 0, 0}, 2)", "0"},
        // No contact ahead: no relative motion, moving apart, passing wide.
        {"return T({0, 0, 0}, {3, 0, 0}, {10, 0, 0}, {3, 0, 0}, 2)", "-1"},
        {"return T({0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {1, 0, 0}, 2)", "-1"},
        {"return T({0, 0, 0}, {0, 0, 0}, {10, 5, 0}, {-1, 0, 0}, 2)", "-1"},
        // A missing range counts as 0: contact when the points meet.
        {"return T({0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {-2, 0, 0})", "5"},
        {"return math3d.ShipTorpedoCollisionCheck(gvector(0, 0, 0))",
         "error: test:1: bad argument #2 to 'ShipTorpedoCollisionCheck' (gvector expected, got no value)"},
    };
    RunCases(cases, std::size(cases));
}

}  // namespace
