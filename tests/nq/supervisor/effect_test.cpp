// The program effects' parameters against the headless driver: which names
// are looked up and the instance capacities they give, and the values Apply
// sends for the vertex, fragment and linked effects, as the driver's trace
// shows them.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/nqglheadless/headlessgl.h"
#include "effecttest.h"
#include "nq/display/gimage.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/supermat.h"

namespace {

using effecttest::HeadlessSupervisor;
using effecttest::ProgramText;
using effecttest::SetterTrace;
using effecttest::TraceStarting;

// Formats floats the same way the headless driver writes them into its trace, so an expected line
// can be built from a computed value and compared as an exact string.
std::string Floats(const float* v, int n) { return headless::Floats(v, n); }
// Writes the sixteen floats of m in storage order. The Model_matrix lines show the translation (1,
// 2, 3) in the fourth, eighth and twelfth places, so the order is row-major.
std::string Floats(const Matrix4& m) { return headless::Floats(m.m, 16); }

// A zeroed material record.
struct TestMaterial {
    // Value-initialised, so every material field starts at zero and a test sets only the fields it
    // checks.
    NQMaterial m{};
    // Points into this struct, so it is valid only while the TestMaterial lives.
    NQMaterial* get() { return &m; }
};

// A texture record whose handle the driver made.
struct TestTexture {
    // Builds a zeroed 32-bit image of width × height pixels and asks the driver for a texture made
    // from it. The record keeps only the returned handle and the size.
    TestTexture(NQGL* gl, int width, int height)
    {
        GImage image;
        image.bpp = 32;
        image.shift = 2;
        image.width = width;
        image.height = height;
        image.format = GIMAGE_8888;
        // The size is computed in size_t before the multiply by 4, so large widths and heights do
        // not overflow int.
        image.ptr = NQMalloc(size_t(width) * size_t(height) * 4);
        memset(image.ptr, 0, size_t(width) * size_t(height) * 4);
        record = {gl->CreateTexture(&image, 0), nullptr, 0, width, height, 1};
        // The pixel memory is freed as soon as CreateTexture returns; afterwards only the driver's
        // handle refers to the image.
        NQFree(image.ptr);
    }
    NQTexture* get() { return &record; }
    NQTexture record;
};

class EffectTest : public testing::Test {
protected:
    // The supervisor member is built before this body runs, so sv.gl is already valid when it is
    // copied into gl.
    EffectTest()
    {
        gl = sv.gl;
        int length;
        // The source is loaded only for its side effect and freed at once. The next check confirms
        // that the light count is known before any effect is compiled.
        NQFree(sv->LoadShaderSource("shaders/none", &length));  // the driver's 8 shader lights
        EXPECT_EQ(NQMaxShaderLights(), 8);
        // The setup calls leave lines in the trace, so it is cleared here; each test then starts
        // from an empty trace.
        NQGLHeadless_ClearTrace();
    }

    // An effect of class E compiled from the two sections on the real driver.
    template <class E>
    std::unique_ptr<E> Make(int kind, const std::string& vertex, const std::string& fragment)
    {
        // Every effect in this fixture is compiled with the position-normal-texcoord vertex format
        // NQVF_PNT.
        return effecttest::CompiledEffect<E>(sv.sv.get(), kind, NQVF_PNT, vertex, fragment);
    }
    std::unique_ptr<NQVPEffect> Vertex(const std::string& parameters)
    {
        // The fragment section is left empty, so only the vertex names are looked up.
        return Make<NQVPEffect>(NQEFFECT_VERTEX, parameters, "");
    }
    std::unique_ptr<NQFPEffect> Fragment(const std::string& parameters)
    {
        return Make<NQFPEffect>(NQEFFECT_FRAGMENT, "", parameters);
    }

    // The trace of one Apply, setters only.
    std::vector<std::string> Applied(NQEffect* effect, int instance = 0)
    {
        // The trace is cleared first, so the result holds only the setter calls made by this one
        // Apply on the given instance slot.
        NQGLHeadless_ClearTrace();
        effect->Apply(gl, material.get(), instance);
        return SetterTrace();
    }

    // Tests reach the driver through sv.gl, the supervisor through sv.sv and sv->, and the sandbox
    // directory through sv.box.
    HeadlessSupervisor sv;
    NQGL* gl;
    TestMaterial material;
};

// ---------------------------------------------------------------------------
// Parameter sets

TEST_F(EffectTest, TheVertexInstanceCapacityIsTheSizeOfItsMatrixArray)
{
    // capacity is the expected m_instanceCapacity. arrayPresent is whether the Model matrix array
    // lookup succeeded. A name that is present can still leave the capacity at 1, as in the case
    // that also has a single Model_matrix.
    struct Case {
        const char* parameters;
        int capacity;
        bool arrayPresent;
    } cases[] = {
        {"Model_matrix_array[8]\n", 8, true},
        {"Model_matrix_array[40]\nModelInverseTranspose_matrix_array[40]\n", 40, true},
        {"Model_matrix\nModel_matrix_array[32]\n", 1, true},    // single matrices: one at a time
        {"ModelViewProj_matrix\nModel_matrix_array[8]\n", 1, false},
        {"ModelView_matrix\n", 1, false},
        {"Model_matrix_array[7]\n", 1, false},                   // odd sizes are never asked for
        {"Model_matrix_array[8] fog\n", 1, false},               // not used without fog
        {"View_matrix\n", 1, false},
    };
    // Fog is off before every compile, so the line tagged fog is dropped and its array is never
    // found.
    gl->SetFogEnable(0);
    for (const Case& c : cases) {
        // Labels any failure in this loop with the parameter text of its case.
        SCOPED_TRACE(c.parameters);
        auto vp = Vertex(c.parameters);
        EXPECT_EQ(vp->m_instanceCapacity, c.capacity);
        EXPECT_EQ(vp->m_params[NQBaseVPEffect::kModelArray].present, c.arrayPresent);
        // No vertex case makes light arrays; only fragment effects get them.
        EXPECT_EQ(vp->m_lightArrays, 0);
    }
}

TEST_F(EffectTest, TheFragmentInstanceCapacityAndLightArrays)
{
    // lightArrays is the expected m_lightArrays. With 8 shader lights, LightsDirection[32] beside
    // SomeColor_array[4] passes because 4 × 8 = 32. LightsDirection[16] fails that check and gives
    // no light arrays.
    struct Case {
        const char* parameters;
        int capacity;
        int lightArrays;
    } cases[] = {
        {"BaseTexture\n", 20, 0},  // no colour array at all
        {"SomeColor_array[6]\n", 6, 0},
        {"SomeColor\nSomeColor_array[32]\n", 1, 0},
        {"ModelInverseTranspose_matrix\n", 1, 0},
        {"LightsDirection[8]\n", 1, 1},  // arrays of exactly the shader lights: one instance
        {"SomeColor_array[6]\nLightsDirection[8]\n", 1, 1},
        {"SomeColor_array[4]\nLightsDirection[32]\nLightsColor[32]\n", 4, 1},  // four instances of 8 lights
        {"SomeColor_array[4]\nLightsDirection[16]\n", 4, 0},
        {"LightsPosition[8]\nLightsColor[8]\n", 20, 0},  // no direction array: no light arrays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        auto fp = Fragment(c.parameters);
        EXPECT_EQ(fp->m_instanceCapacity, c.capacity);
        EXPECT_EQ(fp->m_lightArrays, c.lightArrays);
        // The first light data buffer exists exactly when light arrays are in use.
        EXPECT_EQ(fp->m_lightData[0] != nullptr, c.lightArrays == 1);
    }
}

// Trace lines that contain one of the parts.
std::vector<std::string> TraceWith(const std::vector<std::string>& parts)
{
    // Keeps the whole trace in order but drops the lines that match none of the parts.
    std::vector<std::string> picked;
    for (const std::string& line : effecttest::Trace())
        for (const std::string& part : parts)
            if (line.find(part) != std::string::npos) {
                picked.push_back(line);
                // Stops at the first matching part, so a line that matches several parts is kept
                // only once.
                break;
            }
    return picked;
}

TEST_F(EffectTest, Light0VecIsTriedBeforeLight0VecV)
{
    // The trace is cleared before compiling, so the name lookups made by this compile are what
    // TraceWith sees.
    NQGLHeadless_ClearTrace();
    auto plain = Vertex("light0Vec\n");
    // The spaces around the names keep " light0Vec " from matching light0VecV. The plain name is
    // found at handle 0, so the V name is never asked for.
    EXPECT_EQ(TraceWith({" light0Vec ", " light0VecV "}), (std::vector<std::string>{"GetParameterHandle prog1 light0Vec -> 0"}));
    NQGLHeadless_ClearTrace();
    auto view = Vertex("light0VecV\n");
    // Each compile gets the next program number, so this one is prog2. A lookup that returns -1 is
    // not found, and only then is the V name tried.
    EXPECT_EQ(TraceWith({" light0Vec ", " light0VecV "}), (std::vector<std::string>{"GetParameterHandle prog2 light0Vec -> -1",
                                                                 "GetParameterHandle prog2 light0VecV -> 0"}));
    EXPECT_TRUE(view->m_params[NQBaseVPEffect::kLight0VecV].present);
    // Either name gets the slot-0 light in view space: an empty slot's
    // (0, 1, 0) turned by view 0, here looking along +x.
    const GVector eye = {0, 0, 0}, along = {1, 0, 0}, up = {0, 1, 0};
    // View 0 gets an eye at the origin looking along +x, so the expected vector is rotated away
    // from (0, 1, 0) itself.
    gl->SetCamera(0, &eye, &along, &up);
    Matrix4 v0;
    gl->GetViewMatrix(0, &v0);
    GVector expected;
    // The expected vector is computed from the driver's own view 0 matrix, so the check does not
    // depend on how the camera is built.
    Matrix4RotateVector(v0, GVector{0, 1, 0}, &expected);
    const float e[3] = {expected.x, expected.y, expected.z};
    // Both effects send one three-float value and nothing else, even though their names differ.
    EXPECT_EQ(Applied(plain.get()), (std::vector<std::string>{"SetVector3 prog1 light0Vec " + Floats(e, 3) + " @0"}));
    EXPECT_EQ(Applied(view.get()), (std::vector<std::string>{"SetVector3 prog2 light0VecV " + Floats(e, 3) + " @0"}));
}

// ---------------------------------------------------------------------------
// Vertex values

// The world at (1, 2, 3), light slot 0 at (0, 0, 2) in orange, slot 1
// empty, the centre camera at (4, 6, 8), ambient and fog colours.
class VertexValuesTest : public EffectTest {
protected:
    VertexValuesTest() : light(NQLIGHT_DIRECTIONAL)
    {
        Matrix4 world;
        Matrix4Identity(&world);
        // The world matrix moves (0, 0, 0) to (1, 2, 3). That is why eyePosO below is 3 4 5: the
        // eye (4, 6, 8) less the translation.
        Matrix4Translate(&world, 1, 2, 3);
        gl->LoadMatrix(&world);
        light.m_position = {0, 0, 2};
        light.m_colour[0] = 1;
        light.m_colour[1] = 0.5f;
        light.m_colour[2] = 0.25f;
        // Slot 0 must be free at the start of each test; the destructor frees it again.
        EXPECT_EQ(gl->AddLight(&light), 0);
        const GVector eye = {4, 6, 8}, along = {0, 0, 1}, up = {0, 1, 0};
        // Camera 2 is set up here, and eyePosW reports exactly its eye position (4, 6, 8).
        gl->SetCamera(2, &eye, &along, &up);
        gl->SetAmbient(0.1f, 0.2f, 0.3f);
        const float fog[4] = {0.5f, 0.5f, 0.5f, 1};
        gl->SetFogColour(fog);
        const float diffuse[4] = {0.5f, 0.25f, 1, 0.75f};
        memcpy(material.m.diffuse, diffuse, sizeof diffuse);
        // The illumination of 0.5 scales the diffuse rgb into illumMaterial: 0.5, 0.25 and 1
        // become 0.25, 0.125 and 0.5.
        material.m.illumination = 0.5f;
        material.m.specular[0] = 0.1f;
        material.m.specular[1] = 0.2f;
        material.m.specular[2] = 0.3f;
        // The specular power goes out as the fourth value of specularMaterial (0.1 0.2 0.3 16).
        material.m.specularpower = 16;
    }
    // Removes the light the constructor put in slot 0.
    ~VertexValuesTest() override { gl->RemoveLight(0); }

    // A member of the fixture, so the light object outlives every Apply that reads it through slot
    // 0.
    NQLight light;
};

TEST_F(VertexValuesTest, ApplySendsEveryUsedParameterInTableOrder)
{
    // The names are written in the reverse of the order in which they are sent. The expected list
    // therefore shows that the order comes from the effect's own table, not from the program text.
    auto vp = Vertex("refractionSourceScale\nfogcolor\nfoginfo\ntime\neyePosW\neyePosO\nambientcolor\n"
                     "light1color\nlight1VecW\nlight0color\nlight0VecW\nlight0VecO\nView0ToLight_matrix\n"
                     "stereoInfo\nspecularMaterial\nillumMaterial\ndiffuseMaterial\nModel_matrix\n");
    std::vector<std::string> applied = Applied(vp.get());
    // Eighteen names give eighteen setter calls: one call per name, and no other calls.
    ASSERT_EQ(applied.size(), 18u);
    // The time value changes on every Apply, so it is set aside and replaced by a placeholder
    // before the list is compared.
    std::string time = applied[14];
    applied[14] = "time";
    EXPECT_EQ(applied, (std::vector<std::string>{
                           "SetMatrix prog1 Model_matrix 1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1 @0",
                           "SetVector4 prog1 diffuseMaterial 0.5 0.25 1 0.75 @0",
                           "SetVector3 prog1 illumMaterial 0.25 0.125 0.5 @0",
                           "SetVector4 prog1 specularMaterial 0.1 0.2 0.3 16 @0",
                           "SetVector2 prog1 stereoInfo 0 1 @0",
                           "SetMatrix prog1 View0ToLight_matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 @0",
                           "SetVector3 prog1 light0VecO 0 0 1 @0",
                           "SetVector3 prog1 light0VecW 0 0 2 @0",
                           "SetVector3 prog1 light0color 1 0.5 0.25 @0",
                           "SetVector3 prog1 light1VecW 0 1 0 @0",  // an empty slot
                           "SetVector3 prog1 light1color 0 0 0 @0",
                           "SetVector3 prog1 ambientcolor 0.1 0.2 0.3 @0",
                           "SetVector3 prog1 eyePosO 3 4 5 @0",
                           "SetVector3 prog1 eyePosW 4 6 8 @0",
                           "time",
                           "SetVector4 prog1 foginfo 1 100 1000 0.00111111 @0",
                           "SetVector4 prog1 fogcolor 0.5 0.5 0.5 1 @0",
                           "SetVector2 prog1 refractionSourceScale 1 1 @0",
                       }));
    // "time" rises by 0.001 with every send, and the send carries the raised
    // value, not the one before.
    auto sentTime = [](const std::string& line) {
        // Drops the fixed prefix. std::stof stops reading at the space before " @0", so only the
        // number is parsed.
        return std::stof(line.substr(std::string("SetFloat prog1 time ").size()));
    };
    float first = sentTime(time);
    // The value sent agrees with the counter as it stands after the send.
    EXPECT_NEAR(first, NQBaseVPEffect::ShaderTime(), 1e-5f);
    float before = NQBaseVPEffect::ShaderTime();
    // Slot 14 of the next Apply is the time line again, because the parameter order is fixed.
    std::string next = Applied(vp.get())[14];
    EXPECT_NEAR(sentTime(next), before + 0.001f, 1e-5f);
    EXPECT_NEAR(NQBaseVPEffect::ShaderTime(), before + 0.001f, 1e-6f);

    // Fully self-lit materials are not lit by their diffuse colour; a stereo
    // eye halves the screen.
    material.m.illumination = 1.0f;
    // Both changes are applied together; the three checks below each read a different parameter.
    gl->SetState(NQGL_STATE_STEREO_EYE, 1);
    applied = Applied(vp.get());
    // With illumination 1, diffuseMaterial becomes black with alpha 1. illumMaterial carries the
    // whole diffuse rgb, 0.5 0.25 1, instead of half of it.
    EXPECT_EQ(applied[1], "SetVector4 prog1 diffuseMaterial 0 0 0 1 @0");
    EXPECT_EQ(applied[2], "SetVector3 prog1 illumMaterial 0.5 0.25 1 @0");
    EXPECT_EQ(applied[4], "SetVector2 prog1 stereoInfo 0.5 0.5 @0");
}

TEST_F(VertexValuesTest, ProductsMultiplyProjectionViewAndWorldInThatOrder)
{
    auto vp = Vertex("ModelView_matrix_Right\nModelView_matrix\nModelViewProj_matrix_Right\n"
                     "ModelViewProj_matrix\nProj_matrix\nView_matrix\nModelInverseTranspose_matrix\n");
    // Cameras 0 and 1 differ only by one unit along x, so the plain values and the _Right values
    // must come from different views.
    const GVector eye = {0, 1, -5}, along = {0, 0, 1}, up = {0, 1, 0}, right = {1, 1, -5};
    gl->SetCamera(0, &eye, &along, &up);
    gl->SetCamera(1, &right, &along, &up);
    Matrix4 m, v[2], p[2], mv[2], mvp[2], inverse, it;
    gl->GetMatrix(&m);
    for (int i = 0; i < 2; ++i) {
        gl->GetViewMatrix(i, &v[i]);
        gl->GetProjectionMatrix(i, &p[i]);
        // The world matrix is applied first, then the view, then the projection in the next step;
        // this is the multiply order the effect is expected to use.
        Matrix4Multiply(v[i], m, &mv[i]);
        Matrix4Multiply(p[i], mv[i], &mvp[i]);
    }
    // The expected ModelInverseTranspose is the inverse of the world matrix, transposed.
    Matrix4Invert(&inverse, m);
    Matrix4Transpose(&it, inverse);
    // Here too the send order is the reverse of the text order.
    EXPECT_EQ(Applied(vp.get()), (std::vector<std::string>{
                                     "SetMatrix prog1 ModelInverseTranspose_matrix " + Floats(it) + " @0",
                                     "SetMatrix prog1 View_matrix " + Floats(v[0]) + " @0",
                                     "SetMatrix prog1 Proj_matrix " + Floats(p[0]) + " @0",
                                     "SetMatrix prog1 ModelViewProj_matrix " + Floats(mvp[0]) + " @0",
                                     "SetMatrix prog1 ModelViewProj_matrix_Right " + Floats(mvp[1]) + " @0",
                                     "SetMatrix prog1 ModelView_matrix " + Floats(mv[0]) + " @0",
                                     "SetMatrix prog1 ModelView_matrix_Right " + Floats(mv[1]) + " @0",
                                 }));
}

TEST_F(VertexValuesTest, LaterInstancesSendOnlyTheirArraySlots)
{
    // A capacity of 4 comes from the two matrix arrays of size 4. diffuseMaterial is a single
    // value and belongs to instance 0 only.
    auto vp = Vertex("Model_matrix_array[4]\nModelInverseTranspose_matrix_array[4]\ndiffuseMaterial\n");
    ASSERT_EQ(vp->m_instanceCapacity, 4);
    // Instance 3 sends only the array entries, each tagged @3, and leaves out diffuseMaterial.
    std::vector<std::string> later = Applied(vp.get(), 3);
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0], "SetMatrix prog1 Model_matrix_array[4] 1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1 @3");
    // rfind(..., 0) == 0 checks for a prefix, so only the sixteen floats are compared. The
    // translation shows up negated in the bottom row of the inverse transpose.
    EXPECT_EQ(later[1].rfind("SetMatrix prog1 ModelInverseTranspose_matrix_array[4] 1 0 0 0 0 1 0 0 0 0 1 0 -1 -2 -3 1", 0),
              0u)
        << later[1];
    // Instance 0 sends the arrays and also the single diffuseMaterial, which makes three lines.
    std::vector<std::string> first = Applied(vp.get(), 0);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_NE(first[0].find("@0"), std::string::npos);
    EXPECT_EQ(first[2], "SetVector4 prog1 diffuseMaterial 0.5 0.25 1 0.75 @0");
}

TEST_F(VertexValuesTest, TheFogVariantDecidesWhatIsSent)
{
    // The effect is compiled once with both tagged lines. The fog state at Apply time then picks
    // which one is sent.
    auto vp = Vertex("fogcolor fog\nambientcolor nofog\n");
    gl->SetFogEnable(0);
    EXPECT_EQ(Applied(vp.get()), (std::vector<std::string>{"SetVector3 prog1 ambientcolor 0.1 0.2 0.3 @0"}));
    gl->SetFogEnable(1);
    EXPECT_EQ(Applied(vp.get()), (std::vector<std::string>{"SetVector4 prog1 fogcolor 0.5 0.5 0.5 1 @0"}));
}

TEST_F(EffectTest, WithoutAProgramNothingIsLookedUpOrSent)
{
    // Default-constructed effects that have never been compiled, so they have no program.
    NQVPEffect vp;
    NQFPEffect fp;
    NQGLHeadless_ClearTrace();
    vp.AcquireParameters(gl);
    fp.AcquireParameters(gl);
    vp.Apply(gl, material.get(), 0);
    fp.Apply(gl, material.get(), 0);
    vp.ReleaseParameters(gl);
    fp.ReleaseParameters(gl);
    // The whole trace is checked, not only the setters, so even a name lookup would fail the test.
    EXPECT_TRUE(effecttest::Trace().empty());
    // The capacity stays at 1 when there is no program to read array sizes from.
    EXPECT_EQ(fp.m_instanceCapacity, 1);
}

// ---------------------------------------------------------------------------
// Fragment values

// Puts the shadow binding and console values back as they were.
class ShadowState {
public:
    // Copies the global binding and console by value when it is built, and writes both copies back
    // when it is destroyed.
    ShadowState() : binding_(*GetShadowBinding()), console_(*GetShadowConsole()) {}
    ~ShadowState()
    {
        *GetShadowBinding() = binding_;
        *GetShadowConsole() = console_;
    }

private:
    NQShadowBinding binding_;
    NQShadowConsole console_;
};

TEST_F(EffectTest, TexturesTakeTheNextStageAndShadowMapsTheirOwn)
{
    // Dot3Texture is tagged fog, and fog is switched off before Apply below, so it takes no stage.
    auto fp = Fragment("ShadowMap2\nShadowMap0\nGlossTexture\nIllumTexture\nBaseTexture\nDot3Texture fog\n");
    TestTexture base(gl, 2, 2), bump(gl, 2, 2), illum(gl, 2, 2), reflection(gl, 4, 4), shadow0(gl, 8, 8),
        shadow2(gl, 8, 8);
    material.m.texturemap = base.get();
    material.m.bumpmap = bump.get();     // not used without fog: takes no stage
    material.m.illummap = illum.get();
    material.m.envmap = reflection.get();  // not in the program
    ShadowState restore;
    // The binding holds a pointer to this local array. The ShadowState declared above writes back
    // the old binding before the array goes out of scope.
    NQTexture* targets[4] = {shadow0.get(), nullptr, shadow2.get(), nullptr};
    GetShadowBinding()->targets = targets;
    // A cascade count of 4 with entries 1 and 3 empty. Only ShadowMap0 and ShadowMap2 are in the
    // program.
    GetShadowBinding()->cascadeCount = 4;
    gl->SetFogEnable(0);
    // Ordinary textures take stages 0, 1 and 2 in turn. Shadow map i takes stage 8 + i, so
    // ShadowMap2 lands on 10.
    EXPECT_EQ(Applied(fp.get()), (std::vector<std::string>{
                                     "SetTexture prog1 BaseTexture tex2 0",
                                     "SetTexture prog1 IllumTexture tex4 1",
                                     "SetTexture prog1 GlossTexture null 2",  // an empty slot
                                     "SetTexture prog1 ShadowMap0 tex6 8",
                                     "SetTexture prog1 ShadowMap2 tex7 10",
                                 }));
    // Shadows off: the samplers get no texture; no cascades: not even that.
    GetShadowConsole()->rdoshadows = 0;
    // With shadows switched off, the shadow samplers are still set but get null, so there are
    // still five lines.
    std::vector<std::string> off = Applied(fp.get());
    ASSERT_EQ(off.size(), 5u);
    EXPECT_EQ(off[3], "SetTexture prog1 ShadowMap0 null 8");
    // With no cascades the two shadow lines are dropped entirely, leaving the three ordinary
    // textures.
    GetShadowBinding()->cascadeCount = 0;
    EXPECT_EQ(Applied(fp.get()).size(), 3u);
}

TEST_F(EffectTest, ShadowValuesFollowTheConsoleAndTheCascades)
{
    auto fp = Fragment("ShadowOffset[4]\nShadowScale[4]\nShadowCascadeSliceDistances\nPoissonKernelSizes\n"
                       "ShadowBias\nShadowParams\n");
    ShadowState restore;
    const GVector scales[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    const GVector offsets[4] = {{-1, -2, -3}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}};
    // The second split of 0 is what changes ShadowParams in the first check below.
    const float splits[4] = {10, 0, 30, 40};
    GetShadowBinding()->scales = scales;
    GetShadowBinding()->offsets = offsets;
    GetShadowBinding()->splitDistances = splits;
    sv->m_nearClip = 1;
    // Near 1 and far 101. With shadows off, every slice distance reads 100, which is far minus
    // near.
    sv->m_farClip = 101;
    float scaleData[16], offsetData[16];
    for (int i = 0; i < 4; ++i) {
        // Each cascade is packed as four floats: the scale with w set to 1 and the offset with w
        // set to 0. Four cascades make sixteen floats, the 64 bytes shown in the line.
        const float s4[4] = {scales[i].x, scales[i].y, scales[i].z, 1}, o4[4] = {offsets[i].x, offsets[i].y, offsets[i].z, 0};
        memcpy(scaleData + 4 * i, s4, sizeof s4);
        memcpy(offsetData + 4 * i, o4, sizeof o4);
    }
    char scaleLine[96], offsetLine[96];
    // The expected line compares the block through the driver's checksum, written as eight hex
    // digits, because the block's bytes are not printed.
    snprintf(scaleLine, sizeof scaleLine, "SetParameterData prog1 ShadowScale[4] 64 #%08x @0",
             headless::Checksum(scaleData, sizeof scaleData));
    snprintf(offsetLine, sizeof offsetLine, "SetParameterData prog1 ShadowOffset[4] 64 #%08x @0",
             headless::Checksum(offsetData, sizeof offsetData));
    EXPECT_EQ(Applied(fp.get()), (std::vector<std::string>{
                                     scaleLine,
                                     offsetLine,
                                     "SetVector4 prog1 ShadowParams 0.35 0.35 0.35 1 @0",  // second split 0
                                     "SetVector4 prog1 ShadowBias 0.005 0.003 0.003 0.01 @0",
                                     "SetVector4 prog1 PoissonKernelSizes 1300 2000 2500 3000 @0",
                                     "SetVector4 prog1 ShadowCascadeSliceDistances 1000 0 3000 4000 @0",
                                 }));
    GetShadowConsole()->rdoshadows = 0;
    const float moreSplits[4] = {10, 20, 30, 40};
    GetShadowBinding()->splitDistances = moreSplits;
    std::vector<std::string> off = Applied(fp.get());
    // Turning shadows off changes values but not the set of names sent, so there are still six
    // lines.
    ASSERT_EQ(off.size(), 6u);
    EXPECT_EQ(off[2], "SetVector4 prog1 ShadowParams 0.35 1 0.35 0.5 @0");
    EXPECT_EQ(off[5], "SetVector4 prog1 ShadowCascadeSliceDistances 100 100 100 100 @0");
}

TEST_F(EffectTest, LightArraysCarryTheDrawnObjectsLights)
{
    auto fp = Fragment("LightsPosition[8]\nLightsDirection[8]\nLightsColor[8]\nLightsFalloffParams[8]\n");
    ASSERT_EQ(fp->m_lightArrays, 1);
    // Light type 7 matches none of the named kinds; it still fills a slot in the arrays below.
    NQLight cone(NQLIGHT_CONE), point(NQLIGHT_POINT), sun(NQLIGHT_DIRECTIONAL), odd(7);
    cone.m_position = {1, 2, 3};
    cone.m_coneangle = 0.5f;
    cone.m_falloff[1] = 0.25f;
    cone.m_orientation = {0, 0.70710678f, 0, 0.70710678f};  // a quarter turn about y
    point.m_position = {4, 5, 6};
    point.m_colour[1] = 0.5f;
    sun.m_position = {0, 1, 0};
    NQLightList lights = {{&cone, -100}, {&point, 1}, {&sun, 2}, {&odd, 3}};
    // The supervisor sees this local list only during the Apply below, and the pointer is cleared
    // straight after.
    sv->m_currentLights = &lights;
    std::vector<std::string> sent = Applied(fp.get(), 2);
    sv->m_currentLights = nullptr;
    ASSERT_EQ(sent.size(), 4u);
    for (const std::string& line : sent) {
        EXPECT_EQ(line.rfind("SetParameterData prog1 Lights", 0), 0u) << line;
        // 128 bytes is eight lights of four floats of four bytes each.
        EXPECT_NE(line.find(" 128 #"), std::string::npos) << line;  // eight lights of four floats
        EXPECT_NE(line.find("@2"), std::string::npos) << line;
    }
    const float* position = fp->m_lightData[0];
    const float* direction = fp->m_lightData[1];
    const float* colour = fp->m_lightData[2];
    const float* falloff = fp->m_lightData[3];
    // The cone and the point light get w = 1. The directional sun gets w = 0 in the third slot.
    EXPECT_EQ(Floats(position, 8), "1 2 3 1 4 5 6 1");
    EXPECT_EQ(position[11], 0.0f);
    EXPECT_NEAR(direction[0], -1.0f, 1e-6f);  // the third row of the turn
    EXPECT_NEAR(direction[2], 0.0f, 1e-6f);
    // The sun's direction is its position (0, 1, 0) negated, which prints as -0 -1 -0.
    EXPECT_EQ(Floats(direction + 8, 3), "-0 -1 -0");
    // The cone gets the cosine of its angle, 1, its falloff value 0.25, and 0. The point light
    // gets -1, 1, 0, 0.
    EXPECT_EQ(Floats(falloff, 8), Floats(std::vector<float>{std::cos(0.5f), 1, 0.25f, 0, -1, 1, 0, 0}.data(), 8));
    // The colours here start at 1. Only the green value of 0.5 on the point light is changed, and
    // the fourth light still has alpha 1.
    EXPECT_EQ(Floats(colour, 16), "1 1 1 1 1 0.5 1 1 1 1 1 1 1 1 1 1");
    for (int j = 4; j < 8; ++j)
        EXPECT_EQ(colour[4 * j + 3], 0.0f) << j;  // the slots beyond the object's lights
}

TEST_F(EffectTest, MaterialColoursLightSlotsAndScreenValues)
{
    auto fp = Fragment("ModelInverseTranspose_matrix\nEyePositionW\nFogColor\nSpecularColor\nAmbientColor\n"
                       "SomeColor\nLight1Color\nLight0VecO\nSpecularColorXLight0Color\nLight0Color\nenvtexsize\n"
                       "SSAOParams\nInvScreenSize\n");
    NQLight light(NQLIGHT_DIRECTIONAL);
    light.m_position = {0, 3, 0};
    light.m_colour[0] = 0.5f;
    // With the identity world matrix, Light0VecO is the slot position (0, 3, 0) scaled to (0, 1,
    // 0).
    ASSERT_EQ(gl->AddLight(&light), 0);
    TestTexture reflection(gl, 64, 32);
    material.m.envmap = reflection.get();
    const float factor[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    memcpy(material.m.factor, factor, sizeof factor);
    material.m.specular[0] = 1;
    material.m.specular[1] = 0.5f;
    material.m.specular[2] = 0.25f;
    material.m.specularpower = 64;
    // The next test uses flags 0, so only this value switches the fog colour to all zeros.
    material.m.flags = 2;  // no fog colour
    gl->SetAmbient(0.1f, 0.2f, 0.3f);
    const GVector eye = {4, 6, 8}, along = {0, 0, 1}, up = {0, 1, 0};
    gl->SetCamera(2, &eye, &along, &up);
    float width, height;
    gl->GetRenderTargetSize(&width, &height);
    const float inverseSize[2] = {1 / width, 1 / height};
    // SpecularColorXLight0Color multiplies the specular rgb (1, 0.5, 0.25) by the light colour
    // (0.5, 1, 1) to give 0.5 0.5 0.25. envtexsize is the 64 × 32 reflection texture.
    EXPECT_EQ(Applied(fp.get()), (std::vector<std::string>{
                                     "SetVector2 prog1 InvScreenSize " + Floats(inverseSize, 2) + " @0",
                                     "SetVector4 prog1 SSAOParams 1 0 1 1 @0",
                                     "SetVector2 prog1 envtexsize 64 32 @0",
                                     "SetVector3 prog1 Light0Color 0.5 1 1 @0",
                                     "SetVector4 prog1 SpecularColorXLight0Color 0.5 0.5 0.25 0.5 @0",
                                     "SetVector3 prog1 Light0VecO 0 1 0 @0",
                                     "SetVector3 prog1 Light1Color 0 0 0 @0",
                                     "SetVector3 prog1 SomeColor 0.2 0.4 0.6 @0",
                                     "SetVector3 prog1 AmbientColor 0.1 0.2 0.3 @0",
                                     "SetVector4 prog1 SpecularColor 1 0.5 0.25 0.5 @0",
                                     "SetVector4 prog1 FogColor 0 0 0 0 @0",
                                     "SetVector3 prog1 EyePositionW 4 6 8 @0",
                                     "SetMatrix prog1 ModelInverseTranspose_matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 @0",
                                 }));
    EXPECT_EQ(material.m.specular[3], 0.5f);  // the material keeps the power in its specular colour
    material.m.flags = 0;
    const float fog[4] = {0.5f, 0.5f, 0.5f, 1};
    gl->SetFogColour(fog);
    // Entry 10 is FogColor, because the send order does not change between Applies.
    EXPECT_EQ(Applied(fp.get())[10], "SetVector4 prog1 FogColor 0.5 0.5 0.5 1 @0");
    // The driver's state 8 switches the fragment parameters off.
    gl->SetState(NQGL_STATE_PROGRAM_EFFECTS, 1);
    // With the state set, nothing is sent at all. The state is switched back at once so later
    // Applies behave normally.
    EXPECT_TRUE(Applied(fp.get()).empty());
    gl->SetState(NQGL_STATE_PROGRAM_EFFECTS, 0);
    // Frees slot 0, which this test filled itself.
    gl->RemoveLight(0);
}

TEST_F(EffectTest, ALinkedPairAppliesItsVertexPartThenItsFragmentPart)
{
    // One text holds both sections. Each part below compiles the section for its own kind.
    const std::string text = ProgramText("Model_matrix_array[16]\ndiffuseMaterial\n", "SomeColor_array[16]\nLightsDirection[8]\n");
    NQVPEffect vertex;
    NQFPEffect fragment;
    vertex.m_kind = NQEFFECT_VERTEX;
    fragment.m_kind = NQEFFECT_FRAGMENT;
    sv->CompileEffect(&vertex, text.c_str(), int(text.size()));
    sv->CompileEffect(&fragment, text.c_str(), int(text.size()));
    NQFullEffect pair(&vertex, &fragment);
    // Compiling with no text links the two parts that are already compiled into one program,
    // prog3.
    sv->CompileEffect(&pair, nullptr, 0);
    ASSERT_NE(pair.m_program, nullptr);
    EXPECT_EQ(pair.m_instanceCapacity, 16);  // the vertex part's
    EXPECT_EQ(pair.m_lightArrays, 1);        // the fragment part's
    material.m.factor[0] = 1;
    // Instance 1 sends only the array entries: the vertex matrix slot, then the colour slot, then
    // the light data.
    std::vector<std::string> applied = Applied(&pair, 1);
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_EQ(applied[0].rfind("SetMatrix prog3 Model_matrix_array[16]", 0), 0u);
    // The colour slot carries the material factor, whose first value is set to 1 above.
    EXPECT_EQ(applied[1], "SetVector4 prog3 SomeColor_array[16] 1 0 0 0 @1");
    EXPECT_EQ(applied[2].rfind("SetParameterData prog3 LightsDirection[8] 128", 0), 0u);
    pair.ReleaseParameters(gl);
    // Releasing the pair also clears the programs of both of its parts.
    EXPECT_EQ(pair.m_vertexPart.m_program, nullptr);
    EXPECT_EQ(pair.m_fragmentPart.m_program, nullptr);
    // The pair's own program is cleared by hand, so the Apply below has nothing to send to.
    pair.m_program = nullptr;
    NQGLHeadless_ClearTrace();
    pair.Apply(gl, material.get(), 0);
    EXPECT_TRUE(SetterTrace().empty());
}

TEST_F(EffectTest, TheRandomTextureIsHeldWhileTheProgramUsesIt)
{
    std::string path = sv.box.root + "/random.png";
    const uint32_t pixels[4] = {0xff102030, 0xff405060, 0xff708090, 0xffa0b0c0};
    // The image is written into the sandbox only so that its bytes can be read back below.
    ASSERT_EQ(WritePNG(path.c_str(), 2, 2, 8, 32, pixels, 0, 1), 1);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    effecttest::ProgramFiles files;
    // Registers the PNG bytes under the path the fragment compile asks for when randomTexture is
    // present. The files object lives until the end of the test.
    files.Add("images/ssao_random.png", bytes);

    auto fp = Fragment("BaseTexture\nrandomTexture\n");
    NQTexture* random = fp->m_randomTexture;
    ASSERT_NE(random, nullptr);
    EXPECT_STREQ(random->name, "images/ssao_random.png");
    EXPECT_EQ(random->flags, 0x90u);
    // Records the reference count while the effect holds the texture, for the release and acquire
    // checks below.
    int held = random->refcount;
    std::vector<std::string> applied = Applied(fp.get());
    ASSERT_EQ(applied.size(), 2u);
    // The material has no texture map, so BaseTexture sends null on stage 0. The random texture
    // takes stage 1.
    EXPECT_EQ(applied[0], "SetTexture prog1 BaseTexture null 0");
    EXPECT_EQ(applied[1].rfind("SetTexture prog1 randomTexture tex", 0), 0u) << applied[1];
    EXPECT_EQ(applied[1].substr(applied[1].size() - 2), " 1");

    fp->ReleaseParameters(gl);
    EXPECT_EQ(fp->m_randomTexture, nullptr);
    // Releasing drops exactly one reference and clears the effect's pointer.
    EXPECT_EQ(random->refcount, held - 1);
    fp->AcquireParameters(gl);
    // Acquiring again finds the same record and takes back exactly one reference.
    EXPECT_EQ(fp->m_randomTexture, random);
    EXPECT_EQ(random->refcount, held);
    // Shutdown frees the texture records before the effects: the effect then
    // forgets its reference instead of releasing a freed record.
    sv->FreeAllTextures();
    fp.reset();
}

} // namespace
