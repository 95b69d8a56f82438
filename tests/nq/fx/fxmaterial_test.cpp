// Effect materials on the headless render driver: the colour curve, texture
// animation, the texture matrix, the state word, programs with constants and
// instance limits, bound values, techniques with fall-backs, the glow pass
// and the pass protocol, and the hooks through which the renderer reaches
// them.
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nq/display/gimage.h"
#include "nq/fx/fxinfo.h"
#include "nq/fx/fxmaterial.h"
#include "nq/fx/fxhooks.h"
#include "nq/supervisor/effecttest.h"
#include "nq/supervisor/shaders.h"
#include "nq/supervisor/superrender.h"
#include "nq/supervisor/supervisorhooks.h"
#include "testlog.h"

namespace {

using effecttest::HeadlessSupervisor;
using effecttest::ProgramFiles;
using effecttest::ProgramText;
using effecttest::Trace;
using effecttest::TraceStarting;

// An uncompressed 24-bit TGA of 2 x 2 pixels.
std::string TinyTGA()
{
    // The 18-byte TGA header is all zero except image type 2 (uncompressed true colour), width 2
    // and height 2 as low bytes, and 24 bits per pixel.
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = 2;
    t[14] = 2;
    t[16] = 24;
    // The pixel data is 2 × 2 pixels × 3 bytes = 12 bytes, all the same grey.
    t += std::string(12, '\x7f');
    return t;
}

// Fixture that loads definitions into its own FXInfo, serves images and program texts from memory,
// and keeps every built material alive until TearDown.
class FXMaterialTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The parse error state is reset on both sides of each test, so an error in one test does
        // not show in the next.
        FXInfo::ResetParseError();
        SetFXInfo(&db);
        // Fixing the colour mode keeps GetColorAtAge results from depending on what an earlier
        // test set.
        SetLinearColourMode(false);
        for (const char* image : {"a.tga", "b.tga", "c.tga", "d.tga", "base.tga"})
            files.Add(std::string("images/") + image, TinyTGA());
        NQSupervisor* s = hs.sv.get();
        // All three program names get the same pair of factories, one for vertex and one for
        // fragment; they differ only in the parameter texts added below.
        for (const char* name : {"shaders/fx.cg", "shaders/fx.cg.0lights", "shaders/plain.cg"}) {
            s->RegisterProgramFactory(name, kProgramFactories[0].factory, NQEFFECT_VERTEX);
            s->RegisterProgramFactory(name, kProgramFactories[4].factory, NQEFFECT_FRAGMENT);
        }
        // The vertex text of fx.cg declares a 16-entry matrix array and "wobble", and the
        // zero-light text has neither; the instance limit of 16 and the empty zero-light bindings
        // checked later match these texts.
        files.Add("shaders/fx.cg.hl", ProgramText("Model_matrix_array[16]\nwobble\n",
                                                  "BaseTexture\ntint\n"));
        files.Add("shaders/fx.cg.0lights.hl", ProgramText("ModelViewProj_matrix\n", "BaseTexture\ntint\n"));
        files.Add("shaders/plain.cg.hl", ProgramText("ModelViewProj_matrix\n", "BaseTexture\n"));
        // Programs must be loaded before any material is built, because a material that names a
        // missing program stops reading its definition.
        ASSERT_EQ(s->LoadShaders(), 1);
        NQGLHeadless_ClearTrace();
    }
    void TearDown() override
    {
        materials.clear();
        SetFXInfo(nullptr);
        FXInfo::ResetParseError();
    }
    FXMaterial* Build(const std::string& definitions, const char* name)
    {
        // An empty string loads nothing new but still returns 1, so Build("", name) builds a
        // material defined by an earlier call.
        EXPECT_EQ(db.LoadFromMemory(definitions.data(), definitions.size()), 1);
        EXPECT_EQ(db.loaded, 1) << log.Joined();
        // Each call makes a fresh FXMaterial owned by the vector, so the returned pointers stay
        // valid until TearDown clears it.
        materials.push_back(std::make_unique<FXMaterial>(db.FindObject(name)));
        return materials.back().get();
    }
    // The passes a caller draws: BeginPass until false, EndPass after each.
    int DrawPasses(FXMaterial* m, int kind = 0)
    {
        int n = 0;
        // Pass numbers start at 0 and go up by one, and EndPass is called only for passes whose
        // BeginPass succeeded.
        while (m->BeginPass(hs.gl, n, kind, false)) {
            m->EndPass(hs.gl, kind);
            ++n;
        }
        return n;
    }

    RecordingLog log;
    // Declared after the log it points at, so it is destroyed first and never refers to a
    // destroyed log.
    ScopedGameLog scopedLog{&log};
    HeadlessSupervisor hs;
    ProgramFiles files;
    FXInfo db;
    // Declared last, so its materials are destroyed before the database and supervisor, even
    // without the clear in TearDown.
    std::vector<std::unique_ptr<FXMaterial>> materials;
};

std::vector<float> Colour(FXMaterial* m, float age)
{
    float c[4];
    // GetColorAtAge also stores the age on the material, which the case loop checks.
    m->GetColorAtAge(c, age);
    return {c[0], c[1], c[2], c[3]};
}

TEST_F(FXMaterialTest, ColourCurve)
{
    FXMaterial* m = Build("FXMat \"C\" { RGBInitial = \"1 0 0\"; RGBPeak = \"0 1 0\"; RGBFinal = \"0 0 1\";"
                          " AlphaFinal = \"0\"; }\n"
                          "FXMat \"F\" { RGBPeak = \"0 0 0\"; RGBFinal = \"1 1 1\"; PeakTime = \"1\";"
                          " FinalTime = \"5\"; FadeType = \"1\"; }\n"
                          "FXMat \"R\" { RGBFinal = \"0 0 0\"; FadeType = \"2\"; }\n",
                          "C");
    // For "F", with peak 0 at time 1 and final 1 at time 5, age 2 is (2-1)/4 = 0.25 of the way;
    // FadeType 1 squares it to 0.0625. For "R", FadeType 2 takes the root: age 0.25 gives 0.5, so
    // white fades to 0.5.
    struct Case {
        const char* material;
        float age;
        std::vector<float> colour;
    } cases[] = {
        {"C", 0.0f, {1, 0, 0, 1}},         // initial
        {"C", 0.5f, {0, 0.5f, 0.5f, 0.5f}},  // peak time 0, final time 1: halfway peak to final
        {"C", 1.0f, {0, 0, 1, 0}},
        {"C", 7.0f, {0, 0, 1, 0}},
        {"F", 2.0f, {0.0625f, 0.0625f, 0.0625f, 1}},  // a quarter of the way, squared
        {"F", 1.0f, {0, 0, 0, 1}},                     // exactly the peak
        {"F", 0.5f, {0.75f, 0.75f, 0.75f, 1}},         // halfway initial to peak, squared: 0.25 of the way down
        {"R", 0.25f, {0.5f, 0.5f, 0.5f, 1}},           // square root of a quarter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.material) + " " + std::to_string(c.age));
        // Only "C" was built by the loading call; the others are built from the definitions
        // already loaded.
        FXMaterial* mat = std::string(c.material) == "C" ? m : Build("", c.material);
        std::vector<float> got = Colour(mat, c.age);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[size_t(i)], c.colour[size_t(i)], 1e-6f) << i;
        EXPECT_EQ(mat->age, c.age);
    }
}

TEST_F(FXMaterialTest, LaterKeysDefaultToTheKeyBefore)
{
    // Peak follows Initial and Final follows Peak, colour and alpha apart.
    struct Case {
        const char* params;
        std::vector<float> peak, final;
    } cases[] = {
        {"RGBInitial = \"1 0 0\"; AlphaInitial = \"0.5\";", {1, 0, 0, 0.5f}, {1, 0, 0, 0.5f}},
        {"RGBInitial = \"1 0 0\"; RGBPeak = \"0 1 0\"; AlphaPeak = \"0.25\";", {0, 1, 0, 0.25f},
         {0, 1, 0, 0.25f}},
        {"RGBPeak = \"0 0 1\"; AlphaFinal = \"0\";", {0, 0, 1, 1}, {0, 0, 1, 0}},
        {"AlphaPeak = \"0.75\"; RGBFinal = \"0 1 1\";", {1, 1, 1, 0.75f}, {0, 1, 1, 0.75f}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        std::string name = "K" + std::to_string(n++);
        FXMaterial* m = Build("FXMat \"" + name + "\" { " + c.params + " }", name.c_str());
        // In the last case, peak colour falls back to the default initial white while its alpha is
        // 0.75, and final alpha in turn falls back to 0.75.
        EXPECT_EQ(std::vector<float>(m->colorPeak, m->colorPeak + 4), c.peak);
        EXPECT_EQ(std::vector<float>(m->colorFinal, m->colorFinal + 4), c.final);
        EXPECT_EQ(Colour(m, 1.0f), c.final);  // the final time (default 1)
    }
}

TEST_F(FXMaterialTest, NumbersAreDecimalAndFinite)
{
    // Worked values: "010" reads as 10; "0x10" stops at the x and leaves 0; nan, inf, -inf, 1e39
    // and -1e40 all become 0, so RGBInitial is 0 1 0 with alpha 1, and Factor's missing fourth
    // value is 1.
    FXMaterial* m = Build("FXMat \"N\" { TextureFlags = \"010\"; GlossTexture = \"images/a.tga\";"
                          " DetailColorTexture = \"images/b.tga\"; Glow = \"inf\"; PeakTime = \"nan\";"
                          " FinalTime = \"0x10\"; RGBInitial = \"nan 1 inf\"; Factor = \"1 -inf 0.5\";"
                          " rotate = \"nan\"; scroll = \"1e39 2 0\"; Illum = \"-1e40\"; }\n"
                          "FXMat \"H\" { TextureFlags = \"0x21\"; GlossTexture = \"images/c.tga\"; }\n",
                          "N");
    NQMaterial* record = m->GetMaterial();
    ASSERT_NE(record->texture7, nullptr);
    EXPECT_EQ(record->texture7->flags, 10u);           // decimal, not octal
    EXPECT_EQ(record->texture6->flags, 10u | 0x100u);  // with the mip flag
    EXPECT_EQ(m->glow, 0.0f);
    EXPECT_EQ(m->peakTime, 0.0f);
    EXPECT_EQ(m->finalTime, 0.0f);
    EXPECT_EQ(std::vector<float>(m->colorInitial, m->colorInitial + 4), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(std::vector<float>(record->factor, record->factor + 4), (std::vector<float>{1, 0, 0.5f, 1}));
    EXPECT_EQ(m->rotate, 0.0f);
    EXPECT_EQ(std::vector<float>(m->scroll, m->scroll + 3), (std::vector<float>{0, 2, 0}));
    EXPECT_EQ(record->illumination, 0.0f);
    // In "H", "0x21" likewise parses as 0, so its gloss texture gets flags 0.
    FXMaterial* h = Build("", "H");
    ASSERT_NE(h->GetMaterial()->texture7, nullptr);
    EXPECT_EQ(h->GetMaterial()->texture7->flags, 0u);  // "0x21" is the decimal 0 and a word
}

TEST_F(FXMaterialTest, EnvelopeForm)
{
    // Two channels held at 0.5 (alpha) and 0.25 (red); an envelope without keys.
    files.Add("fx/fade.env", "DREN\n2\n2\n0\n1\n0\n0.5 0.25\n0 0 0 0 0\n0.5 0.25\n1 0 0 0 0\n");
    files.Add("fx/empty.env", "DREN\n1\n0\n0\n1\n0\n");
    FXMaterial* e = Build("FXMat \"E\" { Envelope = \"fx/fade.env\"; RGBInitial = \"0 1 0\"; }\n"
                          "FXMat \"Z\" { Envelope = \"fx/empty.env\"; RGBInitial = \"0 1 0\"; }\n"
                          "FXMat \"N\" { Envelope = \"fx/none.env\"; RGBInitial = \"0 1 0\"; AlphaInitial = \"0.5\"; }\n",
                          "E");
    ASSERT_NE(e->envelope, nullptr);
    // At age 0.3, red and alpha come from the envelope, 0.25 and 0.5, while green and blue keep
    // RGBInitial's 1 and 0.
    EXPECT_EQ(Colour(e, 0.3f), (std::vector<float>{0.25f, 1, 0, 0.5f}));
    // A material with an envelope draws one instance at a time.
    EXPECT_EQ(e->GetInstanceLimit(0), 1);
    FXMaterial* z = Build("", "Z");
    EXPECT_EQ(z->envelope, nullptr);
    EXPECT_EQ(Colour(z, 0.3f), (std::vector<float>{1, 1, 1, 1}));
    // A missing envelope file leaves the plain colour curve in use, RGBInitial with AlphaInitial.
    FXMaterial* n = Build("", "N");
    EXPECT_EQ(Colour(n, 0.3f), (std::vector<float>{0, 1, 0, 0.5f}));
}

// An envelope named outside the data directory is refused with a log line
// and not opened, as the particle groups' envelopes are: the colour curve
// stays.
TEST_F(FXMaterialTest, EnvelopeNamesOutsideTheDataDirectoryAreRefused)
{
    const std::string fade = "DREN\n2\n2\n0\n1\n0\n0.5 0.25\n0 0 0 0 0\n0.5 0.25\n1 0 0 0 0\n";
    const char* names[] = {"../fx/fade.env", "/fx/fade.env", "fx/../../fade.env"};
    std::string definitions;
    for (size_t i = 0; i < std::size(names); ++i) {
        files.Add(names[i], fade);
        definitions += "FXMat \"O" + std::to_string(i) + "\" { Envelope = \"" + names[i] +
                       "\"; RGBInitial = \"0 1 0\"; }\n";
    }
    // The first Build loads all three definitions and builds O0, whose material is the last in the
    // vector; the loop builds the rest from the loaded definitions.
    Build(definitions, "O0");
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        FXMaterial* m = i == 0 ? materials.back().get() : Build("", ("O" + std::to_string(i)).c_str());
        EXPECT_EQ(m->envelope, nullptr);
        EXPECT_EQ(Colour(m, 0.3f), (std::vector<float>{0, 1, 0, 1}));
        EXPECT_TRUE(log.Contains(std::string("Envelope '") + names[i] + "' refused")) << log.Joined();
    }
}

TEST_F(FXMaterialTest, SetAgeWritesTheRecordOnceAndAnimatesFrames)
{
    FXMaterial* m = Build("InfoList \"frames\" { - \"images/a.tga\"; - \"images/b.tga\"; - \"images/c.tga\";"
                          " - \"images/d.tga x\"; }\n"
                          "FXMat \"A\" { TextureAnim = \"frames\"; TextureAnimRate = \"10\";"
                          " Texture = \"images/base.tga\"; RGBFinal = \"0 0 0\"; }\n",
                          "A");
    ASSERT_EQ(m->frameCount, 4);
    NQMaterial* record = m->GetMaterial();
    // At 10 frames per second, age 0.35 is frame 3 and age 0.45 is frame 4, which wraps to frame 0
    // of 4.
    m->SetAge(0.35f);
    EXPECT_EQ(record->texturemap, m->frames[3]);
    m->SetAge(0.45f);
    EXPECT_EQ(record->texturemap, m->frames[0]);
    // Diffuse red fades from 1 toward the final 0 over the default final time 1, so at 0.45 it is
    // 1 - 0.45 = 0.55.
    EXPECT_NEAR(record->diffuse[0], 0.55f, 1e-6f);
    record->diffuse[0] = 9.0f;
    // Writing 9 by hand and calling SetAge with an unchanged age shows that the record is written
    // only when the age changes.
    m->SetAge(0.45f);  // the same age: no work
    EXPECT_EQ(record->diffuse[0], 9.0f);
    EXPECT_EQ(m->GetInstanceLimit(0), 1);  // animated: one instance per draw
}

TEST_F(FXMaterialTest, RefusedAnimationRateAndMissingFrames)
{
    FXMaterial* m = Build("InfoList \"frames\" { - \"images/a.tga\"; - \"images/none.tga\"; }\n"
                          "FXMat \"A\" { TextureAnim = \"frames\"; TextureAnimRate = \"-5\"; }\n",
                          "A");
    // The frame that does not exist is dropped, leaving one, and the refused negative rate falls
    // back to 1.
    EXPECT_EQ(m->frameCount, 1);
    EXPECT_EQ(m->frameRate, 1.0f);
    EXPECT_TRUE(log.Contains("TextureAnimRate -5 refused"));
    m->SetAge(123.0f);
    // With a single frame, any age shows frame 0.
    EXPECT_EQ(m->GetMaterial()->texturemap, m->frames[0]);
}

TEST_F(FXMaterialTest, TextureMatrixFollowsTheAge)
{
    FXMaterial* m = Build("FXMat \"S\" { scroll = \"0.5 0 0\"; rotate = \"1\"; scale = \"2 2 1\"; }", "S");
    m->SetAge(3.0f);
    NQGLHeadless_ClearTrace();
    ASSERT_TRUE(m->BeginPass(hs.gl, 0, 0, false));
    EXPECT_EQ(TraceStarting("Translate"), std::vector<std::string>{"Translate 0.5 0 0"});
    // Rotation is the rate times the age, 1 × 3 = 3, about the z axis.
    EXPECT_EQ(TraceStarting("Rotate"), std::vector<std::string>{"Rotate 3 0 0 1"});
    EXPECT_EQ(TraceStarting("Scale"), std::vector<std::string>{"Scale 2 2 1"});
    m->EndPass(hs.gl, 0);
    std::vector<std::string> modes = TraceStarting("SetMatrixMode");
    EXPECT_EQ(modes, (std::vector<std::string>{"SetMatrixMode 0", "SetMatrixMode 0", "SetMatrixMode -1"}));
    EXPECT_EQ(TraceStarting("LoadIdentity").size(), 1u);
    // This material has one pass only, so pass 1 is refused.
    EXPECT_FALSE(m->BeginPass(hs.gl, 1, 0, false));
}

TEST_F(FXMaterialTest, StateWord)
{
    struct Case {
        const char* params;
        uint32_t flags;
    } cases[] = {
        {"Blend = \"one\";", 0x3},
        {"Blend = \"srcalpha\";", 0x21},
        {"Blend = \"premultiplied\";", 0x2001},
        {"Blend = \"oneone\";", 0x401},
        {"Blend = \"destcolor\";", 0x41},
        {"Blend = \"other\";", 0},
        {"ZWriteEnable = \"false\"; ZEnable = \"false\";", 0xc},
        {"UseTFACTOR = \"true\";", 0x200},
        {"UseTFACTOR = \"-1\";", 0x1000},
        {"Ambient = \"0.5 0.5 0.5\";", 0x100},
        {"AlphaTest = \"3\";", 0x10},
        {"EnvTexture = \"BGBUFFER\";", 0x8000},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        std::string name = "M" + std::to_string(n++);
        FXMaterial* m = Build("FXMat \"" + name + "\" { " + c.params + " }", name.c_str());
        EXPECT_EQ(m->GetMaterial()->flags, c.flags);
    }
    // Index 10 is the AlphaTest case; its 3 is clamped to an alpha reference of 1.
    EXPECT_EQ(materials[10]->GetMaterial()->alphareference, 1.0f);  // clamped
}

TEST_F(FXMaterialTest, ProgramsConstantsAndInstanceLimits)
{
    // PP_nothing names no parameter of the fragment program, so it adds no constant; the leading
    // underscore in "_wobble" makes a binding instead of a constant.
    FXMaterial* m = Build("FXMat \"P\" { PixelProgram = \"shaders/fx.cg\"; VertexProgram = \"shaders/fx.cg\";"
                          " PP_tint = \"0.5 0.25\"; VP_wobble = \"_wobble\"; PP_nothing = \"1\"; }\n"
                          "FXMat \"Q\" : \"P\" { FadeType = \"1\"; }\n"
                          "FXMat \"Fade\" { PixelProgram = \"shaders/fx.cg\"; VertexProgram = \"shaders/fx.cg\";"
                          " FadeType = \"1\"; RGBFinal = \"0 0 0\"; }\n",
                          "P");
    NQMaterial* record = m->GetMaterial();
    ASSERT_NE(record->linkedprogram, nullptr);
    EXPECT_EQ(m->GetInstanceLimit(0), 16);  // a static material keeps the program's limit
    EXPECT_NE(m->linkedProgram0, nullptr);
    ASSERT_EQ(m->constants.size(), 1u);
    // The two given values are padded with 1 to four channels.
    EXPECT_EQ(std::vector<float>(m->constants[0].value, m->constants[0].value + 4),
              (std::vector<float>{0.5f, 0.25f, 1, 1}));
    ASSERT_EQ(m->bindings.size(), 1u);
    EXPECT_EQ(m->bindings[0].name, "wobble");
    EXPECT_EQ(m->constantsZeroLight.size(), 1u);
    EXPECT_TRUE(m->bindingsZeroLight.empty());  // the zero-light vertex program has no "wobble"
    // FadeType 1 together with a final colour makes the material change over time, which drops its
    // instance limit to 1.
    EXPECT_EQ(Build("", "Fade")->GetInstanceLimit(0), 1);

    NQGLHeadless_ClearTrace();
    ASSERT_TRUE(m->BeginPass(hs.gl, 0, 0, false));
    std::vector<std::string> trace = Trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "SetProgram prog3"), trace.end()) << testing::PrintToString(trace);
    // When programs are bound, the material record is set to null.
    EXPECT_EQ(TraceStarting("SetMaterial "), std::vector<std::string>{"SetMaterial null"});
    m->EndPass(hs.gl, 0);

    NQGLHeadless_ClearTrace();
    // With keep-states true, BeginPass binds neither program nor material record.
    ASSERT_TRUE(m->BeginPass(hs.gl, 0, 0, true));  // keep states: no binding
    EXPECT_TRUE(TraceStarting("SetProgram").empty());
    EXPECT_TRUE(TraceStarting("SetMaterial").empty());
}

TEST_F(FXMaterialTest, MissingProgramFailsTheMaterialWithoutPrograms)
{
    FXMaterial* m = Build("FXMat \"P\" { PixelProgram = \"shaders/none.cg\"; Texture = \"images/a.tga\"; }", "P");
    EXPECT_EQ(m->GetMaterial()->fragmentprogram, nullptr);
    // The missing program stops reading the definition, so the later Texture is never set.
    EXPECT_EQ(m->GetMaterial()->texturemap, nullptr);  // reading stopped
    EXPECT_TRUE(log.Contains("program 'shaders/none.cg' not available"));
}

TEST_F(FXMaterialTest, WithoutProgramsTheRecordIsSetAndDrawsWithoutShaders)
{
    FXMaterial* m = Build("FXMat \"P\" { PixelProgram = \"shaders/plain.cg\"; VertexProgram = \"shaders/plain.cg\"; }",
                          "P");
    NQGLHeadless_ClearTrace();
    // Kind 3 clears the fragment program and sets the material record instead.
    ASSERT_TRUE(m->BeginPass(hs.gl, 0, 3, false));  // kind 3: no programs
    EXPECT_EQ(TraceStarting("SetFragmentProgram"), std::vector<std::string>{"SetFragmentProgram null"});
    EXPECT_EQ(TraceStarting("SetMaterial "), std::vector<std::string>{"SetMaterial material"});
}

TEST_F(FXMaterialTest, BoundValuesComeFromTheDrawnObject)
{
    FXMaterial* m = Build("FXMat \"B\" { RGBInitial = \"_tint\"; RGBFinal = \"0 0 0\"; Illum = \"_tint\";"
                          " scroll = \"_tint\"; }",
                          "B");
    // Each of the three "_tint" values becomes a binding instead of a number.
    EXPECT_EQ(m->bindings.size(), 3u);
    EXPECT_EQ(m->flags & FXMAT_SCROLL, 0u);  // bound: absent until an object supplies it
    static const float kTint[4] = {0.25f, 0.5f, 0, 1};
    NQMeshObject object;
    object.m_shadervalues["tint"] = kTint;
    m->SetAge(0.0f);
    // The object's "tint" value supplies red 0.25 and green 0.5; the scroll and texture matrix
    // flags are set only now.
    m->SetObjectConstants(&object, 0, hs.gl);
    // Unlike the unchanged age in the animation test, the changed bound colour makes this SetAge
    // at the same age rewrite the record.
    m->SetAge(0.0f);  // the bound colour changed: recomputed at the same age
    EXPECT_EQ(m->GetMaterial()->diffuse[1], 0.5f);
    EXPECT_EQ(m->GetMaterial()->illumination, 0.25f);
    EXPECT_EQ(m->flags & (FXMAT_SCROLL | FXMAT_TEXTURE_MATRIX), FXMAT_SCROLL | FXMAT_TEXTURE_MATRIX);
    m->SetObjectConstants(nullptr, 0, hs.gl);  // nothing for no object
}

TEST_F(FXMaterialTest, TechniquesFallBackAndDrawOnePassPerObject)
{
    // "broken" fails on its missing program and "missing" is not defined, so "twopass" is the
    // technique in use; "/BaseTex" and "/Colour" read parameters of the owning material "T".
    const char* defs =
        "InfoList \"techs\" { - \"broken\"; - \"missing\"; - \"twopass\"; }\n"
        "Effect \"broken\" { FXMat { PixelProgram = \"shaders/none.cg\"; } }\n"
        "Effect \"twopass\" { FXMat { Texture = \"/BaseTex\"; Blend = \"one\"; }"
        " FXMat { RGBInitial = \"/Colour\"; UseTFACTOR = \"true\"; } }\n"
        "FXMat \"T\" { Techniques = \"techs\"; BaseTex = \"images/a.tga\"; Colour = \"0 1 0\"; Factor = \"1 2 3 4\"; }\n"
        "FXMat \"NoList\" { Techniques = \"nothing\"; }\n";
    FXMaterial* m = Build(defs, "T");
    ASSERT_EQ(m->PassCount(), 2);
    EXPECT_TRUE(log.HasLine("Error: NULL passes for technique 'missing' in effect 'T!\n"));
    NQMaterial* record = m->GetMaterial();
    // The owner's record takes the first pass's texture and its Blend "one" flags, 0x3 as in the
    // state word test.
    EXPECT_EQ(record->texturemap, m->passes[0]->GetMaterial()->texturemap);  // the first pass's record copied
    EXPECT_EQ(record->flags, 0x3u);
    EXPECT_EQ(m->passes[1]->colorInitial[1], 1.0f);  // "/Colour" of the owner
    EXPECT_EQ(DrawPasses(m), 2);

    FXMaterial* none = Build("", "NoList");
    EXPECT_EQ(none->PassCount(), 0);
    EXPECT_TRUE(log.HasLine("Error: NULL technique list for effect 'NoList', technique 'nothing'!\n"));
}

TEST_F(FXMaterialTest, GlowPassScalesTheColourAndRestoresIt)
{
    FXMaterial* m = Build("FXMat \"G\" { Glow = \"0.5\"; RGBInitial = \"1 1 1\"; Illum = \"1\"; }", "G");
    m->SetAge(0.0f);
    NQMaterial* record = m->GetMaterial();
    // Kind 1 is the glow pass: diffuse RGB and illumination are scaled by Glow 0.5, and alpha is
    // left at 1.
    ASSERT_TRUE(m->BeginPass(hs.gl, 0, 1, false));
    EXPECT_EQ(record->diffuse[0], 0.5f);
    EXPECT_EQ(record->diffuse[3], 1.0f);
    EXPECT_EQ(record->illumination, 0.5f);
    // EndPass of the glow pass puts back the values scaled in BeginPass.
    m->EndPass(hs.gl, 1);
    EXPECT_EQ(record->diffuse[0], 1.0f);
    EXPECT_EQ(record->illumination, 1.0f);
}

TEST_F(FXMaterialTest, ReloadBuildsFromTheCurrentDefinition)
{
    FXMaterial* m = Build("FXMat \"R\" { RGBInitial = \"1 0 0\"; }", "R");
    db.Define("FXMat", "R", "RGBInitial", "0 1 0");
    // Reload reads the definition again from the database, so the changed RGBInitial takes effect.
    m->Reload();
    EXPECT_EQ(m->colorInitial[1], 1.0f);
    db.Clear();
    // With the definition gone, Reload keeps the material as it was.
    m->Reload();  // gone: kept as it was
    EXPECT_EQ(m->colorInitial[1], 1.0f);
    // A material built from no definition has no record, no pass, and is its own instance.
    FXMaterial empty(nullptr);
    EXPECT_EQ(empty.GetMaterial(), nullptr);
    EXPECT_FALSE(empty.BeginPass(hs.gl, 0, 0, false));
    EXPECT_EQ(empty.Instance(), &empty);
}

TEST_F(FXMaterialTest, HooksReachTheDatabaseAndTheMaterials)
{
    FXMaterial* m = Build("FXMat \"S\" { Blend = \"one\"; }\nInfoList \"ShaderList\" { - \"a b\"; }\n", "S");
    InstallFXHooks();
    NQSupervisorHooks* sv = GetSupervisorHooks();
    EXPECT_EQ(sv->FXListCount("ShaderList"), 1);
    // The list entry "a b" has two words, so word 1 is "b"; entry 1 does not exist and gives null.
    EXPECT_STREQ(sv->FXListWord("ShaderList", 0, 1), "b");
    EXPECT_EQ(sv->FXListWord("ShaderList", 1, 0), nullptr);
    EXPECT_TRUE(sv->FXObjectExists("S"));
    // "S2" is defined from "S" and so inherits its Blend value.
    sv->FXDefine("FXMat", "S2", "S", nullptr);
    EXPECT_STREQ(sv->FXGetParam("S2", "Blend"), "one");
    EXPECT_EQ(sv->FXEngineMaterial(m), m->GetMaterial());
    EXPECT_STREQ(sv->FXMaterialName(m), "S");
    NQFrameHooks* frame = GetFrameHooks();
    EXPECT_EQ(frame->FXPassCount(m, 0), 1);
    EXPECT_TRUE(frame->FXBeginPass(m, hs.gl, 0, 0, 0));
    frame->FXEndPass(m, hs.gl, 0);
    EXPECT_FALSE(frame->FXBeginPass(m, hs.gl, 1, 0, 0));
    UninstallFXHooks();
    // Once the hooks are uninstalled, the list count through the supervisor hooks is -1.
    EXPECT_EQ(sv->FXListCount("ShaderList"), -1);
}

} // namespace
