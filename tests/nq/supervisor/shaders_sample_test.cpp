// The sample archive's programs: every program the sample effects table
// names is packed under both of its names, compiles for the kinds its
// factories make, links, and declares only parameters its effect classes
// look up; the lit material program draws instances in batches of 32.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/nqglheadless/headlessprogram.h"
#include "effecttest.h"
#include "nq/kernel/nqmalloc.h"

namespace {

using effecttest::HeadlessSupervisor;
using effecttest::ShaderListHooks;

// The "ShaderList" of the sample effects table.
const std::vector<std::vector<std::string>> kSampleShaderList = {
    {"shaders/generic.cg", "GenericVPClassFactory", "GenericFPClassFactory"},
    {"shaders/detail.cg", "GenericV2PClassFactory", "GenericFPClassFactory"},
    {"shaders/dot3.cg", "Dot3ClassFactory", "GenericFPClassFactory"},
    {"shaders/dot3detail.cg", "Dot3V2PClassFactory", "GenericFPClassFactory"},
    {"shaders/glow.cg", "GlowVPClassFactory", "GlowFPClassFactory"},
    {"shaders/shadow.cg", "GenericVPClassFactory", "GenericFPClassFactory"},
    {"shaders/shadowblur.cg", "ShadowBlurVPClassFactory", "ShadowBlurFPClassFactory"},
};

// Programs whose effect classes look their parameters up (the glow and blur
// classes get theirs with their passes).
bool LooksUpItsParameters(const std::string& program)
{
    // True unless the path contains "glow" or "blur". For example, "shaders/shadowblur.cg" gives
    // false and "shaders/shadow.cg" gives true.
    return program.find("glow") == std::string::npos && program.find("blur") == std::string::npos;
}

// The shader list is set before the supervisor is built. The archive's open result is stored, and
// each test asserts it, so a missing archive fails the test. The destructor frees the supervisor
// before closing every archive.
class SampleProgramsTest : public testing::Test {
protected:
    SampleProgramsTest()
    {
        hooks.list = kSampleShaderList;
        sv = std::make_unique<HeadlessSupervisor>();
        opened = rlOpenLibrary(NQ_BINARY_DIR "/data/media.rlb");
    }
    ~SampleProgramsTest() override
    {
        sv.reset();
        rlCloseAll();
    }

    ShaderListHooks hooks;
    std::unique_ptr<HeadlessSupervisor> sv;
    int opened;
};

TEST_F(SampleProgramsTest, EveryProgramCompilesAndLinksUnderBothNames)
{
    ASSERT_EQ(opened, RL_LIBRARY_OPENED);
    RecordingLog log;
    ScopedGameLog scoped(&log);
    NQSupervisor* s = sv->sv.get();
    // Loading every sample program must log nothing.
    ASSERT_EQ(s->LoadShaders(), 1);
    EXPECT_TRUE(log.lines.empty()) << log.Joined();
    for (const auto& item : kSampleShaderList) {
        // Each program is packed under its plain name and with ".0lights", and both names must
        // give a vertex and a fragment effect that link.
        for (const std::string& name : {item[0], item[0] + ".0lights"}) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(rlExists((name + ".hl").c_str()));
            NQEffect* vertex = s->FindEffect(name.c_str(), NQEFFECT_VERTEX);
            NQEffect* fragment = s->FindEffect(name.c_str(), NQEFFECT_FRAGMENT);
            ASSERT_NE(vertex, nullptr);
            ASSERT_NE(fragment, nullptr);
            EXPECT_NE(s->LinkEffects(vertex, fragment), nullptr);
        }
    }
    // Seven programs, two names each, and three effects per name (vertex, fragment and the linked
    // pair) make 42 entries.
    EXPECT_EQ(s->m_effects.size(), kSampleShaderList.size() * 2 * 3);

    // Kinds 0 and 1 are vertex and fragment, matching the kinds compiled in the next test. The lit
    // program has one light array and the ".0lights" one has none, and both take 32 instances.
    NQEffect* lit = s->LinkEffects(s->FindEffect("shaders/generic.cg", 0), s->FindEffect("shaders/generic.cg", 1));
    EXPECT_EQ(lit->m_instanceCapacity, 32);
    EXPECT_EQ(lit->m_lightArrays, 1);
    NQEffect* unlit = s->LinkEffects(s->FindEffect("shaders/generic.cg.0lights", 0),
                                     s->FindEffect("shaders/generic.cg.0lights", 1));
    EXPECT_EQ(unlit->m_instanceCapacity, 32);
    EXPECT_EQ(unlit->m_lightArrays, 0);
}

// Collects every parameter name that a handle lookup found during loading. Then it recompiles each
// looked-up program for both kinds and requires every declared parameter to be in that set.
TEST_F(SampleProgramsTest, EveryDeclaredParameterIsOneTheEffectsLookUp)
{
    ASSERT_EQ(opened, RL_LIBRARY_OPENED);
    NQGLHeadless_ClearTrace();
    ASSERT_EQ((*sv)->LoadShaders(), 1);
    std::set<std::string> found;
    for (const std::string& line : effecttest::TraceStarting("GetParameterHandle ")) {
        size_t arrow = line.rfind(" -> ");
        // A lookup that returned -1 found nothing, so its name is not counted.
        if (line.compare(arrow, std::string::npos, " -> -1") == 0)
            continue;
        // The name starts after the space that ends the second word. In "GetParameterHandle p name
        // -> 2" that yields "name", up to the arrow.
        size_t nameStart = line.find(' ', std::string("GetParameterHandle ").size()) + 1;
        found.insert(line.substr(nameStart, arrow - nameStart));
    }
    for (const auto& item : kSampleShaderList) {
        if (!LooksUpItsParameters(item[0]))
            continue;
        for (const std::string& name : {item[0], item[0] + ".0lights"}) {
            int length;
            // The loaded source is freed with NQFree after both kinds are compiled from it.
            char* text = (*sv)->LoadShaderSource(name.c_str(), &length);
            ASSERT_NE(text, nullptr) << name;
            for (int kind : {0, 1}) {
                std::shared_ptr<const headless::ProgramTable> table;
                std::string error;
                // Compiling the text directly gives the program's declared parameter table.
                ASSERT_TRUE(headless::CompileProgramSource(text, size_t(length), kind, &table, &error)) << error;
                ASSERT_NE(table, nullptr);
                for (const headless::ProgramParameter& p : table->parameters)
                    EXPECT_EQ(found.count(p.name), 1u) << name << " declares " << p.name;
            }
            NQFree(text);
        }
    }
}

} // namespace
