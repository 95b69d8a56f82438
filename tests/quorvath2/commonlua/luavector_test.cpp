// The gvector and quaternion types: every method and operator, their
// argument errors and documented oddities.
#include "luatest.h"

namespace {

using LuaVectorTest = LuaTypesTest;

// Components of the gvector or quaternion expression `e` as one string.
const char kPrelude[] =
    "function V(v) return string.format('%g %g %g', v:x(), v:y(), v:z()) end "
    "function Q(q) return string.format('%g %g %g %g', q:x(), q:y(), q:z(), q:w()) end ";

// Method calls report argument errors one position early ("calling 'm' on
// bad self" for the first argument): the object is removed from the stack
// before the method runs, as Luna's methods have always seen it.
TEST_F(LuaVectorTest, GVectorMethods)
{
    // V and Q become globals of the fixture's state, so every later case in this test can call
    // them. An empty result means the prelude ran without error.
    ASSERT_EQ(Run(kPrelude), "");
    // 0.1 compares unequal to itself read back but equal to the nearest single-precision value, so
    // components are stored as floats. normalize leaves (0.0001, 0, 0) at zero yet turns (0.01, 0,
    // 0) into (1, 0, 0), so a length cutoff lies between those two lengths. div('x') giving inf
    // and mul({}) giving 0 show that a non-number argument is read as 0. A NaN component makes a
    // vector unequal to itself.
    const LuaCase cases[] = {
        {"local v = gvector(1, 2, 3) return v:x(), v:y(), v:z()", "1, 2, 3"},
        {"local v = gvector(0.1, 0, 0) return v:x() == 0.1, v:x() == 0.100000001490116119384765625", "false, true"},
        {"local v = gvector(0, 0, 0) v:SetX(4) v:SetY(5) v:SetZ(6) return V(v)", "4 5 6"},
        {"local v = gvector(0, 0, 0) v:set(7, 8, 9) return V(v)", "7 8 9"},
        {"local v = gvector(0.0001, 0, 0) v:normalize() return V(v)", "0 0 0"},
        {"local v = gvector(0.01, 0, 0) v:normalize() return V(v)", "1 0 0"},
        {"local v = gvector(0, 3, 4) v:normalize() return V(v)", "0 0.6 0.8"},
        {"local v = gvector(2, 3, 6) return v:length(), v:lengthsqr()", "7, 49"},
        {"local v = gvector(2, 3, 6) v:zero() return V(v)", "0 0 0"},
        {"return gvector(1, 2, 3):equal(gvector(1, 2, 3)), gvector(1, 2, 3):equal(gvector(1, 2, 4))", "true, false"},
        {"local n = gvector(0/0, 0, 0) return n:equal(n)", "false"},
        {"local a, b = gvector(1, 1, 1), gvector(4, 5, 1) return a:dist(b), a:distsqr(b)", "5, 25"},
        {"local a = gvector(1, 2, 3) local b = a:clone() b:SetX(9) return V(a), V(b)", "1 2 3, 9 2 3"},
        {"local a = gvector(1, 2, 3) a:copy(gvector(4, 5, 6)) return V(a)", "4 5 6"},
        {"local a = gvector(1, 2, 3) a:add(gvector(1, 1, 1)) return V(a)", "2 3 4"},
        {"local a = gvector(1, 2, 3) a:subtract(gvector(1, 1, 1)) return V(a)", "0 1 2"},
        {"local a = gvector(1, 0, 0) a:cross(gvector(0, 1, 0)) return V(a)", "0 0 1"},
        {"local a = gvector(1, 2, 3) a:cross(gvector(4, 5, 6)) return V(a)", "-3 6 -3"},
        {"return gvector(1, 2, 3):dot(gvector(4, 5, 6))", "32"},
        {"local a = gvector(2, 4, 8) a:div(4) return V(a)", "0.5 1 2"},
        {"local a = gvector(2, 4, 8) a:div('x') return V(a)", "inf inf inf"},
        {"local a = gvector(2, 4, 8) a:mul(0.5) return V(a)", "1 2 4"},
        {"local a = gvector(2, 4, 8) a:mul({}) return V(a)", "0 0 0"},
        {"local a = gvector(1, 2, 3) a:mul3(gvector(2, 3, 4)) return V(a)", "2 6 12"},
        {"local a = gvector(1, 2, 3) a:mul3(2, 3, 4) return V(a)", "2 6 12"},
        {"local a = gvector(1, 2, 3) a:mul3(2, 3, 4, 5) return V(a)", "2 6 12"},
        {"local a = gvector(1, 2, 3) a:mul3(2)", "error: test:1: calling 'mul3' on bad self (gvector expected, got number)"},
        {"local a = gvector(1, 2, 3) a:mul3(gvector(1, 1, 1), 2)",
         "error: test:1: calling 'mul3' on bad self (number expected, got userdata)"},
        {"local a = gvector(1, 0, -2) a:negate() return V(a), 1 / a:y()", "-1 -0 2, -inf"},
        {"return gvector(1, 2)", "error: test:1: bad argument #3 to 'gvector' (number expected, got no value)"},
        {"return gvector(1, 2, 'z')", "error: test:1: bad argument #3 to 'gvector' (number expected, got string)"},
        {"gvector(1, 2, 3):SetX('a')", "error: test:1: calling 'SetX' on bad self (number expected, got string)"},
        {"gvector(1, 2, 3):dot(1)", "error: test:1: calling 'dot' on bad self (gvector expected, got number)"},
    };
    // In the mul3 cases above, the argument count picks the form. With one argument it must be a
    // gvector, so mul3(2) fails. With more than one, the first three must be numbers, so a gvector
    // followed by 2 fails and a fourth number is ignored. negate gives -0 for a zero component,
    // which 1 / a:y() turns into -inf.
    RunCases(cases, std::size(cases));
}

TEST_F(LuaVectorTest, GVectorOperators)
{
    // The same prelude is loaded again because each test gets a new state from the fixture.
    ASSERT_EQ(Run(kPrelude), "");
    // The right operand of + and - may be a gvector, a number or a numeric string; a number is
    // applied to each component. Between two gvectors, * is the dot product and / is the cross
    // product, e.g. (1,0,0)/(0,1,0) gives (0,0,1). The left operand must be a gvector, so 2 * v
    // fails at argument #1. For field assignment, keys starting with y or z set that component
    // (yaw, zed), while w, X, a number or a boolean key change nothing. A non-numeric string
    // stores 0.
    const LuaCase cases[] = {
        {"local a = gvector(1, 2, 3) local b = a + gvector(1, 1, 1) return V(a), V(b)", "1 2 3, 2 3 4"},
        {"return V(gvector(1, 2, 3) + 1), V(gvector(1, 2, 3) + '2')", "2 3 4, 3 4 5"},
        {"return V(gvector(1, 2, 3) - gvector(1, 1, 1)), V(gvector(1, 2, 3) - 1)", "0 1 2, 0 1 2"},
        {"return V(gvector(1, 2, 3) * 2)", "2 4 6"},
        {"return gvector(1, 2, 3) * gvector(4, 5, 6)", "32"},
        {"return V(gvector(2, 4, 8) / 2)", "1 2 4"},
        {"return V(gvector(1, 0, 0) / gvector(0, 1, 0))", "0 0 1"},
        {"return V(-gvector(1, -2, 0))", "-1 2 -0"},
        {"return 2 * gvector(1, 2, 3)", "error: test:1: bad argument #1 to '?' (gvector expected, got number)"},
        {"return gvector(1, 2, 3) + {}", "error: test:1: bad argument #1 to '?' (gvector expected, got table)"},
        {"return gvector(1, 2, 3) * quaternion(1, 0, 0, 0)",
         "error: test:1: bad argument #1 to '?' (gvector expected, got userdata)"},
        {"local v = gvector(1, 2, 3) v.y = 5 return V(v)", "1 5 3"},
        {"local v = gvector(1, 2, 3) v.yaw = 7 v.zed = 8 v.w = 9 v.X = 10 return V(v)", "1 7 8"},
        {"local v = gvector(1, 2, 3) v.x = 'abc' v[1] = 5 v[true] = 6 return V(v)", "0 2 3"},
        {"local v = gvector(1, 2, 3) v.z = '4.5' return V(v)", "1 2 4.5"},
    };
    // A mismatch is reported with its snippet, since RunCases streams each case's code into its
    // EXPECT_EQ.
    RunCases(cases, std::size(cases));
}

TEST_F(LuaVectorTest, QuaternionMethodsAndOperators)
{
    // Q prints x y z w, while the constructor and set take w first.
    ASSERT_EQ(Run(kPrelude), "");
    // The constructor normalizes: (1,2,3,4) gives w = 1/sqrt(30), about 0.1826, and x =
    // 2/sqrt(30). An all-zero input gives NaN components, and (1,0,0,0) equals (2,0,0,0) because
    // both normalize to the identity. set stores its arguments unnormalized, so norm can read 5.
    // Unary minus negates only w: stored (w=1, x=2, y=3, z=4) prints 2 3 4 -1. zero and make with
    // a zero vector both give the identity. Field keys match by first letter (yy, zz); a
    // non-number stores 0.
    const LuaCase cases[] = {
        {"return Q(quaternion(1, 0, 0, 0)), Q(quaternion(2, 0, 0, 0))", "0 0 0 1, 0 0 0 1"},
        {"return Q(quaternion(0, 0, 3, 4))", "0 0.6 0.8 0"},
        {"local q = quaternion(0, 0, 0, 0) return q:x() ~= q:x(), q:w() ~= q:w()", "true, true"},
        {"local q = quaternion(1, 2, 3, 4) return q:w(), q:x(), q:y(), q:z() == q:z()",
         "0.18257418274879, 0.36514836549759, 0.54772257804871, true"},
        {"local q = quaternion(1, 0, 0, 0) q:SetW(2) q:SetX(3) q:SetY(4) q:SetZ(5) return Q(q)", "3 4 5 2"},
        {"local q = quaternion(1, 0, 0, 0) return q:set(1, 0, 0, 0)", "0"},
        {"local q = quaternion(1, 0, 0, 0) local r = q:set(4, 1, 2, 3) return r, Q(q)", "3, 1 2 3 4"},
        {"local q = quaternion(1, 0, 0, 0) q:set(0, 0, 3, 4) return q:norm(), q:normsqr()", "5, 25"},
        {"local q = quaternion(1, 0, 0, 0) q:set(0, 0, 3, 4) q:normalize() return Q(q)", "0 0.6 0.8 0"},
        {"local q = quaternion(1, 0, 0, 0) q:set(0, 0, 0, 0) q:normalize() return q:w() ~= q:w()", "true"},
        {"local q = quaternion(0, 1, 0, 0) q:zero() return Q(q)", "0 0 0 1"},
        {"return quaternion(1, 0, 0, 0):equal(quaternion(2, 0, 0, 0)), "
         "quaternion(1, 0, 0, 0):equal(quaternion(0, 1, 0, 0))",
         "true, false"},
        {"local q = quaternion(1, 0, 0, 0) q:make(gvector(0, 0, 2), gvector(0, 0, 2)) return Q(q)", "0 0 0 -1"},
        {"local q = quaternion(1, 0, 0, 0) q:make(gvector(1, 0, 0), gvector(-1, 0, 0)) return Q(q)", "0 1 0 0"},
        {"local q = quaternion(0, 1, 0, 0) q:make(gvector(0, 0, 0), gvector(1, 0, 0)) return Q(q)", "0 0 0 1"},
        {"local q = quaternion(1, 0, 0, 0) q:make(gvector(1, 0, 0), gvector(0, 1, 0)) "
         "return string.format('%.4f %.4f %.4f %.4f', q:x(), q:y(), q:z(), q:w())",
         "0.0000 0.0000 0.7071 -0.7071"},
        {"local q = quaternion(0, 1, 0, 0) q:rotate(quaternion(0, 0, 1, 0)) return Q(q)", "0 0 1 0"},
        {"local q = quaternion(0, 0, 1, 0) q:rotate(quaternion(0, 1, 0, 0)) return Q(q)", "0 0 -1 0"},
        {"return quaternion(1, 0, 0, 0):dot(quaternion(0, 0, 0, 1))", "0"},
        {"local a = quaternion(1, 0, 0, 0) local b = a:clone() b:SetW(3) return a:w(), b:w()", "1, 3"},
        {"local a = quaternion(1, 0, 0, 0) a:copy(quaternion(0, 0, 1, 0)) return Q(a)", "0 1 0 0"},
        {"local a = quaternion(1, 0, 0, 0) a:mul(3) return Q(a)", "0 0 0 3"},
        {"local a = quaternion(1, 0, 0, 0) a:mul('x') return Q(a)", "0 0 0 0"},
        {"local q = quaternion(1, 0, 0, 0) q:angvel(gvector(0, 0, 0)) return Q(q)", "0 0 0 1"},
        {"local q = quaternion(1, 0, 0, 0) q:angvel(gvector(0.2, 0, 0)) "
         "return string.format('%.6f %.6f %.6f', q:x(), q:w(), q:norm())",
         "0.099504 0.995037 1.000000"},
        {"local q = quaternion(1, 0, 0, 0) q:set(0, 0, 0, 0) q:angvel(gvector(1, 1, 1)) return Q(q)", "0 0 0 0"},
        {"return Q(-quaternion(1, 0, 0, 0))", "0 0 0 -1"},
        {"local q = quaternion(1, 0, 0, 0) q:set(1, 2, 3, 4) return Q(-q)", "2 3 4 -1"},
        {"local q = quaternion(1, 0, 0, 0) q.w = 2 q.x = 3 q.yy = 4 q.zz = 5 q.a = 6 return Q(q)", "3 4 5 2"},
        {"local q = quaternion(1, 0, 0, 0) q.w = {} return q:w()", "0"},
        {"return quaternion(1, 0, 0)", "error: test:1: bad argument #4 to 'quaternion' (number expected, got no value)"},
        {"return quaternion(1, 0, 0, 0) + quaternion(1, 0, 0, 0)",
         "error: test:1: attempt to perform arithmetic on a userdata value"},
        {"quaternion(1, 0, 0, 0):rotate(gvector(1, 0, 0))",
         "error: test:1: calling 'rotate' on bad self (quaternion expected, got userdata)"},
        {"quaternion(1, 0, 0, 0):make(gvector(1, 0, 0))",
         "error: test:1: bad argument #1 to 'make' (gvector expected, got no value)"},
    };
    // All cases share one state, so they use locals to keep one snippet from changing what the
    // next one sees.
    RunCases(cases, std::size(cases));
}

}  // namespace
