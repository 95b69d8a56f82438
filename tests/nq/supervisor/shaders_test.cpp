// The supervisor's shader programs and effect registry against the headless
// driver: the program-file rule, factories from "ShaderList", compiling,
// linking and registering, reference counts, refused and missing programs,
// reloading after a display change, the progress ticker, drivers without
// programs, and the wrappers of the main proxy.
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "effecttest.h"
#include "nq/kernel/clock.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqgl_proxy_objects.h"
#include "nq/supervisor/shaders.h"

namespace {

using effecttest::HeadlessSupervisor;
using effecttest::ProgramFiles;
using effecttest::ProgramText;
using effecttest::ShaderListHooks;
using effecttest::TraceStarting;

// A program file that both sections of every class compile from.
const std::string kLit = ProgramText("ModelViewProj_matrix\nlight0VecW\n", "BaseTexture\nLight0Color\n");

std::string Loaded(NQSupervisor* sv, const char* name)
{
    int length = -1;
    char* text = sv->LoadShaderSource(name, &length);
    std::string out = text ? std::string(text, size_t(length)) : "<none>";
    EXPECT_EQ(length, text ? int(out.size()) : 0);
    NQFree(text);
    return out;
}

// The driver states set in each case are 6 lights, shadow support 0 and program capability 2, and
// the numbered names carry them as "6.0.2". With default settings the numbered ".hl" name wins,
// and a numbered name ending in ".n" is passed over for the plain suffix. With instancing switched
// off, the ".n" name is the one taken, and a lone plain numbered file gives nothing.
TEST(ShaderSourceTest, TheNumberedFileComesFirstThenTheSuffixThenTheBareName)
{
    struct Case {
        const char* settings;
        std::vector<const char*> files;  // each holds its own name
        const char* loaded;
    } cases[] = {
        {"", {"p.cg.hl.6.0.2", "p.cg.hl", "p.cg"}, "p.cg.hl.6.0.2"},
        {"", {"p.cg.hl.6.0.2.n", "p.cg.hl", "p.cg"}, "p.cg.hl"},
        {"", {"p.cg"}, "p.cg"},
        {"", {}, "<none>"},
        {"[Quorvath]\ndoinstancing=0\n", {"p.cg.hl.6.0.2.n", "p.cg.hl.6.0.2"}, "p.cg.hl.6.0.2.n"},
        {"[Quorvath]\ndoinstancing=0\n", {"p.cg.hl.6.0.2"}, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " " + c.loaded);
        // A fresh supervisor for each case keeps the settings text, the driver states and the
        // program files from carrying over between cases.
        HeadlessSupervisor sv(c.settings);
        ProgramFiles files;
        for (const char* name : c.files)
            files.Add(name, name);
        // The states are set after the supervisor is built and before the file is loaded, and the
        // checks below show that loading copied them.
        sv.gl->SetState(NQGL_STATE_MAX_SHADER_LIGHTS, 6);
        sv.gl->SetState(NQGL_STATE_SHADOW_SUPPORT, 0);
        sv.gl->SetState(NQGL_STATE_PROGRAM_CAPABILITY, 2);
        EXPECT_EQ(Loaded(sv.sv.get(), "p.cg"), c.loaded);
        EXPECT_EQ(NQMaxShaderLights(), 6);
        // The capability value 2 lands in m_programCapability24, while m_programCapability23 stays
        // 0.
        EXPECT_EQ(sv->m_programCapability23, 0);
        EXPECT_EQ(sv->m_programCapability24, 2);
    }
}

// By default the headless driver offers the ".hl" suffix, so the first load takes the suffixed
// file even though a bare file exists. Once programs are switched off, no suffix is offered and
// the bare name is read.
TEST(ShaderSourceTest, WithoutASuffixOnlyTheBareNameIsOpenedAndTheDriverNumbersStay)
{
    HeadlessSupervisor sv;
    ProgramFiles files;
    files.Add("p.cg.hl", "suffixed");
    files.Add("p.cg", "bare");
    EXPECT_EQ(Loaded(sv.sv.get(), "p.cg"), "suffixed");
    // This is the count taken at the first load. Raising the driver's value and loading again must
    // leave it as it was, which shows that the suffix-less load never reads the driver's numbers.
    int lights = NQMaxShaderLights();
    sv.gl->SetState(NQGL_STATE_MAX_SHADER_LIGHTS, lights + 3);
    sv.gl->SetState(NQGL_STATE_SHADERS, 0);
    EXPECT_EQ(Loaded(sv.sv.get(), "p.cg"), "bare");
    EXPECT_EQ(NQMaxShaderLights(), lights);
}

// A parent-directory step, an absolute path and a path that climbs out after a step down are each
// logged and yield no text.
TEST(ShaderSourceTest, NamesThatLeaveTheDataDirectoryAreRefused)
{
    HeadlessSupervisor sv;
    RecordingLog log;
    ScopedGameLog scoped(&log);
    for (const char* name : {"../shaders/x.cg", "/etc/passwd", "shaders/../../x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Loaded(sv.sv.get(), name), "<none>");
        EXPECT_TRUE(log.Contains(std::string("Refusing shader program name '") + name + "'"));
    }
    // The refusal happens before the driver is asked for a suffix.
    EXPECT_TRUE(TraceStarting("GetProgramSuffix").empty());
}

// The table is checked by position, so the order of the cases must match kProgramFactories. A
// fresh effect has no references, no name, no program, an instance capacity of 1 and no light
// arrays.
TEST(ShaderFactoryTest, EveryFactoryMakesItsClassWithItsVertexFormat)
{
    struct Case {
        const char* name;
        const std::type_info& type;
        int format;
    } cases[] = {
        {"GenericVPClassFactory", typeid(NQVPEffect), 0x112},
        {"GenericV2PClassFactory", typeid(NQVPEffect), 0x212},
        {"Dot3ClassFactory", typeid(NQdot3Effect), 0x140312},
        {"Dot3V2PClassFactory", typeid(NQdot3Effect), 0x500412},
        {"GenericFPClassFactory", typeid(NQFPEffect), 0},
        {"GlowVPClassFactory", typeid(NQGlowEffect), 0x142},
        {"GlowFPClassFactory", typeid(NQFPGlowEffect), 0},
        {"ShadowBlurVPClassFactory", typeid(NQShadowBlurEffect), 0x142},
        {"ShadowBlurFPClassFactory", typeid(NQFPShadowBlurEffect), 0},
        {"OculusRiftDistortionVPClassFactory", typeid(NQOculusRiftEffect), 0x142},
        {"OculusRiftDistortionFPClassFactory", typeid(NQFPOculusRiftEffect), 0},
    };
    // Checking the count first keeps kProgramFactories[i] in range, and a factory added to the
    // table without a case fails here.
    ASSERT_EQ(std::size(cases), size_t(kProgramFactoryCount));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_STREQ(kProgramFactories[i].name, cases[i].name);
        // The unique_ptr deletes each effect through its NQEffect pointer once the iteration ends.
        std::unique_ptr<NQEffect> effect(kProgramFactories[i].factory());
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(typeid(*effect), cases[i].type);
        EXPECT_EQ(effect->m_vertexFormat, cases[i].format);
        EXPECT_EQ(effect->m_refcount, 0);
        EXPECT_EQ(effect->m_name, nullptr);
        EXPECT_EQ(effect->m_program, nullptr);
        EXPECT_EQ(effect->m_instanceCapacity, 1);
        EXPECT_EQ(effect->m_lightArrays, 0);
    }
}

// A supervisor with a "ShaderList" and its program files.
class RegistryTest : public testing::Test {
protected:
    // The list goes into the hooks before the supervisor is made, so the supervisor built next is
    // made with it. Any settings text is passed to the supervisor's constructor.
    void Start(std::vector<std::vector<std::string>> list, const std::string& settings = "")
    {
        hooks.list = std::move(list);
        sv = std::make_unique<HeadlessSupervisor>(settings);
    }

    // Members are destroyed in reverse order, so sv, declared last, goes first while the hooks,
    // files and log it uses still exist. The log is declared before scopedLog, which takes its
    // address.
    ShaderListHooks hooks;
    ProgramFiles files;
    RecordingLog log;
    ScopedGameLog scopedLog{&log};
    std::unique_ptr<HeadlessSupervisor> sv;
};

// Each list item is registered under its own name and under that name plus ".0lights". The vertex
// factory gives kind 0, the fragment factory kind 1, and the linked pair kind 2. The fragment
// factory of "shaders/v.cg" is unknown, so that item gets a vertex effect only.
TEST_F(RegistryTest, LoadShadersRegistersBothKindsAndTheirPair)
{
    Start({{"shaders/a.cg", "GenericVPClassFactory", "GenericFPClassFactory"},
           {"shaders/v.cg", "Dot3ClassFactory", "NoSuchFactory"}});
    files.Add("shaders/a.cg.hl", kLit);
    files.Add("shaders/a.cg.0lights.hl", kLit);
    files.Add("shaders/v.cg.hl", kLit);
    NQSupervisor* s = sv->sv.get();
    // LoadShaders returns 1 when it runs to the end.
    ASSERT_EQ(s->LoadShaders(), 1);

    std::vector<std::pair<int, std::string>> keys;
    for (const auto& entry : s->m_effects) {
        keys.push_back({entry.first.kind, entry.first.name});
        EXPECT_EQ(entry.first.name, entry.second->m_name);  // the key is the effect's own name
        EXPECT_EQ(entry.second->m_kind, entry.first.kind);
        EXPECT_NE(entry.second->m_program, nullptr);
        EXPECT_EQ(entry.second->m_refcount, 1);
    }
    // The map orders its keys by kind and then by name. A name that is a prefix of another sorts
    // first, which puts "shaders/a.cg" before "shaders/a.cg.0lights".
    EXPECT_EQ(keys, (std::vector<std::pair<int, std::string>>{
                        {0, "shaders/a.cg"},
                        {0, "shaders/a.cg.0lights"},
                        {0, "shaders/v.cg"},
                        {1, "shaders/a.cg"},
                        {1, "shaders/a.cg.0lights"},
                        {2, "shaders/a.cg.0lightsshaders/a.cg.0lights"},  // strcmp: '.' before 's'
                        {2, "shaders/a.cgshaders/a.cg"},
                    }));
    // "shaders/v.cg.0lights" has a factory and no file.
    EXPECT_TRUE(log.Contains("No program file for shader 'shaders/v.cg.0lights'"));

    // Each FindEffect adds a reference to the one registered effect, so the count goes from the 1
    // left by loading to 3 after two lookups.
    NQEffect* vertex = s->FindEffect("shaders/a.cg", 0);
    NQEffect* again = s->FindEffect("shaders/a.cg", 0);
    EXPECT_EQ(vertex, again);
    EXPECT_EQ(vertex->m_refcount, 3);
    s->ReleaseEffect(vertex);
    EXPECT_EQ(vertex->m_refcount, 3);
    NQEffect* fragment = s->FindEffect("shaders/a.cg", 1);
    // LinkEffects hands back the pair that loading registered, under the vertex name followed by
    // the fragment name. The count goes from 1 to 2.
    NQEffect* pair = s->LinkEffects(vertex, fragment);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->m_kind, 2);
    EXPECT_STREQ(pair->m_name, "shaders/a.cgshaders/a.cg");
    EXPECT_EQ(pair->m_refcount, 2);
    EXPECT_EQ(s->FindEffect("shaders/a.cgshaders/a.cg", 2), pair);
    auto* full = dynamic_cast<NQFullEffect*>(pair);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetVertexEffect(), vertex);
    EXPECT_EQ(full->GetFragmentEffect(), fragment);
    // Both parts of the full effect share the pair's linked program.
    EXPECT_EQ(full->m_vertexPart.m_program, pair->m_program);
    EXPECT_EQ(full->m_fragmentPart.m_program, pair->m_program);

    // Two registered effects whose pair was never made do not link.
    EXPECT_EQ(s->LinkEffects(vertex, s->FindEffect("shaders/a.cg.0lights", 1)), nullptr);
    // A null part gives no pair.
    EXPECT_EQ(s->LinkEffects(nullptr, fragment), nullptr);
    // "shaders/v.cg" has no fragment effect, because its fragment factory name matched nothing.
    EXPECT_EQ(s->FindEffect("shaders/v.cg", 1), nullptr);
    // Pairs are keyed by the two joined names, so the plain name finds nothing under kind 2.
    EXPECT_EQ(s->FindEffect("shaders/a.cg", 2), nullptr);
    EXPECT_EQ(s->FindEffect(nullptr, 0), nullptr);
    EXPECT_EQ(typeid(*s->FindEffect("shaders/v.cg", 0)), typeid(NQdot3Effect));

    // Loading again reuses what is registered.
    NQGLHeadless_ClearTrace();
    // A second load keeps all 7 entries and makes no new programs or links.
    EXPECT_EQ(s->LoadShaders(), 1);
    EXPECT_EQ(s->m_effects.size(), 7u);
    EXPECT_TRUE(TraceStarting("Create").empty());
    EXPECT_TRUE(TraceStarting("LinkProgram").empty());

    // FreeEffects empties the registry, so later lookups find nothing.
    s->FreeEffects();
    EXPECT_TRUE(s->m_effects.empty());
    EXPECT_EQ(s->FindEffect("shaders/a.cg", 0), nullptr);
}

TEST_F(RegistryTest, WithoutAShaderListNothingIsRegistered)
{
    // An empty "ShaderList" still counts as a finished load.
    Start({});
    EXPECT_EQ((*sv)->LoadShaders(), 1);
    EXPECT_TRUE((*sv)->m_effects.empty());
    EXPECT_TRUE((*sv)->m_programFactories.empty());
    EXPECT_EQ((*sv)->FindEffect("shaders/a.cg", 0), nullptr);
}

TEST_F(RegistryTest, ALaterItemOfTheSameNameReplacesTheFactories)
{
    // The second item uses the same name as the first and replaces both of its factories.
    Start({{"shaders/p.cg", "GenericVPClassFactory", "GenericFPClassFactory"},
           {"shaders/p.cg", "Dot3ClassFactory", "GlowFPClassFactory"}});
    files.Add("shaders/p.cg.hl", kLit);
    ASSERT_EQ((*sv)->LoadShaders(), 1);
    // The classes come from the later factories, Dot3 and GlowFP.
    EXPECT_EQ(typeid(*(*sv)->FindEffect("shaders/p.cg", 0)), typeid(NQdot3Effect));
    EXPECT_EQ(typeid(*(*sv)->FindEffect("shaders/p.cg", 1)), typeid(NQFPGlowEffect));
    // Each kind is compiled once from the one file, the vertex program with
    // its class's format.
    EXPECT_EQ(TraceStarting("CreateVertexProgram"),
              (std::vector<std::string>{"CreateVertexProgram " + std::to_string(kLit.size()) + " 1311506 -> prog1"}));
}

// The "bad" file lacks its end line and is refused for both kinds. The "half" file has only a
// vertex section, so only its vertex effect is kept. Neither item has a ".0lights" file, so the
// registry holds exactly 1 effect.
TEST_F(RegistryTest, RefusedAndMissingProgramsAreLoggedDroppedAndTriedAgain)
{
    Start({{"shaders/bad.cg", "GenericVPClassFactory", "GenericFPClassFactory"},
           {"shaders/half.cg", "GenericVPClassFactory", "GenericFPClassFactory"}});
    files.Add("shaders/bad.cg.hl", "hlprogram 1\nvertex\nModel_matrix\n");  // cut short
    files.Add("shaders/half.cg.hl", "hlprogram 1\nvertex\nModel_matrix\nend\n");
    NQSupervisor* s = sv->sv.get();
    ASSERT_EQ(s->LoadShaders(), 1);
    EXPECT_TRUE(log.Contains("Shader 'shaders/bad.cg' has no vertex program the driver accepts"));
    EXPECT_TRUE(log.Contains("Shader 'shaders/bad.cg' has no fragment program the driver accepts"));
    EXPECT_TRUE(log.Contains("Shader 'shaders/half.cg' has no fragment program the driver accepts"));
    EXPECT_TRUE(log.Contains("No program file for shader 'shaders/bad.cg.0lights'"));
    EXPECT_EQ(s->FindEffect("shaders/bad.cg", 0), nullptr);
    ASSERT_NE(s->FindEffect("shaders/half.cg", 0), nullptr);
    EXPECT_EQ(s->FindEffect("shaders/half.cg", 1), nullptr);
    EXPECT_EQ(s->m_effects.size(), 1u);

    // Adding the name again gives the file new text, and the next load tries the refused programs
    // again because they were never registered.
    files.Add("shaders/bad.cg.hl", kLit);
    // "shaders/bad.cg" now adds a vertex effect, a fragment effect and their pair to the one
    // "half" vertex effect, giving 4. The "half" fragment is still refused.
    ASSERT_EQ(s->LoadShaders(), 1);
    EXPECT_NE(s->FindEffect("shaders/bad.cg", 0), nullptr);
    EXPECT_NE(s->FindEffect("shaders/bad.cg", 1), nullptr);
    EXPECT_EQ(s->m_effects.size(), 4u);  // the pair as well
}

// A reload keeps every effect object and gives each one a new program. Both vertex programs are
// made first, then both fragment programs, then the two links, so each pair is linked from its
// parts' fresh programs.
TEST_F(RegistryTest, ReloadCompilesTheSameEffectsAgainPairsAfterTheirParts)
{
    Start({{"shaders/a.cg", "GenericVPClassFactory", "GenericFPClassFactory"}});
    files.Add("shaders/a.cg.hl", kLit);
    files.Add("shaders/a.cg.0lights.hl", kLit);
    NQSupervisor* s = sv->sv.get();
    ASSERT_EQ(s->LoadShaders(), 1);
    std::vector<NQEffect*> effects;
    std::vector<NQGLEffect*> programs;
    // The effects and their programs are recorded in map order, so after the reload the entries
    // can be compared by position.
    for (const auto& entry : s->m_effects) {
        effects.push_back(entry.second);
        programs.push_back(entry.second->m_program);
    }
    NQGLHeadless_ClearTrace();
    s->ReloadShaders();
    std::vector<std::string> made;
    size_t i = 0;
    for (const auto& entry : s->m_effects) {
        ASSERT_LT(i, effects.size());
        EXPECT_EQ(entry.second, effects[i]);
        EXPECT_NE(entry.second->m_program, nullptr);
        // A program equal to the old one would mean the reload kept the old driver object.
        EXPECT_NE(entry.second->m_program, programs[i]);
        ++i;
    }
    // Only the first word of each creation or link line in the trace is kept.
    for (const std::string& line : effecttest::Trace())
        if (line.rfind("Create", 0) == 0 || line.rfind("LinkProgram", 0) == 0)
            made.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(made, (std::vector<std::string>{"CreateVertexProgram", "CreateVertexProgram", "CreateFragmentProgram",
                                              "CreateFragmentProgram", "LinkProgram", "LinkProgram"}));
    auto* pair = dynamic_cast<NQFullEffect*>(s->FindEffect("shaders/a.cgshaders/a.cg", 2));
    ASSERT_NE(pair, nullptr);
    // After the reload, the pair's vertex part points at the pair's new linked program.
    EXPECT_EQ(pair->m_vertexPart.m_program, pair->m_program);
}

// This ticker allows a fixed number of ticks and then stops the work it is watching. It ignores
// the target.
class StopAfter : public ProgressTickerBase {
public:
    explicit StopAfter(int ticks) : left(ticks) {}
    // The decrement happens after the comparison. With left at 1, the first Tick compares 1 > 0,
    // returns 1 and leaves 0, and every later Tick returns 0.
    int Tick(const char*, int) override { return left-- > 0; }
    void SetTarget(int) override {}
    int left;
};

// With one tick allowed, loading stops and returns 0. The first item's two effects and their pair
// are already registered, but nothing for ".0lights" is.
TEST_F(RegistryTest, AProgressTickerOfZeroStopsLoadingAndKeepsWhatWasMade)
{
    Start({{"shaders/a.cg", "GenericVPClassFactory", "GenericFPClassFactory"}});
    files.Add("shaders/a.cg.hl", kLit);
    files.Add("shaders/a.cg.0lights.hl", kLit);
    NQSupervisor* s = sv->sv.get();
    StopAfter ticker(1);
    // The ticker is cleared again before the final load, which would stop early if it stayed in
    // place.
    SetProgressTicker(&ticker);
    EXPECT_EQ(s->LoadShaders(), 0);
    EXPECT_EQ(s->m_effects.size(), 3u);  // "shaders/a.cg" of both kinds and their pair
    ticker.left = 0;
    NQEffect* vertex = s->FindEffect("shaders/a.cg", 0);
    // The vertex effect has lost its program even though the reload stopped before compiling
    // anything.
    s->ReloadShaders();  // stopped before the first effect
    EXPECT_EQ(vertex->m_program, nullptr);
    SetProgressTicker(nullptr);
    // Without a ticker, the load finishes the ".0lights" effects and pair as well: 3 + 3 = 6.
    EXPECT_EQ(s->LoadShaders(), 1);
    EXPECT_EQ(s->m_effects.size(), 6u);
}

TEST_F(RegistryTest, ADriverWithoutProgrammableShadingGetsNoEffects)
{
    Start({{"shaders/a.cg", "GenericVPClassFactory", "GenericFPClassFactory"}});
    files.Add("shaders/a.cg.hl", kLit);
    files.Add("shaders/a.cg", kLit);
    NQSupervisor* s = sv->sv.get();
    // With programmable shading off, the driver offers no suffix, so the bare file is the one that
    // gets read.
    sv->gl->SetState(NQGL_STATE_SHADERS, 0);
    NQGLHeadless_ClearTrace();
    ASSERT_EQ(s->LoadShaders(), 1);
    EXPECT_TRUE(s->m_effects.empty());
    EXPECT_EQ(s->FindEffect("shaders/a.cg", 0), nullptr);
    EXPECT_EQ(s->FindEffect("shaders/a.cg", 1), nullptr);
    EXPECT_TRUE(log.Contains("Shader 'shaders/a.cg' has no vertex program the driver accepts"));
    // The bare file is still handed to the driver, which refuses it.
    EXPECT_FALSE(TraceStarting("CreateVertexProgram").empty());
    EXPECT_TRUE(TraceStarting("GetState 22").empty());  // no suffix: the driver's numbers are not read
}

// With no video driver, every effect is dropped and nothing is written to the log.
TEST_F(RegistryTest, WithoutARealDriverEveryEffectIsDropped)
{
    Start({{"shaders/a.cg", "GenericVPClassFactory", "GenericFPClassFactory"}});
    files.Add("shaders/a.cg", kLit);
    NQSupervisor* s = sv->sv.get();
    s->m_directvideodriver = nullptr;
    EXPECT_EQ(s->LoadShaders(), 1);
    EXPECT_TRUE(s->m_effects.empty());
    EXPECT_TRUE(log.lines.empty());
    // The driver pointer is put back so the supervisor is torn down with its driver in place.
    s->m_directvideodriver = sv->gl;
}

// Each registered program is wrapped in an NQGLEffect_Proxy that holds the driver's program. A
// second wrap leaves programs that are already wrapped alone. Releasing the programs afterwards
// clears every pointer, including those in the pair's parts, without deleting anything in the
// driver.
TEST_F(RegistryTest, TheMainProxyWrapsEveryProgramAndASwitchDeletesTheWrappers)
{
    Start({{"shaders/a.cg", "GenericVPClassFactory", "GenericFPClassFactory"}});
    files.Add("shaders/a.cg.hl", kLit);
    NQSupervisor* s = sv->sv.get();
    ASSERT_EQ(s->LoadShaders(), 1);
    std::map<NQEffect*, NQGLEffect*> raw;
    for (const auto& entry : s->m_effects)
        raw[entry.second] = entry.second->m_program;
    // The proxy lives in this function, so the supervisor's pointers to it are reset at the end,
    // before the fixture destroys the supervisor.
    NQGL_Proxy proxy;
    proxy.SetDriver(sv->gl);
    s->m_mainproxy = &proxy;
    s->m_renderer = &proxy;

    s->WrapEffectsForProxy();
    s->WrapEffectsForProxy();  // a wrapped program is not wrapped again
    for (const auto& entry : s->m_effects) {
        auto* wrapper = dynamic_cast<NQGLEffect_Proxy*>(entry.second->m_program);
        ASSERT_NE(wrapper, nullptr) << entry.first.name;
        EXPECT_EQ(wrapper->program, raw[entry.second]);
    }
    auto* pair = dynamic_cast<NQFullEffect*>(s->FindEffect("shaders/a.cgshaders/a.cg", 2));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->m_vertexPart.m_program, pair->m_program);
    EXPECT_EQ(pair->m_fragmentPart.m_program, pair->m_program);
    // Parameter lookups go through the wrapper. kLit declares ModelViewProj_matrix in its vertex
    // section, so that parameter is present.
    EXPECT_TRUE(pair->m_vertexPart.m_params[NQBaseVPEffect::kModelViewProj].present);

    s->ReleaseEffectPrograms();
    for (const auto& entry : s->m_effects)
        EXPECT_EQ(entry.second->m_program, nullptr) << entry.first.name;
    EXPECT_EQ(pair->m_vertexPart.m_program, nullptr);
    EXPECT_TRUE(TraceStarting("DeleteProgram").empty());  // the driver's programs go with the driver

    s->m_mainproxy = nullptr;
    s->m_renderer = sv->gl;
}

} // namespace
