// Default add-on hooks: the engine's positional sounds, effect instances and
// lightning lines, and the object manager for beam objects.
#include "quorvath2/common/addonhooks.h"

#include "nq/fx/fxevent.h"
#include "nq/fx/nqtexturedline.h"
#include "nq/supervisor/sound3dobject.h"
#include "nq/supervisor/soundsource.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/oe/object.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"

namespace {

// Material of the lightning line: blend mode 3, texture loaded with flags 1.
constexpr uint32_t kLineMaterialFlags = 3;
constexpr uint32_t kLineTextureFlags = 1;
constexpr int kLineSegments = 10;
constexpr float kLineWidth = 0.1f;
constexpr float kLineJitter = 5.0f;
// Object command: the carrier's scene node (NQMeshObject**).
constexpr int kObjectSceneNode = 57;

// False without a supervisor or its sound driver; the engine then skips all sound work.
bool DefaultSoundOutput()
{
    NQSupervisor* sv = CurrentSupervisor();
    return sv && sv->m_sounddriver;
}

NQ3DObject* DefaultStartSound(const char* name)
{
    // A null name gives no sound.
    NQ3DSoundObject* sound = name ? NQ3DSoundObject::Create(name) : nullptr;
    if (sound)
        sound->AddPost(0);
    return sound;
}

void DefaultPlaceSound(NQ3DObject* sound, Object* ship)
{
    if (!sound || !ship)
        return;
    // Copies the ship's motion each step so the positional sound follows it.
    sound->m_position = ship->position;
    sound->m_orientation = ship->orientation;
    sound->m_velocity = ship->velocity;
    sound->m_angvelocity = ship->angvelocity;
}

NQSoundSource* VoiceOf(NQ3DObject* sound)
{
    // Every sound passed here must be an NQ3DSoundObject, as DefaultStartSound makes.
    auto* handle = static_cast<NQ3DSoundObject*>(sound)->m_handle;
    return handle ? handle->voice : nullptr;
}

void DefaultSetSoundRate(NQ3DObject* sound, float rate)
{
    if (NQSoundSource* voice = sound ? VoiceOf(sound) : nullptr)
        voice->SetParam(SNDP_RATE, rate);
}

void DefaultStopSound(NQ3DObject* sound, float fade)
{
    if (!sound)
        return;
    // The fade is set only when a voice exists; the sound is released in either case.
    if (NQSoundSource* voice = VoiceOf(sound))
        voice->SetParam(SNDP_FADEOUT, fade);
    static_cast<NQ3DSoundObject*>(sound)->Release();
}

NQ3DObject* DefaultCreateExhaust(const char* effect, float scale, Object* ship, const GVector& position)
{
    // When the ship has no scene node the effect is returned unattached, still positioned.
    auto* exhaust = new FXEvent(effect, scale, 0.0f);
    NQ3DObject* node = nullptr;
    if (ship && ship->Do(kObjectSceneNode, &node) && node)
        node->AddChild(exhaust);
    exhaust->m_position = position;
    exhaust->m_orientation = Quaternion{0.0f, 1.0f, 0.0f, 0.0f};
    return exhaust;
}

void DefaultExhaustState(NQ3DObject* exhaust, int state)
{
    static_cast<FXEvent*>(exhaust)->SetState(state);
}

void DefaultExhaustVelocity(NQ3DObject* exhaust, const GVector& velocity)
{
    static_cast<FXEvent*>(exhaust)->SetVelocity(&velocity);
}

void DefaultExhaustIntensity(NQ3DObject* exhaust, float intensity)
{
    static_cast<FXEvent*>(exhaust)->SetIntensity(intensity);
}

void DefaultRemoveExhaust(NQ3DObject* exhaust)
{
    if (!exhaust)
        return;
    // Detached from its parent first so the parent keeps no pointer to the deleted effect.
    if (exhaust->m_parent)
        exhaust->m_parent->RemoveChild(exhaust);
    delete exhaust;
}

NQObject* DefaultCreateLine(const char* texture, const GVector& mount)
{
    NQSupervisor* sv = CurrentSupervisor();
    // Without a supervisor the line is built with a null material.
    NQMaterial* material = sv ? sv->GetMaterial(nullptr) : nullptr;
    if (material) {
        for (float& c : material->diffuse)
            c = 1.0f;
        material->flags = kLineMaterialFlags;
        material->texturemap = texture ? sv->GetTexture(texture, kLineTextureFlags) : nullptr;
    }
    const GVector origin{0.0f, 0.0f, 0.0f};
    auto* line = new NQLightningLine(material, origin, origin, kLineSegments, kLineWidth, kLineJitter);
    // Both endpoints start at the mount, so the line is collapsed until lineEndpoints moves it.
    line->SetEndpoints(mount, mount);
    return line;
}

void DefaultLineEndpoints(NQObject* line, const GVector& start, const GVector& end)
{
    static_cast<NQLightningLine*>(line)->SetEndpoints(start, end);
}

void DefaultShowLine(NQObject* line, bool shown)
{
    if (shown)
        line->AddPost(NQPOST_SCENE_EFFECT);
    else
        line->RemovePost(NQPOST_SCENE_EFFECT);
}

void DefaultDeleteLine(NQObject* line)
{
    if (!line)
        return;
    // The material is taken before the line is deleted and released only if a supervisor still
    // exists.
    auto* lightning = static_cast<NQLightningLine*>(line);
    NQMaterial* material = lightning->GetMaterial();
    delete lightning;
    if (material && CurrentSupervisor())
        CurrentSupervisor()->ReleaseMaterial(material);
}

// Until the beam fence class offers its maker: an object of the definition
// at the position, added to the world, not anchored.
Object* DefaultMakeBeamFence(const char* name, const GVector& position, const GVector&, Object*)
{
    if (!gObjectManager || !TheObjectEngine || !name)
        return nullptr;
    // An unknown type name gives null; the direction and owner arguments are ignored.
    uint32_t type = gObjectManager->GetTypeID(name);
    if (type == kNoTypeId)
        return nullptr;
    _object state{};
    state.position = position;
    state.orientation = QuatIdentity();
    state.type = type;
    TheObjectEngine->AssignID(state.key, nullptr);
    Object* beam = gObjectManager->CreateObject(&state);
    if (beam)
        beam->AddToWorld(1);
    return beam;
}

int DefaultAutoAim() { return 1; }
// 0 means Force pushes a ship back above its speed limit.
int DefaultFlightMode() { return 0; }

const AddOnHooks kDefaults = {
    DefaultSoundOutput,    DefaultStartSound,      DefaultPlaceSound,      DefaultSetSoundRate,
    DefaultStopSound,      DefaultCreateExhaust,   DefaultExhaustState,    DefaultExhaustVelocity,
    DefaultExhaustIntensity, DefaultRemoveExhaust, DefaultCreateLine,      DefaultLineEndpoints,
    DefaultShowLine,       DefaultDeleteLine,      DefaultMakeBeamFence,   DefaultAutoAim,
    DefaultFlightMode,
};

// The live table, starting as the defaults; SetAddOnHooks overwrites it slot by slot.
AddOnHooks gHooks = kDefaults;

template <typename T>
void Take(T& slot, T wanted, T fallback)
{
    // A null hook falls back to the default.
    slot = wanted ? wanted : fallback;
}

}  // namespace

const AddOnHooks& GetAddOnHooks()
{
    return gHooks;
}

void SetAddOnHooks(const AddOnHooks* hooks)
{
    // A null table restores all defaults; in a partial table each null slot also returns to its
    // default, not to a hook set earlier.
    const AddOnHooks& h = hooks ? *hooks : kDefaults;
    Take(gHooks.soundOutput, h.soundOutput, kDefaults.soundOutput);
    Take(gHooks.startSound, h.startSound, kDefaults.startSound);
    Take(gHooks.placeSound, h.placeSound, kDefaults.placeSound);
    Take(gHooks.setSoundRate, h.setSoundRate, kDefaults.setSoundRate);
    Take(gHooks.stopSound, h.stopSound, kDefaults.stopSound);
    Take(gHooks.createExhaust, h.createExhaust, kDefaults.createExhaust);
    Take(gHooks.exhaustState, h.exhaustState, kDefaults.exhaustState);
    Take(gHooks.exhaustVelocity, h.exhaustVelocity, kDefaults.exhaustVelocity);
    Take(gHooks.exhaustIntensity, h.exhaustIntensity, kDefaults.exhaustIntensity);
    Take(gHooks.removeExhaust, h.removeExhaust, kDefaults.removeExhaust);
    Take(gHooks.createLine, h.createLine, kDefaults.createLine);
    Take(gHooks.lineEndpoints, h.lineEndpoints, kDefaults.lineEndpoints);
    Take(gHooks.showLine, h.showLine, kDefaults.showLine);
    Take(gHooks.deleteLine, h.deleteLine, kDefaults.deleteLine);
    Take(gHooks.makeBeamFence, h.makeBeamFence, kDefaults.makeBeamFence);
    Take(gHooks.autoAim, h.autoAim, kDefaults.autoAim);
    Take(gHooks.flightMode, h.flightMode, kDefaults.flightMode);
}
