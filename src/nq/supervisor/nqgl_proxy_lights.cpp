// The render-command proxy's eight light slots. The game thread's slots hold
// the engine's lights; each replay rebuilds the slot's render-side light
// (the main thread's own NQLight, placed at the light's world position and
// orientation) from the values recorded, and the driver sees only the
// render-side lights, under the slot numbers it gave them.
#include <cstring>

#include "nq/supervisor/nqgl_proxy.h"
#include "nq/supervisor/nqgl_proxy_int.h"

namespace {

// What the driver may read of a light, taken when the call is recorded.
struct LightValues {
    // Position and orientation are taken in world space at record time, and Apply writes them into
    // the render-side light's own position and orientation, so that light sits where the engine
    // light sits in the world.
    GVector position;  // world
    Quaternion orientation;  // world
    GVector scale;
    float radius;
    int32_t visible;
    uint32_t flags;
    int32_t kind;
    float colour[3];
    float range;
    float falloff[3];
    float coneParam;
    float coneAngle;
    float coneTerms[2];
};

// The record for an add or update: the proxy whose renderLights_ the replay writes, the proxy slot
// chosen on the game thread, and a snapshot of the values, so later changes to the engine light do
// not reach this replay.
struct LightArgs {
    NQGL_Proxy* proxy;
    int32_t slot;
    LightValues values;
};

// The record for a remove or enable; flag is read only by the enable replay, and remove records 0.
struct SlotArgs {
    NQGL_Proxy* proxy;
    int32_t slot;
    int32_t flag;
};

LightValues Capture(const NQLight& light)
{
    LightValues v;
    NQ3DObject::GetWorldTransform(&light, &v.position, &v.orientation);
    v.scale = light.m_scale;
    v.radius = light.m_radius;
    v.visible = light.m_visible;
    v.flags = light.m_flags;
    v.kind = light.m_kind;
    std::memcpy(v.colour, light.m_colour, sizeof v.colour);
    v.range = light.m_range;
    std::memcpy(v.falloff, light.m_falloff, sizeof v.falloff);
    v.coneParam = light.m_coneparam;
    v.coneAngle = light.m_coneangle;
    std::memcpy(v.coneTerms, light.m_coneterms, sizeof v.coneTerms);
    return v;
}

void Apply(NQLight* light, const LightValues& v)
{
    light->m_position = v.position;
    light->m_orientation = v.orientation;
    light->m_scale = v.scale;
    light->m_radius = v.radius;
    light->m_visible = v.visible;
    light->m_flags = v.flags;
    light->m_kind = v.kind;
    std::memcpy(light->m_colour, v.colour, sizeof v.colour);
    light->m_range = v.range;
    std::memcpy(light->m_falloff, v.falloff, sizeof v.falloff);
    light->m_coneparam = v.coneParam;
    light->m_coneangle = v.coneAngle;
    std::memcpy(light->m_coneterms, v.coneTerms, sizeof v.coneTerms);
}

// Built once, on the first call, from a default-constructed NQLight; every slot is reset to these
// values.
const LightValues& DefaultLight()
{
    static const LightValues values = Capture(NQLight());
    return values;
}

} // namespace

// The array is allocated only on the first call and reused afterwards; driverSlot -1 marks a slot
// the driver holds no light for.
void NQGL_Proxy::ResetRenderLights()
{
    if (!renderLights_)
        renderLights_ = std::make_unique<NQProxyLightSlot[]>(kLightSlots);
    for (int i = 0; i < kLightSlots; ++i) {
        Apply(&renderLights_[i].light, DefaultLight());
        renderLights_[i].driverSlot = -1;
    }
}

void NQGL_Proxy::RecordLight(NQReplayFunction replay, int slot, NQLight* light)
{
    LightArgs args = {this, slot, Capture(*light)};
    AppendCopy(replay, args);
}

void NQGL_Proxy::ReplayAddLight(NQGL* driver, void* args)
{
    LightArgs a = NQReadRecord<LightArgs>(args);
    NQProxyLightSlot& s = a.proxy->renderLights_[a.slot];
    Apply(&s.light, a.values);
    // The driver's number may differ from the proxy slot, for example proxy slot 2 as driver light
    // 0; it is kept so later update, enable and remove replays can translate.
    s.driverSlot = driver->AddLight(&s.light);
}

void NQGL_Proxy::ReplayUpdateLight(NQGL* driver, void* args)
{
    LightArgs a = NQReadRecord<LightArgs>(args);
    NQProxyLightSlot& s = a.proxy->renderLights_[a.slot];
    Apply(&s.light, a.values);
    // Uses the driverSlot that an earlier add replay stored, so it relies on the add record being
    // replayed before this one.
    driver->UpdateLight(s.driverSlot, &s.light);
}

void NQGL_Proxy::ReplayRemoveLight(NQGL* driver, void* args)
{
    SlotArgs a = NQReadRecord<SlotArgs>(args);
    NQProxyLightSlot& s = a.proxy->renderLights_[a.slot];
    driver->RemoveLight(s.driverSlot);
    // Resetting to the defaults keeps the removed light's values out of the slot's next use.
    Apply(&s.light, DefaultLight());
    s.driverSlot = -1;
}

void NQGL_Proxy::ReplayEnableLight(NQGL* driver, void* args)
{
    SlotArgs a = NQReadRecord<SlotArgs>(args);
    driver->EnableLight(a.proxy->renderLights_[a.slot].driverSlot, a.flag);
}

int NQGL_Proxy::AddLight(NQLight* light)
{
    if (!light)
        return -1;
    // The first slot free in lights_ wins and is returned at once, without waiting for a replay;
    // no check is made for a light already added, so adding it twice takes two slots, and a full
    // table gives -1.
    for (int slot = 0; slot < kLightSlots; ++slot) {
        if (lights_[slot])
            continue;
        lights_[slot] = light;
        RecordLight(ReplayAddLight, slot, light);
        return slot;
    }
    return -1;
}

// Slots outside 0..7 and free slots are ignored.
void NQGL_Proxy::RemoveLight(int slot)
{
    if (slot < 0 || slot >= kLightSlots || !lights_[slot])
        return;
    // The slot is freed at once so the next AddLight can reuse it; its remove record comes earlier
    // in the stream than that add record, so the replay also sees the remove first.
    lights_[slot] = nullptr;
    SlotArgs args = {this, slot, 0};
    AppendCopy(ReplayRemoveLight, args);
}

void NQGL_Proxy::EnableLight(int slot, int flag)
{
    if (slot < 0 || slot >= kLightSlots || !lights_[slot])
        return;
    SlotArgs args = {this, slot, flag};
    AppendCopy(ReplayEnableLight, args);
}

void NQGL_Proxy::UpdateLight(int slot, NQLight* light)
{
    if (slot < 0 || slot >= kLightSlots || !lights_[slot] || !light)
        return;
    // lights_[slot] is not replaced; only the given light's current values are recorded for the
    // slot.
    RecordLight(ReplayUpdateLight, slot, light);
}

NQLight* NQGL_Proxy::GetLight(int slot)
{
    // Answers with the engine light the game thread added, never the render-side copy.
    return slot >= 0 && slot < kLightSlots ? lights_[slot] : nullptr;
}
