// The headless driver's program language, through the driver: which texts
// compile for which kind, the handles of declared parameters in the two fog
// variants, linked tables, and a driver without programmable shading.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"

namespace {

// Each test starts with the headless driver reset and tracing on, so the trace starts empty and
// the first program made is named "prog1". The destructor destroys the instance before resetting
// the driver again.
class ProgramLanguageTest : public testing::Test {
protected:
    ProgramLanguageTest()
    {
        NQGLHeadless_Reset();
        NQGLHeadless_SetTraceEnabled(1);
        gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr));
    }
    ~ProgramLanguageTest() override
    {
        NQGLHeadlessRecord()->destroy(gl);
        NQGLHeadless_Reset();
    }

    // Kind 0 compiles a vertex program with the format 0x112, which the trace prints as 274. Any
    // other kind compiles a fragment program.
    NQGLEffect* Compile(const std::string& text, int kind)
    {
        return kind == 0 ? gl->CreateVertexProgram(text.data(), uint32_t(text.size()), 0x112)
                         : gl->CreateFragmentProgram(text.data(), uint32_t(text.size()));
    }

    NQGL* gl;
};

// A parameter line marked "fog" or "nofog" belongs to that variant only, and an unmarked line
// belongs to both. A "#" starts a comment.
const char kProgram[] = "# a lit program\n"
                        "hlprogram 1\n"
                        "vertex\n"
                        "  ModelViewProj_matrix\n"
                        "  Model_matrix_array[8]   # one per instance\n"
                        "  fogcolor fog\n"
                        "fragment\n"
                        "  BaseTexture nofog\n"
                        "  ModelViewProj_matrix fog\n"
                        "  fogcolor nofog\n"
                        "end\n";

// A handle holds one location per variant: index 0 without fog and index 1 with fog, with -1 where
// the name is absent. The linked table numbers each distinct name once, vertex names first. A slot
// is present in a variant when either section declares it there. fogcolor is fog-only in the
// vertex section and nofog-only in the fragment section, so it has 2 in both columns.
TEST_F(ProgramLanguageTest, DeclaredParametersResolveInTheirVariants)
{
    NQGLEffect* vp = Compile(kProgram, 0);
    NQGLEffect* fp = Compile(kProgram, 1);
    ASSERT_NE(vp, nullptr);
    ASSERT_NE(fp, nullptr);
    NQGLEffect* linked = gl->LinkProgram(vp, fp);
    ASSERT_NE(linked, nullptr);
    struct Case {
        NQGLEffect* program;
        const char* name;
        int plain;
        int fog;
    } cases[] = {
        {vp, "ModelViewProj_matrix", 0, 0},
        {vp, "Model_matrix_array[8]", 1, 1},
        {vp, "Model_matrix_array[4]", -1, -1},  // arrays are found by their exact size
        {vp, "Model_matrix_array", -1, -1},
        {vp, "fogcolor", -1, 2},
        {vp, "BaseTexture", -1, -1},            // the other section's
        {fp, "BaseTexture", 0, -1},
        {fp, "ModelViewProj_matrix", -1, 1},
        {linked, "ModelViewProj_matrix", 0, 0}, // in both: every variant either has
        {linked, "fogcolor", 2, 2},
        {linked, "BaseTexture", 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NQGLParamHandle handle;
        // A handle is found when either variant has the name. IsParameterValid then chooses the
        // location by the driver's fog setting.
        EXPECT_EQ(c.program->GetParameterHandle(c.name, &handle), c.plain >= 0 || c.fog >= 0);
        EXPECT_EQ(handle.location[0], c.plain);
        EXPECT_EQ(handle.location[1], c.fog);
        gl->SetFogEnable(0);
        EXPECT_EQ(c.program->IsParameterValid(&handle, gl), c.plain >= 0 ? 1 : 0);
        gl->SetFogEnable(1);
        EXPECT_EQ(c.program->IsParameterValid(&handle, gl), c.fog >= 0 ? 1 : 0);
    }
    // A fog-only parameter can be set; the trace names it.
    NQGLParamHandle fog;
    // vp was the first program made after the reset, which is why the trace calls it prog1.
    vp->GetParameterHandle("fogcolor", &fog);
    const float colour[4] = {1, 0, 0, 1};
    EXPECT_EQ(vp->SetVector4(&fog, colour, gl, 0), 1);
    EXPECT_EQ(NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace).back(), "SetVector4 prog1 fogcolor 1 0 0 1 @0");
}

// Every case must be refused and must leave a last trace line ending in "-> null". The cases that
// list a whole line also pin the size and the format printed. The blank text is 4 bytes, and 274
// is the vertex format Compile passes.
TEST_F(ProgramLanguageTest, MalformedProgramsAreRefused)
{
    struct Case {
        const char* what;
        std::string text;
        int kind;
        const char* trace;
    } cases[] = {
        {"empty", "", 0, "CreateVertexProgram 0 274 -> null"},
        {"blank", " \n\t\n", 1, "CreateFragmentProgram 4 -> null"},
        {"binary", std::string("hlprogram 1\nvertex\n\0\nend\n", 24), 0, "CreateVertexProgram 24 274 -> null"},
        {"version", "hlprogram 2\nvertex\nend\n", 0, nullptr},
        {"no end", "hlprogram 1\nvertex\nA\n", 0, nullptr},
        {"after end", "hlprogram 1\nvertex\nend\nA\n", 0, nullptr},
        {"outside", "hlprogram 1\nA\nvertex\nend\n", 0, nullptr},
        {"no section", "hlprogram 1\nvertex\nA\nend\n", 1, nullptr},
        {"twice", "hlprogram 1\nvertex\nvertex\nend\n", 0, nullptr},
        {"duplicate", "hlprogram 1\nvertex\nA\nA fog\nend\n", 0, nullptr},
        {"digit first", "hlprogram 1\nvertex\n9A\nend\n", 0, nullptr},
        {"size 0", "hlprogram 1\nvertex\nA[0]\nend\n", 0, nullptr},
        {"size 4097", "hlprogram 1\nvertex\nA[4097]\nend\n", 0, nullptr},
        {"size text", "hlprogram 1\nvertex\nA[x]\nend\n", 0, nullptr},
        {"unclosed", "hlprogram 1\nvertex\nA[3\nend\n", 0, nullptr},
        {"variant", "hlprogram 1\nvertex\nA fogged\nend\n", 0, nullptr},
        {"two variants", "hlprogram 1\nvertex\nA fog nofog\nend\n", 0, nullptr},
        {"long name", "hlprogram 1\nvertex\n" + std::string(64, 'a') + "\nend\n", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NQGLHeadless_ClearTrace();
        EXPECT_EQ(Compile(c.text, c.kind), nullptr);
        std::vector<std::string> trace = NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace);
        ASSERT_FALSE(trace.empty());
        EXPECT_NE(trace.back().find("-> null"), std::string::npos) << trace.back();
        // The other cases check only the "-> null" ending.
        if (c.trace) {
            EXPECT_EQ(trace.back(), c.trace);
        }
    }
    // The limits themselves are fine, and so is an empty section.
    EXPECT_NE(Compile("hlprogram 1\nvertex\n" + std::string(63, 'a') + "\nB[4096]\nend\n", 0), nullptr);
    // CRLF line ends, a comment after "end" and an empty fragment section are all accepted.
    EXPECT_NE(Compile("hlprogram 1\r\nfragment\r\nend # done\r\n", 1), nullptr);
}

// Text without the program header compiles as free form, and lookups match whole words. "BaseMap"
// is found, "tint[3]" is found through its word "tint", and "Base" alone is not.
TEST_F(ProgramLanguageTest, FreeFormTextKeepsTheWordRule)
{
    const std::string text = "uniform float4 tint; sampler2D BaseMap;";
    NQGLEffect* fp = Compile(text, 1);
    ASSERT_NE(fp, nullptr);
    NQGLParamHandle handle;
    EXPECT_EQ(fp->GetParameterHandle("BaseMap", &handle), 1);
    EXPECT_EQ(fp->GetParameterHandle("tint[3]", &handle), 1);
    EXPECT_EQ(fp->GetParameterHandle("Base", &handle), 0);
    // Linked with a declared program, the pair falls back to the word rule.
    NQGLEffect* vp = Compile(kProgram, 0);
    // Linking a declared program with a free-form one gives a pair that looks names up by word, so
    // names from both texts are found.
    NQGLEffect* linked = gl->LinkProgram(vp, fp);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->GetParameterHandle("ModelViewProj_matrix", &handle), 1);
    EXPECT_EQ(linked->GetParameterHandle("BaseMap", &handle), 1);
}

TEST_F(ProgramLanguageTest, WithoutProgrammableShadingNoProgramIsOffered)
{
    // By default the driver offers ".hl" for any name.
    EXPECT_STREQ(gl->GetProgramSuffix("shaders/x", 0), ".hl");
    gl->SetState(NQGL_STATE_SHADERS, 0);
    EXPECT_EQ(gl->GetProgramSuffix("shaders/x", 0), nullptr);
    NQGLHeadless_ClearTrace();
    EXPECT_EQ(Compile(kProgram, 0), nullptr);
    EXPECT_EQ(Compile(kProgram, 1), nullptr);
    // 195 is the byte length of kProgram, and 274 is the 0x112 vertex format.
    EXPECT_EQ(NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace),
              (std::vector<std::string>{"CreateVertexProgram 195 274 -> null", "CreateFragmentProgram 195 -> null"}));
    gl->SetState(NQGL_STATE_SHADERS, 1);
    // Turning programs back on lets the same text compile again.
    EXPECT_NE(Compile(kProgram, 0), nullptr);
}

} // namespace
