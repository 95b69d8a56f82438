// Shader programs and the effect registry: the program factories, the
// program-file rule, compiling and linking on the real driver, and the
// supervisor's registry of effects by {kind, name} (shaders.h).
//
// An effect's life:
//
//   factory --CreateEffect--> compiled (registered by LoadShaders)
//       |                        |  ReloadShaders: program dropped and
//       no program: deleted      |  compiled again, same object
//                                v
//                       wrapped for the main proxy (multithreaded)
//                                |  driver switch: wrapper deleted
//                                v
//                       FreeEffects at shutdown: deleted
#include "nq/supervisor/shaders.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "nq/kernel/clock.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/nqeffect.h"
#include "nq/supervisor/nqgl_proxy_objects.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Written while a program source is loaded, read by every thread that
// applies effects.
std::atomic<int> g_maxShaderLights{10};
// The client's limit; 0: none. Set once before the window opens.
std::atomic<int> g_shaderLightLimit{0};

constexpr size_t kFileNameSize = 256;
// Larger program files are refused as damaged.
constexpr long kMaxSourceBytes = 16L << 20;

template <class Effect, int VertexFormat>
NQEffect* MakeEffect()
{
    NQEffect* effect = new Effect;
    effect->m_vertexFormat = VertexFormat;
    return effect;
}

const char* KindName(int kind)
{
    return kind == NQEFFECT_VERTEX ? "vertex" : kind == NQEFFECT_FRAGMENT ? "fragment" : "linked";
}

// The concatenated names of a linked pair, as its registry key.
std::string PairName(const NQEffect* vertex, const NQEffect* fragment)
{
    return std::string(vertex->m_name) + fragment->m_name;
}

// Deletes an effect that failed, unless something else holds it.
void DropEffect(NQEffect* effect)
{
    if (effect->m_refcount-- <= 1) {
        NQFree(effect->m_name);
        delete effect;
    }
}

} // namespace

const ProgramFactoryEntry kProgramFactories[kProgramFactoryCount] = {
    {"GenericVPClassFactory", MakeEffect<NQVPEffect, NQVF_PNT>},
    {"GenericV2PClassFactory", MakeEffect<NQVPEffect, NQVF_PNTT>},
    {"Dot3ClassFactory", MakeEffect<NQdot3Effect, NQVF_PNT_TB>},
    {"Dot3V2PClassFactory", MakeEffect<NQdot3Effect, NQVF_PNTT_TB>},
    {"GenericFPClassFactory", MakeEffect<NQFPEffect, 0>},
    {"GlowVPClassFactory", MakeEffect<NQGlowEffect, NQVF_PCT>},
    {"GlowFPClassFactory", MakeEffect<NQFPGlowEffect, 0>},
    {"ShadowBlurVPClassFactory", MakeEffect<NQShadowBlurEffect, NQVF_PCT>},
    {"ShadowBlurFPClassFactory", MakeEffect<NQFPShadowBlurEffect, 0>},
    {"OculusRiftDistortionVPClassFactory", MakeEffect<NQOculusRiftEffect, NQVF_PCT>},
    {"OculusRiftDistortionFPClassFactory", MakeEffect<NQFPOculusRiftEffect, 0>},
};

int NQMaxShaderLights()
{
    int lights = g_maxShaderLights.load(std::memory_order_relaxed);
    int limit = g_shaderLightLimit.load(std::memory_order_relaxed);
    return limit > 0 && lights > limit ? limit : lights;
}

void NQSetShaderLightLimit(int limit)
{
    g_shaderLightLimit.store(limit > 0 ? limit : 0);
}

// ---------------------------------------------------------------------------
// Factories and sources

void NQSupervisor::RegisterProgramFactory(const char* name, ProgramFactory factory, int kind)
{
    if (!name)
        return;
    NQProgramFactories& entry = m_programFactories[name];
    if (kind == NQEFFECT_VERTEX)
        entry.vertex = factory;
    else if (kind == NQEFFECT_FRAGMENT)
        entry.fragment = factory;
}

// Opens the program file of name by the rule in shaders.h; the opened name
// goes to fileName.
RaylibFile* NQSupervisor::OpenShaderSource(const char* name, char* fileName, size_t size)
{
    const char* suffix = m_directvideodriver ? m_directvideodriver->GetProgramSuffix(name, NQEFFECT_VERTEX) : nullptr;
    RaylibFile* file = nullptr;
    if (suffix) {
        g_maxShaderLights.store(m_directvideodriver->GetState(NQGL_STATE_MAX_SHADER_LIGHTS));
        m_programCapability23 = m_directvideodriver->GetState(NQGL_STATE_SHADOW_SUPPORT);
        m_programCapability24 = m_directvideodriver->GetState(NQGL_STATE_PROGRAM_CAPABILITY);
        snprintf(fileName, size, m_doinstancing ? "%s%s.%d.%d.%d" : "%s%s.%d.%d.%d.n", name, suffix,
                 NQMaxShaderLights(), m_programCapability23, m_programCapability24);
        file = rlfopen(fileName, "rb", nullptr);
        if (!file) {
            snprintf(fileName, size, "%s%s", name, suffix);
            file = rlfopen(fileName, "rb", nullptr);
        }
    }
    if (!file) {
        snprintf(fileName, size, "%s", name);
        file = rlfopen(fileName, "rb", nullptr);
    }
    return file;
}

char* NQSupervisor::LoadShaderSource(const char* name, int* length)
{
    *length = 0;
    if (!name)
        return nullptr;
    if (!rlIsSafeRelativeName(name)) {
        LogPrintf(GetGameLog(), "Refusing shader program name '%s'\n", name);
        return nullptr;
    }
    char fileName[kFileNameSize];
    RaylibFile* file = OpenShaderSource(name, fileName, sizeof fileName);
    if (!file)
        return nullptr;
    long size = rlfseek(file, 0, SEEK_END) == 0 ? rlftell(file) : -1;
    if (size < 0 || size > kMaxSourceBytes || rlfseek(file, 0, SEEK_SET) != 0) {
        LogPrintf(GetGameLog(), "Shader program file '%s' has no usable size\n", fileName);
        rlfclose(file);
        return nullptr;
    }
    char* text = static_cast<char*>(NQMalloc(size_t(size) + 1));
    size_t got = size ? rlfread(text, 1, size_t(size), file) : 0;
    rlfclose(file);
    if (got != size_t(size)) {
        LogPrintf(GetGameLog(), "Shader program file '%s' is truncated (%zu of %ld bytes)\n", fileName, got, size);
        NQFree(text);
        return nullptr;
    }
    text[size] = '\0';
    *length = static_cast<int>(size);
    return text;
}

// ---------------------------------------------------------------------------
// Compiling and linking (on the real driver)

void NQSupervisor::CompileEffect(NQEffect* effect, const char* text, int length)
{
    if (!effect || effect->m_program)
        return;
    NQGL* driver = m_directvideodriver;
    if (!driver)
        return;
    if (effect->m_kind == NQEFFECT_LINKED) {
        auto* pair = dynamic_cast<NQFullEffect*>(effect);
        NQEffect* vertex = pair ? pair->GetVertexEffect() : nullptr;
        NQEffect* fragment = pair ? pair->GetFragmentEffect() : nullptr;
        effect->m_program = driver->LinkProgram(vertex ? vertex->m_program : nullptr,
                                                fragment ? fragment->m_program : nullptr);
        effect->AcquireParameters(driver);
        return;
    }
    if (!text)
        return;
    if (effect->m_kind == NQEFFECT_VERTEX)
        effect->m_program = driver->CreateVertexProgram(text, static_cast<uint32_t>(length), effect->m_vertexFormat);
    else if (effect->m_kind == NQEFFECT_FRAGMENT)
        effect->m_program = driver->CreateFragmentProgram(text, static_cast<uint32_t>(length));
    effect->AcquireParameters(driver);
}

NQEffect* NQSupervisor::CreateEffect(const char* name, int kind, const char* text, int length)
{
    auto found = name ? m_programFactories.find(name) : m_programFactories.end();
    if (found == m_programFactories.end())
        return nullptr;
    ProgramFactory factory = kind == NQEFFECT_VERTEX     ? found->second.vertex
                             : kind == NQEFFECT_FRAGMENT ? found->second.fragment
                                                         : nullptr;
    NQEffect* effect = factory ? factory() : nullptr;
    if (!effect)
        return nullptr;
    effect->m_refcount += 1;
    effect->m_name = NQStrDup(name);
    effect->m_program = nullptr;
    effect->m_kind = kind;
    CompileEffect(effect, text, length);
    if (effect->m_program)
        return effect;
    if (m_directvideodriver && !text)
        LogPrintf(GetGameLog(), "No program file for shader '%s'\n", name);
    else if (m_directvideodriver)
        LogPrintf(GetGameLog(), "Shader '%s' has no %s program the driver accepts\n", name, KindName(kind));
    DropEffect(effect);
    return nullptr;
}

NQEffect* NQSupervisor::CreateLinkedEffect(NQEffect* vertex, NQEffect* fragment)
{
    if (!vertex || !fragment)
        return nullptr;
    NQFullEffect* effect = new NQFullEffect(vertex, fragment);
    effect->m_refcount += 1;
    effect->m_name = NQStrDup(PairName(vertex, fragment).c_str());
    if (m_directvideodriver) {
        effect->m_program = m_directvideodriver->LinkProgram(vertex->m_program, fragment->m_program);
        effect->AcquireParameters(m_directvideodriver);
        if (effect->m_program)
            return effect;
        LogPrintf(GetGameLog(), "Shader '%s' does not link with '%s'\n", vertex->m_name, fragment->m_name);
    }
    DropEffect(effect);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Loading

NQEffect* NQSupervisor::RegisteredEffect(int kind, const char* name)
{
    auto found = m_effects.find(NQEffectKey{kind, name});
    return found == m_effects.end() ? nullptr : found->second;
}

// The registered effect of kind for the program, created when missing.
NQEffect* NQSupervisor::LoadEffect(const char* name, int kind, const char* text, int length)
{
    NQEffect* effect = RegisteredEffect(kind, name);
    if (!effect && (effect = CreateEffect(name, kind, text, length)))
        m_effects[NQEffectKey{kind, effect->m_name}] = effect;
    return effect;
}

int NQSupervisor::LoadShaders()
{
    for (const auto& [name, factories] : m_programFactories) {
        if (!ProgressTick(__FILE__, __LINE__))
            return 0;
        int length;
        char* text = LoadShaderSource(name.c_str(), &length);
        NQEffect* vertex = factories.vertex ? LoadEffect(name.c_str(), NQEFFECT_VERTEX, text, length) : nullptr;
        NQEffect* fragment = factories.fragment ? LoadEffect(name.c_str(), NQEFFECT_FRAGMENT, text, length) : nullptr;
        NQFree(text);
        if (!vertex || !fragment || RegisteredEffect(NQEFFECT_LINKED, PairName(vertex, fragment).c_str()))
            continue;
        if (NQEffect* pair = CreateLinkedEffect(vertex, fragment))
            m_effects[NQEffectKey{NQEFFECT_LINKED, pair->m_name}] = pair;
    }
    return 1;
}

// Key order compiles every vertex and fragment program before the linked
// pairs, which link their parts' new programs.
void NQSupervisor::ReloadShaders()
{
    for (auto& entry : m_effects)
        entry.second->m_program = nullptr;
    for (auto& entry : m_effects) {
        if (!ProgressTick(__FILE__, __LINE__))
            return;
        NQEffect* effect = entry.second;
        int length;
        char* text = LoadShaderSource(effect->m_name, &length);
        CompileEffect(effect, text, length);
        NQFree(text);
    }
    if (!m_effects.empty())
        LoadShaders();
}

// ---------------------------------------------------------------------------
// Look-ups

NQEffect* NQSupervisor::FindEffect(const char* name, int kind)
{
    NQEffect* effect = name ? RegisteredEffect(kind, name) : nullptr;
    if (effect)
        effect->m_refcount += 1;
    return effect;
}

NQEffect* NQSupervisor::LinkEffects(NQEffect* vertex, NQEffect* fragment)
{
    if (!vertex || !fragment)
        return nullptr;
    NQEffect* effect = RegisteredEffect(NQEFFECT_LINKED, PairName(vertex, fragment).c_str());
    if (effect)
        effect->m_refcount += 1;
    return effect;
}

void NQSupervisor::ReleaseEffect(NQEffect*) {}

// The driver's programs go with the driver; the main proxy's wrappers of
// them go with their effects.
void NQSupervisor::FreeEffects()
{
    NQEffectRegistry effects;
    effects.swap(m_effects);
    for (auto& entry : effects) {
        NQEffect* effect = entry.second;
        if (dynamic_cast<NQGLEffect_Proxy*>(effect->m_program))
            DeleteGLEffect(m_renderer, effect->m_program);
        NQFree(effect->m_name);
        delete effect;
    }
}

// ---------------------------------------------------------------------------
// The main proxy

// Every compiled program gets a wrapper that records its setters on the
// main proxy; a linked pair's parts hold the pair's program, so the pair
// acquires its parameters again.
void NQSupervisor::WrapEffectsForProxy()
{
    if (!m_mainproxy || !m_renderer)
        return;
    for (auto& entry : m_effects) {
        NQEffect* effect = entry.second;
        if (!effect->m_program || dynamic_cast<NQGLEffect_Proxy*>(effect->m_program))
            continue;
        if (effect->m_kind == NQEFFECT_LINKED)
            effect->ReleaseParameters(m_renderer);
        effect->m_program = NQGLEffect_Proxy::Create(m_renderer, effect->m_program);
        if (effect->m_kind == NQEFFECT_LINKED)
            effect->AcquireParameters(m_renderer);
    }
}

// Before a driver switch: the wrappers go; the driver's own programs go with
// the driver.
void NQSupervisor::ReleaseEffectPrograms()
{
    for (auto& entry : m_effects) {
        NQEffect* effect = entry.second;
        effect->ReleaseParameters(m_renderer);
        if (dynamic_cast<NQGLEffect_Proxy*>(effect->m_program))
            DeleteGLEffect(m_renderer, effect->m_program);
        effect->m_program = nullptr;
    }
}
