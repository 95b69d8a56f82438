/*
 * Builds the player's view each frame: where the eye sits, which way it faces, and where the sound
 * listener stands, in one of several camera modes. All modes share the file-scope state, view and
 * hook table. ApplyCameraMode stores a mode and runs its Enter function, which seeds the offsets
 * and orientations that the matching per-frame Update function then moves on. UpdateCamera lets a
 * running cinematic fill the view instead, copies the result into the supervisor's listener and
 * keeps the backdrop on the eye. The station camera, a fixed-world orientation chosen by a script
 * setting, and four Lua functions of the Game table complete the set.
 */
#include "quorvath3/playercamera.h"

#include <algorithm>

#include <lua.hpp>

#include "nq/fx/fxbackdrop.h"
#include "nq/input/inputmanager.h"
#include "nq/kernel/clock.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqpmesh.h"
#include "nq/supervisor/supervisor.h"
#include "nq/utils/mtrand.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/commonlua/luna.h"
#include "quorvath2/oe/object.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath3/cinematics.h"
#include "quorvath3/clientbackdrop.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientengine.h"

namespace {

CameraHooks g_hooks;
CameraState g_state;
CameraView g_view;

constexpr int kStationBlip = 11;
constexpr float kStationRadiusLimit = 180;

Matrix3 Identity()
{
    Matrix3 m;
    Matrix3Identity(&m);
    return m;
}

Object* ControlledShip()
{
    return g_hooks.ControlledShip ? g_hooks.ControlledShip() : nullptr;
}

bool Valid(Object* object) { return object && object->IsValid(); }

void ShowModel(Object* object, bool show)
{
    // Static so the pointer stays valid after the call; showing passes a pointer to 1, hiding
    // passes null.
    static int shown = 1;
    if (object)
        object->Do(1, show ? &shown : nullptr);
}

float FieldOfViewSetting() { return GetClientVariableStorage().fov; }

void SetSupervisorFieldOfView()
{
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->SetFieldOfView(FieldOfViewSetting());
}

int Action(int index)
{
    InputManager* im = GetInputManager();
    return im ? im->GetActionValue(index) : 0;
}

bool MouseLook()
{
    InputManager* im = GetInputManager();
    return im && im->GetMouseLookMode();
}

void TakeInputFocus(bool notify)
{
    if (!notify)
        return;
    if (InputManager* im = GetInputManager())
        im->SetFocus();
}

void ResetSteering()
{
    if (g_hooks.ResetSteeringIntegrals)
        g_hooks.ResetSteeringIntegrals();
}

// Position and axes come from the scene mesh's world transform, not from the object's orientation
// field.
void MeshTransform(NQMeshObject* mesh, GVector* position, Matrix3* orientation)
{
    Quaternion q;
    NQ3DObject::GetWorldTransform(mesh, position, &q);
    *orientation = ShipAxes(q);
}

// The first world object (local, then remote, in list order) that is a
// station: "RadarBlip" 11 and a radius below 180.
Object* FindStation()
{
    ObjectEngine* oe = GetClientObjectEngine();
    if (!oe)
        return nullptr;
    // Local objects are searched before remote ones, and the first match wins.
    for (ObjectTable* table : {&oe->local_objects, &oe->remote_objects}) {
        for (ObjectTableNode* n = table->First(); n != table->End(); n = n->next) {
            Object* o = n->object;
            int32_t blip = 0;
            if (o && o->Do(84, &blip) && blip == kStationBlip && ObjectRadius(o) < kStationRadiusLimit)
                return o;
        }
    }
    return nullptr;
}

// Rows right, up, forward from a forward direction and an up hint.
void LookAlong(Matrix3* out, const GVector& forward, const GVector& upHint)
{
    // Example: forward (0,0,1) and hint (0,1,0) give right (1,0,0) and up (0,1,0); a tilted hint
    // is replaced by its part perpendicular to forward.
    GVector right = NormalizeOrZero(Cross(upHint, forward));
    GVector up = NormalizeOrZero(Cross(forward, right));
    SetRows(out, right, up, forward);
}

void SetListener(const CameraView& view, const GVector& velocity)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv)
        return;
    sv->m_listenerPosition = view.listener;
    sv->m_listenerVelocity = velocity;
    sv->m_listenerOrientation = view.orientation;
}

void PlaceEye(CameraView* view, const GVector& eye)
{
    view->eye = eye;
    view->listener = eye;
}

// ---- Entering views

void EnterCockpitView()
{
    // Entering the cockpit or chase view lifts the control suspension that the free camera sets,
    // and clears leftover steering integrals through the hook.
    ResetSteering();
    g_state.controlsSuspended = false;
    SetSupervisorFieldOfView();
    Object* ship = ControlledShip();
    if (!Valid(ship) || !ObjectMesh(ship))
        return;
    ShowModel(ship, false);
    g_state.viewOrientation = ObjectOrientation(ship);
    g_state.referenceOrientation = g_state.viewOrientation;
    if (g_state.fixedWorld) {
        // The exit-station flag is consumed on every fixed-world entry, even when keepOrientation
        // then returns early and leaves the stored fixed-world orientation and cockpitRefresh
        // untouched.
        bool exitStation = TakeExitStationFlag();
        if (!exitStation && g_state.keepOrientation) {
            g_state.lookDirection = Row(g_state.viewOrientation, 2);
            return;
        }
        g_state.fixedWorldOrientation = ComputeFixedWorldOrientation(g_state.viewOrientation);
    } else {
        g_state.fixedWorldOrientation = ObjectOrientation(ship);
    }
    g_state.cockpitRefresh = true;
    g_state.lookDirection = Row(g_state.viewOrientation, 2);
}

void EnterChaseView()
{
    ResetSteering();
    g_state.controlsSuspended = false;
    SetSupervisorFieldOfView();
    Object* ship = ControlledShip();
    if (!Valid(ship) || !ObjectMesh(ship))
        return;
    ShowModel(ship, true);
    // Example: radius 10 gives d = 20, so the eye starts 6.67 along the ship's up and 20 behind
    // it.
    float d = 2 * ObjectRadius(ship);
    Matrix3 m = ObjectOrientation(ship);
    g_state.viewOrientation = m;
    g_state.chaseOffset = Row(m, 1) * (d * 0.33333334f) - Row(m, 2) * d;
    // Orbit mode enters here too and starts from this offset and orbitAxis.
    g_state.chaseOffsetVelocity = {0, 0, 0};
    g_state.lookDirection = Row(m, 2);
    g_state.orbitAxis = Row(m, 1);
}

void EnterAttachedView()
{
    if (g_state.attached)
        g_state.viewOrientation = ObjectOrientation(g_state.attached);
    g_state.lookDirection = {0, 0, 0};
    SetSupervisorFieldOfView();
    if (g_hooks.EnterTurretView)
        g_hooks.EnterTurretView();
    ShowModel(ControlledShip(), true);
}

void EnterFreeView(const CameraView* view)
{
    g_state.controlsSuspended = true;
    Object* ship = ControlledShip();
    if (!Valid(ship))
        return;
    ShowModel(ship, true);
    // The free camera starts from the view's last orientation, and UpdateFreeView moves on from
    // its current eye, so switching does not jump; without a valid ship the orientation is not
    // copied.
    QuatFromMatrix3(&g_state.freeOrientation, view->orientation);
}

// ---- Per-frame views

// Mouse look turns the view; without it the look axes feed the steering.
void MouseLookOrSteer(float frameTime)
{
    if (!MouseLook()) {
        // Without mouse look the look axes only feed steering: an action value of 250 adds 0.5.
        g_state.steerX += Action(kActionLookX) / 500.0f;
        g_state.steerY += Action(kActionLookY) / 500.0f;
        return;
    }
    Matrix3& v = g_state.viewOrientation;
    GVector look;
    // Yaw about the view's up row by X/4000, then pitch about its right row by Y/4000; right and
    // up are rebuilt from the old up to keep the rows perpendicular.
    RotateGVectorAxisAngle(&look, g_state.lookDirection, Row(v, 1), Action(kActionLookX) / 4000.0f);
    RotateGVectorAxisAngle(&look, look, Row(v, 0), Action(kActionLookY) / 4000.0f);
    GVector forward = NormalizeOrZero(look);
    GVector right = NormalizeOrZero(Cross(Row(v, 1), forward));
    GVector up = Cross(forward, right);
    // Roll scales with frame time and is applied to up about forward with its sign flipped, before
    // right is rebuilt from the rolled up.
    float roll = (Action(kActionRotateCCW) + Action(kActionRoll) - Action(kActionRotateCW)) / 750.0f * frameTime;
    RotateGVectorAxisAngle(&up, up, forward, -roll);
    up = NormalizeOrZero(up);
    right = NormalizeOrZero(Cross(up, forward));
    SetRows(&v, right, up, forward);
    g_state.lookDirection = forward;
}

void UpdateTurboShake(Object* ship, CameraView* view, float frameTime)
{
    float turbo = 0;
    ship->Do(118, &turbo);
    if (turbo != 0) {
        // While Do 118 reports nonzero, a new random shake vector is drawn whenever the 0.01 timer
        // runs out, and it is held in between.
        if (g_state.shakeTimer > 0) {
            g_state.shakeTimer -= frameTime;
        } else {
            g_state.shakeTimer = 0.01f;
            RandomGVector(&g_state.shakeVector, 0.005f, -1, 1);
        }
        // The fade reaches 0 after one unit of frame time of continuous turbo, which ends the
        // shake; stopping turbo resets it to 1 for the next burst.
        if (g_state.shakeFade > 0)
            g_state.shakeFade = std::max(0.0f, g_state.shakeFade - frameTime);
    } else {
        g_state.shakeTimer = 0;
        g_state.shakeVector = {0, 0, 0};
        g_state.shakeFade = 1;
    }
    view->shake = g_state.shakeVector * g_state.shakeFade;
}

void UpdateCockpitView(CameraView* view, float frameTime)
{
    Object* ship = ControlledShip();
    NQMeshObject* mesh = Valid(ship) ? ObjectMesh(ship) : nullptr;
    // Without a mesh the eye stays where it was; in fixed-world mode without mouse look the
    // orientation is still pinned.
    if (!mesh) {
        if (!MouseLook() && g_state.fixedWorld) {
            g_state.viewOrientation = g_state.fixedWorldOrientation;
            view->orientation = g_state.fixedWorldOrientation;
            g_state.lookDirection = Row(g_state.fixedWorldOrientation, 2);
        }
        return;
    }
    MouseLookOrSteer(frameTime);
    // Without mouse look the view snaps each frame to the fixed-world orientation or to the mesh's
    // axes; with it, the orientation turned by MouseLookOrSteer stands.
    if (!MouseLook()) {
        GVector position;
        MeshTransform(mesh, &position, &g_state.referenceOrientation);
        if (g_state.fixedWorld) {
            g_state.viewOrientation = g_state.fixedWorldOrientation;
            g_state.lookDirection = Row(g_state.fixedWorldOrientation, 2);
        } else {
            g_state.lookDirection = Row(ObjectOrientation(ship), 2);
            g_state.viewOrientation = g_state.referenceOrientation;
        }
    }
    UpdateTurboShake(ship, view, frameTime);
    PlaceEye(view, mesh->WorldPosition());
    view->orientation = g_state.viewOrientation;
    ShowModel(ship, false);
}

void UpdateChaseView(CameraView* view, float frameTime, bool lookAtTarget)
{
    Object* ship = ControlledShip();
    NQMeshObject* mesh = Valid(ship) ? ObjectMesh(ship) : nullptr;
    if (!mesh)
        return;
    GVector p;
    Matrix3 m;
    MeshTransform(mesh, &p, &m);
    MouseLookOrSteer(frameTime);
    if (!MouseLook())
        g_state.viewOrientation = m;
    ShowModel(ship, true);
    // A damped follow: the offset moves with last frame's velocity, then the velocity becomes 2.5
    // times the gap to the desired offset, so the eye lags behind turns and speed changes.
    g_state.chaseOffset += g_state.chaseOffsetVelocity * frameTime;
    float d = 2 * ObjectRadius(ship);
    // Example: d = 20 and a speed of 100 along forward put the eye 0.02 * 2 * 100 = 4 units
    // further behind.
    GVector desired = -Row(m, 2) * d + Row(m, 1) * (d / 3) - ship->velocity * 0.02f * (0.1f * d);
    g_state.chaseOffsetVelocity = (desired - g_state.chaseOffset) * 2.5f;
    GVector look = Row(m, 1) * (d / 3) - g_state.chaseOffset;
    GVector target;
    // Target and offset are both relative to the ship, so their difference points from the eye to
    // the target; without a target the eye looks at the point d/3 above the ship.
    if (lookAtTarget && g_hooks.TargetPosition && g_hooks.TargetPosition(&target))
        look = target - g_state.chaseOffset;
    GVector forward = NormalizeOrZero(look);
    LookAlong(&view->orientation, forward, Row(m, 1));
    PlaceEye(view, p + g_state.chaseOffset);
}

void UpdateOrbitView(CameraView* view, float frameTime)
{
    Object* ship = ControlledShip();
    NQMeshObject* mesh = Valid(ship) ? ObjectMesh(ship) : nullptr;
    if (!mesh)
        return;
    MouseLookOrSteer(frameTime);
    ShowModel(ship, true);
    GVector p = mesh->WorldPosition();
    // Here chaseOffset is the eye's world position, kept 40 from the ship whatever its size and
    // turned about orbitAxis by the frame time; the axis then follows the new up row.
    GVector dir = NormalizeOrZero(g_state.chaseOffset - p) * 40.0f;
    RotateGVectorAxisAngle(&dir, dir, g_state.orbitAxis, frameTime);
    g_state.chaseOffset = p + dir;
    GVector forward = NormalizeOrZero(p - g_state.chaseOffset);
    LookAlong(&view->orientation, forward, g_state.orbitAxis);
    g_state.orbitAxis = Row(view->orientation, 1);
    PlaceEye(view, g_state.chaseOffset);
}

void UpdateFreeView(CameraView* view)
{
    float yaw, pitch, move;
    if (MouseLook()) {
        // Mouse look scales the look axes by -1/200 and movement by 1/2000; the keyboard path uses
        // 0.0005 for both.
        yaw = Action(kActionLookX) / -200.0f;
        pitch = Action(kActionLookY) / -200.0f;
        move = (Action(kActionAccelerate) - Action(kActionDecelerate)) / 2000.0f;
    } else {
        yaw = (Action(kActionTurnLeft) - Action(kActionTurnRight)) * 0.0005f;
        pitch = (Action(kActionTurnUp) - Action(kActionTurnDown)) * 0.0005f;
        move = (Action(kActionAccelerate) - Action(kActionDecelerate)) * 0.0005f;
    }
    GVector a, b;
    // The turn rotates the sphere point of the centre onto the point for the scaled yaw and pitch;
    // zero input gives equal points and no turn.
    MapToSphere(&a, 0, 0);
    MapToSphere(&b, yaw * 0.02f, pitch * -0.02f);
    Quaternion turn;
    QuatFromCrossDot(&turn, a, b);
    turn = NormalizeQuat(turn);
    g_state.freeOrientation = NormalizeQuat(QuatProduct(turn, g_state.freeOrientation));
    Matrix3 m;
    QuatToMatrix3(&m, g_state.freeOrientation);
    // Strafes and moves from the previous eye along the new axes; the step is per call, not scaled
    // by frame time.
    GVector eye = view->eye + Row(m, 0) * ((Action(kActionStrafeRight) - Action(kActionStrafeLeft)) / 2000.0f) +
                  Row(m, 1) * ((Action(kActionStrafeUp) - Action(kActionStrafeDown)) / 2000.0f) + Row(m, 2) * move;
    PlaceEye(view, eye);
    view->orientation = m;
}

void UpdateStationView(CameraView* view)
{
    Object* attached = g_state.attached;
    NQMeshObject* mesh = attached ? ObjectMesh(attached) : nullptr;
    // Without an attached object or mesh, the pose stored by SetupStationCamera is used as it
    // stands.
    if (!attached || !mesh) {
        view->orientation = g_state.stationOrientation;
        PlaceEye(view, g_state.stationEye);
        return;
    }
    GVector p;
    Matrix3 m;
    MeshTransform(mesh, &p, &m);
    // Here stationEye is an offset in the object's frame (SetupStationCamera stores it with a zero
    // base), turned by the transposed axes; the view looks back along it.
    Matrix3 mt = m;
    Matrix3Transpose(&mt);
    GVector e;
    Matrix3TransformVector(&e, g_state.stationEye, mt);
    PlaceEye(view, p + e);
    LookAlong(&view->orientation, -NormalizeOrZero(e), Row(m, 1));
}

void UpdateByMode(CameraView* view, float frameTime)
{
    switch (g_state.mode) {
    case 1: UpdateCockpitView(view, frameTime); break;
    case 2: UpdateChaseView(view, frameTime, true); break;
    case 3: UpdateChaseView(view, frameTime, false); break;
    case 4: UpdateOrbitView(view, frameTime); break;
    case 5: UpdateFreeView(view); break;
    case 6:
        if (g_hooks.UpdateTurretView)
            g_hooks.UpdateTurretView(view, frameTime);
        break;
    case 7: UpdateStationView(view); break;
    case 8:
        view->orientation = Identity();
        PlaceEye(view, {0, 0, 0});
        break;
    default: break;
    }
}

}  // namespace

Quaternion NormalizeQuat(const Quaternion& q)
{
    float d = QuatDot(q, q);
    // Tests the squared length, so anything shorter than 1e-6 becomes identity.
    if (d < 1e-12f)
        return QuatIdentity();
    float s = 1.0f / std::sqrt(d);
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}

CameraHooks& GetCameraHooks() { return g_hooks; }
CameraState& GetCameraState() { return g_state; }
CameraView& GetCameraView() { return g_view; }

void ResetCameraState()
{
    if (g_state.attached)
        g_state.attached->Release();
    g_state = CameraState{};
    g_view = CameraView{};
}

NQMeshObject* ObjectMesh(Object* object)
{
    NQMeshObject* mesh = nullptr;
    if (!object || !object->Do(57, &mesh))
        return nullptr;
    return mesh;
}

void SetRows(Matrix3* m, const GVector& right, const GVector& up, const GVector& forward)
{
    *m = Matrix3{{right.x, right.y, right.z, up.x, up.y, up.z, forward.x, forward.y, forward.z}};
}

Matrix3 ShipAxes(const Quaternion& q)
{
    Matrix3 m;
    QuatToMatrix3(&m, q);
    return m;
}

Matrix3 ObjectOrientation(Object* object)
{
    // Rebuilt from the quaternion and cached only when matrix_valid is 0; the object must not be
    // null.
    if (!object->matrix_valid) {
        object->rotation = ShipAxes(object->orientation);
        object->matrix_valid = 1;
    }
    return object->rotation;
}

float ObjectRadius(const Object* object) { return object->shape.radius; }

void UpdateCamera(CameraView* view, float frameTime)
{
    PMeshObject::SetClientLODIndices(GetClientLODLevels().sceneLevel, GetClientLODLevels().distanceLevel);
    GameClock* clock = GetCurrentGameClock();
    int32_t now = clock ? clock->elapsed : 0;
    // Without a game clock the cinematic is asked at time 0; a cinematic listener gets zero
    // velocity.
    if (UpdateCinematic(view, now)) {
        SetListener(*view, {0, 0, 0});
    } else {
        UpdateByMode(view, frameTime);
        Object* ship = ControlledShip();
        SetListener(*view, ship ? ship->velocity : GVector{0, 0, 0});
    }
    // The sector backdrop follows the settings and stays centred on the eye.
    if (Background* bg = GetCurrentBackground()) {
        bg->CheckDetailLevel();
        bg->m_position = view->eye;
    }
}

void ApplyCameraMode(CameraView* view, int mode, bool notify)
{
    g_state.mode = mode;
    switch (mode) {
    case 0:
    case 8: break;
    // Only the chase modes take input focus; orbit (4) reuses the chase setup without it.
    case 2:
    case 3:
        TakeInputFocus(notify);
        EnterChaseView();
        break;
    case 4: EnterChaseView(); break;
    case 5: EnterFreeView(view); break;
    case 6: EnterAttachedView(); break;
    case 7: g_state.controlsSuspended = false; break;
    default:  // 1, and anything out of range falls back to the cockpit
        g_state.mode = 1;
        TakeInputFocus(notify);
        EnterCockpitView();
        break;
    }
}

void SelectCameraMode(int mode, bool notify)
{
    // Mode 1 returns to the remembered flight camera: flightCameraMode 2 gives 3, 1 gives 2,
    // anything else 1.
    if (mode == 1)
        mode = g_state.flightCameraMode == 2 ? 3 : g_state.flightCameraMode == 1 ? 2 : 1;
    ApplyCameraMode(&g_view, mode, notify);
}

void ReapplyFlightCamera()
{
    if (g_state.mode >= 1 && g_state.mode <= 3)
        SelectCameraMode(1, false);
}

void ToggleCameraView()
{
    if (g_state.mode < 1 || g_state.mode > 5)
        return;
    // Cycles 1 to 5 and back to 1. The flight memory is rewritten at each step, so passing through
    // orbit or the free camera resets it to the cockpit.
    int next = g_state.mode + 1 == 6 ? 1 : g_state.mode + 1;
    g_state.flightCameraMode = next == 2 ? 1 : next == 3 ? 2 : 0;
    ApplyCameraMode(&g_view, next, true);
}

int GetEffectiveCameraMode() { return IsCinematicActive() ? 0 : g_state.mode; }

Object* GetCameraObject()
{
    // Only modes 0, 1 and 6 report an object.
    if (g_state.mode == 0 || g_state.mode == 1)
        return ControlledShip();
    if (g_state.mode == 6)
        return g_state.attached;
    return nullptr;
}

void SetInSpaceView(bool on) { g_state.inSpaceView = on; }
bool IsInSpaceView() { return g_state.inSpaceView && g_state.mode != 7 && g_state.mode != 8; }

void SetFixedWorldFlag(bool on) { g_state.fixedWorld = on; }

bool GetFixedWorldOrientation(Matrix3* out)
{
    if (!g_state.fixedWorld)
        return false;
    *out = g_state.fixedWorldOrientation;
    return true;
}

void UpdateFixedWorldOrientation(const Matrix3& reference)
{
    if (!g_state.fixedWorld)
        return;
    g_state.fixedWorldOrientation = ComputeFixedWorldOrientation(reference);
    g_state.cockpitRefresh = true;
}

// sandbox.OverrideFixedWorldOrientation: a boolean as 0/1, a number as its
// integer, anything else absent (-1).
static int FixedWorldOverride()
{
    lua_State* L = GetClientLuaState();
    if (!L)
        return -1;
    // sandbox is always popped, and the field only when it was pushed, so the stack is balanced on
    // every path; a number 2.7 reads as 2.
    int result = -1;
    lua_getglobal(L, "sandbox");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "OverrideFixedWorldOrientation");
        if (lua_isboolean(L, -1))
            result = lua_toboolean(L, -1);
        else if (lua_type(L, -1) == LUA_TNUMBER)
            result = static_cast<int>(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return result;
}

Matrix3 ComputeFixedWorldOrientation(const Matrix3& reference)
{
    int mode = FixedWorldOverride();
    // Forward is flattened onto the horizontal: (0.6, 0.8, 0) becomes (1, 0, 0).
    GVector flat = Row(reference, 2);
    flat.y = 0;
    GVector forward = NormalizeOrZero(flat);
    Object* station = mode == 2 ? FindStation() : nullptr;
    if (mode == -1 || mode == 0) {
        Matrix3 out;
        GVector up{0, 1, 0};
        SetRows(&out, NormalizeOrZero(Cross(up, forward)), up, forward);
        return out;
    }
    // Setting 2 with a station takes its up and recomputes forward as right x up, which keeps the
    // rows perpendicular for a tilted station; setting 1, other values, or no station keep the
    // view orientation.
    if (station) {
        GVector up = Row(ObjectOrientation(station), 1);
        GVector right = NormalizeOrZero(Cross(up, forward));
        Matrix3 out;
        SetRows(&out, right, up, NormalizeOrZero(Cross(right, up)));
        return out;
    }
    return g_state.viewOrientation;
}

void SetupStationCamera(const GVector& position, int node, int id, bool side, const GVector* offset, bool fixed)
{
    // The old attached object is shown and released before a new one is looked up.
    if (g_state.attached) {
        ShowModel(g_state.attached, true);
        g_state.attached->Release();
        g_state.attached = nullptr;
    }
    ObjectEngine* oe = GetClientObjectEngine();
    // Node fills the high 16 bits and id the low 16: node 3 and id 5 give 196613.
    Object* found = oe ? oe->FindObject((static_cast<uint32_t>(node) << 16) | (static_cast<uint32_t>(id) & 0xffff)) : nullptr;
    if (found) {
        found->AddRef();
        g_state.attached = found;
    }
    GVector d;
    float l;
    if (offset) {
        d = NormalizeOrZero(*offset);
        l = Length(*offset);
        // A fixed camera with an offset gets identity orientation at the given position and skips
        // the rest.
        if (fixed) {
            g_state.stationOrientation = Identity();
            g_state.stationEye = position;
            return;
        }
    } else {
        // A random direction whose vertical part is scaled by 0.3, at distance 500.
        float u = RandomFloat01(), v = RandomFloat01(), w = RandomFloat01();
        d = NormalizeOrZero({2 * u - 1, 0.3f * (2 * w - 1), 2 * v - 1});
        l = 500;
    }
    GVector up{0, 1, 0};
    GVector base = position;
    // A found object keeps the eye at least its radius away and zeroes the base, so stationEye
    // becomes an offset that UpdateStationView carries along with the object.
    if (found) {
        l = std::max(l, ObjectRadius(found));
        up = Row(ObjectOrientation(found), 1);
        base = {0, 0, 0};
    } else if (Object* station = FindStation()) {
        Matrix3 m = ObjectOrientation(station);
        up = Row(m, 1);
        // Near a station the direction's z is flipped and the vector is turned into the station's
        // frame, with the eye placed around the station's position.
        if (!side) {
            Matrix3 mt = m;
            Matrix3Transpose(&mt);
            Matrix3TransformVector(&d, {d.x, d.y, -d.z}, mt);
            base = station->position;
        } else {
            // The side view sits 200 above the station along its up and looks along its negative
            // forward.
            l = 0;
            base = station->position + up * 200.0f;
            d = Row(m, 2);
        }
    }
    LookAlong(&g_state.stationOrientation, -d, up);
    g_state.stationEye = base + d * l;
    g_state.stationBase = base;
}

// ---- Lua functions of the Game table

namespace {

int LuaSetCameraMode(lua_State* L)
{
    double n = luaL_checknumber(L, 1);
    // Truncated to an integer; a number beyond int (or NaN) counts as a mode
    // above 8. The mode switch turns such a mode into the cockpit after the
    // flight-camera remapping, which only mode 1 itself goes through.
    int mode = n > -2147483649.0 && n < 2147483648.0 ? static_cast<int>(n) : 9;
    // Held only during this call, and only for a boolean true.
    g_state.keepOrientation = lua_isboolean(L, 2) && lua_toboolean(L, 2);
    // Only an explicit false turns notify off.
    bool notify = !(lua_isboolean(L, 3) && !lua_toboolean(L, 3));
    SelectCameraMode(mode, notify);
    g_state.keepOrientation = false;
    return 0;
}

int LuaGetCameraMode(lua_State* L)
{
    // The stored mode, not the effective one, so a cinematic is not reported.
    lua_pushnumber(L, g_state.mode);
    return 1;
}

int LuaSetupStationCamera(lua_State* L)
{
    GVector position = *CheckGVector(L, 1);
    int node = static_cast<int>(luaL_checknumber(L, 2));
    int id = static_cast<int>(luaL_checknumber(L, 3));
    bool side = lua_toboolean(L, 4) != 0;
    GVector offset{0, 0, 0};
    bool hasOffset = IsGVector(L, 5);
    if (hasOffset)
        offset = *CheckGVector(L, 5);
    bool fixed = lua_isboolean(L, 6) && lua_toboolean(L, 6);
    SetupStationCamera(position, node, id, side, hasOffset ? &offset : nullptr, fixed);
    return 0;
}

int LuaSetListener(lua_State* L)
{
    GVector position = *CheckGVector(L, 1);
    GVector velocity = *CheckGVector(L, 2);
    Quaternion orientation = *CheckQuaternion(L, 3);
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv)
        return 0;
    // Lasts until the next UpdateCamera writes the listener again.
    sv->m_listenerPosition = position;
    sv->m_listenerVelocity = velocity;
    QuatToMatrix3(&sv->m_listenerOrientation, orientation);
    return 0;
}

const luaL_Reg kCameraRows[] = {
    {"SetCameraMode", LuaSetCameraMode},
    {"GetCameraMode", LuaGetCameraMode},
    {"SetupStationCamera", LuaSetupStationCamera},
    {"SetListener", LuaSetListener},
};

}  // namespace

void RegisterCameraLuaFunctions(lua_State* L)
{
    for (const luaL_Reg& row : kCameraRows)
        RegisterLuaFunction(L, "Game", row.name, row.func);
}
