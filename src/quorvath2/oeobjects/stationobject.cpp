// StationObject (drawn in stationobject.h).
#include "quorvath2/oeobjects/stationobject.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "nq/display/gimage.h"
#include "nq/encode/encbuf.h"
#include "nq/supervisor/nqmesh.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/paramread.h"
#include "quorvath2/oeobjects/stdobjecthooks.h"
#include "quorvath2/oeobjects/stdweapon.h"

namespace {

// Passed as the encoding context of each field; DecodeState reads each field with the same context
// that EncodeState wrote it with.
constexpr int kCtxNumber = 0;
constexpr int kCtxColour = 20;
// Hardpoint type that marks a mesh node as an anchor for a damage effect in BuildDamageEffects.
constexpr int kDamageEffectNode = 5;
constexpr uint32_t kMaxHitPoints = 0xffffffffu;

OEObject* MakeStation(const ParameterTable& params)
{
    return new StationObject(params);
}
// Runs during static initialisation and registers MakeStation as the factory for the
// "StationObject" class name; StationObjectRegistered only reports the result.
const bool kRegistered = RegisterPrototypeClass("StationObject", MakeStation);

uint32_t ReadHitPoints(const ParameterTable& params)
{
    // A missing key gives 0, which turns off both the damage display and damage handling.
    return static_cast<uint32_t>(ParamInt(params, "HitPoints", 0));
}

void Detach(NQ3DObject* effect)
{
    // Only effects that currently hang on a parent are removed, so it can be called on effects
    // that were never attached.
    if (effect && effect->m_parent)
        effect->m_parent->RemoveChild(effect);
}

// |trunc(v)| as a whole number; values beyond the hit-point range (and NaN)
// count as the whole range.
uint64_t WholeMagnitude(float v)
{
    // Example: -3.9 gives 3. Both 5e9 and NaN fail the comparison below and give 0xffffffff.
    const float a = std::fabs(v);
    if (!(a < 4294967296.0f))
        return kMaxHitPoints;
    return static_cast<uint64_t>(a);
}

const std::vector<NQMeshNode*>* HierarchyOf(NQMeshObject* meshObject)
{
    // Uses the first level's mesh hierarchy. Returns nullptr if there is no mesh object, no level,
    // or no mesh on that level.
    if (!meshObject || meshObject->m_levels.empty() || !meshObject->m_levels.front().mesh)
        return nullptr;
    return &meshObject->m_levels.front().mesh->m_hierarchy;
}

}  // namespace

bool StationObjectRegistered()
{
    return kRegistered;
}

StationObject::StationObject(const ParameterTable& params) : FixedObject(params), m_health{}
{
    // A new station starts at full health.
    m_health.maxHitPoints = m_health.hitPoints = ReadHitPoints(params);
    BuildDamageEffects();
}

StationObject::StationObject(const StationObject& other) : FixedObject(other), m_health(other.m_health)
{
    // BuildDamageEffects makes no effects for a zero maximum, so a source with no hit points has
    // nothing to clone.
    if (m_health.maxHitPoints == 0)
        return;
    for (const ShipDamageEffect& damage : other.m_damageeffects) {
        // Each clone starts detached even when the source's effect hangs on its mesh; the next
        // UpdateDamageEffects hangs it on this object's mesh.
        auto* copy = dynamic_cast<NQ3DObject*>(damage.effect->Clone());
        if (copy)
            m_damageeffects.push_back(ShipDamageEffect{copy, damage.healthIndex, false});
    }
}

StationObject::~StationObject()
{
    DeleteDamageEffects();
}

Object* StationObject::Clone()
{
    return new StationObject(*this);
}

void StationObject::ReadParameters(const ParameterTable& params)
{
    // The old effects are deleted before the base reads the parameters, so that they are rebuilt
    // from whatever mesh the base reading leaves in place.
    DeleteDamageEffects();
    FixedObject::ReadParameters(params);
    m_health.maxHitPoints = ReadHitPoints(params);
    // The current value is kept unless it exceeds the new maximum: 800 of an old 1000 becomes 500
    // when the new maximum is 500.
    m_health.hitPoints = std::min(m_health.hitPoints, m_health.maxHitPoints);
    BuildDamageEffects();
}

// ---------------------------------------------------------------------------
// Damage effects

void StationObject::BuildDamageEffects()
{
    const std::vector<NQMeshNode*>* nodes = HierarchyOf(m_meshobject);
    if (m_health.maxHitPoints == 0 || !nodes)
        return;
    const StdObjectHooks& hooks = GetStdObjectHooks();
    for (const NQMeshNode* node : *nodes) {
        // Only nodes with integer 0 and a property text that does not start with a digit are
        // parsed as hardpoints.
        if (!node || node->integer != 0 || !node->property || isdigit(static_cast<unsigned char>(node->property[0])))
            continue;
        HardpointText text;
        ParseHardpointText(node->property, &text);
        if (text.type != kDamageEffectNode)
            continue;
        NQ3DObject* effect = hooks.createEffect(text.name, text.scale, 0.0f);
        if (!effect)
            continue;
        effect->m_position = node->position;
        effect->m_orientation = node->orientation;
        hooks.setEffectIntensity(effect, 1.0f);
        // Stored detached. The node's index decides from which display level down the effect is
        // shown.
        m_damageeffects.push_back(ShipDamageEffect{effect, text.index, false});
    }
}

void StationObject::DeleteDamageEffects()
{
    for (ShipDamageEffect& damage : m_damageeffects) {
        // Each effect is detached before it is deleted, so that no mesh keeps a pointer to a
        // deleted child.
        Detach(damage.effect);
        delete damage.effect;
    }
    m_damageeffects.clear();
}

int StationObject::DisplayLevel() const
{
    // The maximum must not be 0, which UpdateDamageEffects checks. Example: 650 of 1000 gives
    // 0.65, which is below 0.7, so the level is 6.
    const float fraction = static_cast<float>(m_health.hitPoints) / static_cast<float>(m_health.maxHitPoints);
    if (fraction >= kFullDisplayFraction)
        return kFullDisplayLevel;
    return static_cast<int>(fraction * 10.0f);
}

void StationObject::UpdateDamageEffects()
{
    if (m_health.maxHitPoints == 0)
        return;
    const int level = DisplayLevel();
    for (ShipDamageEffect& damage : m_damageeffects) {
        // At level 6, effects with index 6 and above are shown. Lower health gives a lower level,
        // so more effects are shown. Without a mesh object, every effect is detached.
        const bool wanted = damage.healthIndex >= level && m_meshobject;
        if (wanted == damage.attached)
            continue;
        Detach(damage.effect);
        if (wanted)
            m_meshobject->AddChild(damage.effect);
        damage.attached = wanted;
    }
}

// ---------------------------------------------------------------------------
// Health

uint8_t StationObject::HealthByte(uint32_t current, uint32_t maximum)
{
    // Example: 300 of 1000 gives 76500 / 1000 = 76. A current value above the maximum is capped at
    // 255.
    const uint64_t byte = uint64_t{current} * 255u / maximum;
    return static_cast<uint8_t>(std::min<uint64_t>(byte, 255u));
}

uint32_t StationObject::HitPointsOfByte(uint32_t maximum, uint8_t byte)
{
    // The byte 76 with a maximum of 1000 gives 76000 / 255 = 298.
    return static_cast<uint32_t>(uint64_t{maximum} * byte / 255u);
}

uint32_t StationObject::AfterDamage(uint32_t current, const DamageRecord& record)
{
    int64_t amount = 0;
    // Example: the vector {2.7, -3.2, 0.5} sums to 2 + 3 + 0 = 5. The sum of three capped values
    // fits in int64.
    for (float component : record.vector)
        amount += static_cast<int64_t>(WholeMagnitude(component));
    const int64_t after = int64_t{current} - int64_t{record.sign} * amount;
    // With sign -1 the amount is added as a repair. The result is clamped, so 3 - 5 gives 0.
    return static_cast<uint32_t>(std::clamp<int64_t>(after, 0, kMaxHitPoints));
}

void StationObject::TakeHealth(const ShipHealth& health)
{
    // Only the current hit points are taken; the maximum stays as read from the parameters.
    m_health.hitPoints = health.hitPoints;
    if (IsValid() && TheObjectEngine)
        TheObjectEngine->QueueUpdate(this);
    UpdateDamageEffects();
}

// ---------------------------------------------------------------------------
// Colour

void StationObject::SetColor(const float srgb[4])
{
    if (!m_meshobject)
        return;
    // The linear tint is also written as the "Color" shader value, so the shader sees the new
    // colour.
    SRGBToLinearColor(srgb, m_meshobject->m_tint);
    m_meshobject->m_shadervalues["Color"] = m_meshobject->m_tint;
}

void StationObject::GetColor(float srgb[4]) const
{
    // Without a mesh the output is left untouched, so EncodeState sends its zero-initialised
    // colour.
    if (m_meshobject)
        LinearToSRGBColor(m_meshobject->m_tint, srgb);
}

// ---------------------------------------------------------------------------
// Commands

long StationObject::DoCommand(int command, void* arg)
{
    switch (command) {
    case 6:
        if (arg)
            *static_cast<int32_t*>(arg) = static_cast<int32_t>(m_health.maxHitPoints);
        break;
    case 7:
        // Hands out a pointer to the live record, so a caller can change the health directly.
        if (arg)
            *static_cast<ShipHealth**>(arg) = &m_health;
        break;
    case 10:
        // Damage is ignored for a zero maximum. Only the hit points change here; the effects are
        // not refreshed.
        if (arg && m_health.maxHitPoints != 0)
            m_health.hitPoints = AfterDamage(m_health.hitPoints, *static_cast<const DamageRecord*>(arg));
        break;
    case 58:
        if (arg)
            TakeHealth(*static_cast<const ShipHealth*>(arg));
        break;
    case 79:
        if (arg)
            SetColor(static_cast<const float*>(arg));
        // Colour commands are answered here and are not passed on to the base.
        return 1;
    case 80:
        if (arg)
            GetColor(static_cast<float*>(arg));
        return 1;
    default:
        break;
    }
    return FixedObject::DoCommand(command, arg);
}

// ---------------------------------------------------------------------------
// Network state

void StationObject::EncodeState(EncodeBuffer* buffer)
{
    WGAFObject::EncodeState(buffer);
    float srgb[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GetColor(srgb);
    buffer->PutVector3fv(srgb, kCtxColour);
    // The byte is written only for a nonzero maximum, and DecodeState reads it under the same
    // test. Both ends must therefore agree on whether the maximum is zero for the stream to stay
    // aligned.
    if (m_health.maxHitPoints != 0)
        buffer->PutUInt8(HealthByte(m_health.hitPoints, m_health.maxHitPoints), kCtxNumber);
}

void StationObject::DecodeState(EncodeBuffer* buffer)
{
    WGAFObject::DecodeState(buffer);
    // Alpha is preset to 1 because only three components are read into the array.
    float srgb[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    buffer->GetVector3fv(srgb, kCtxColour);
    SetColor(srgb);
    if (m_health.maxHitPoints == 0)
        return;
    m_health.hitPoints = HitPointsOfByte(m_health.maxHitPoints, buffer->GetUInt8(kCtxNumber));
    UpdateDamageEffects();
}
