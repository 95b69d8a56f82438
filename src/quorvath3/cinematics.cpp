/*
 * Runs the single current camera cinematic and the Lua functions that start, stop and query it.
 * StartCinematicOfType deletes any cinematic still current, takes the controlled ship as target
 * when it is valid, and has BuildCinematic make either a travel cinematic from a kTravelKinds row
 * or a death, wormhole-interior or menu cinematic. UpdateCinematic then calls its Update each
 * frame to fill the CameraView. When Update returns false, the cinematic is released and deleted,
 * and the Lua global CinematicFinished is called if it is a function. File globals hold the state
 * shared between calls: the current cinematic, the first-person switch, the exit-station flag and
 * the sound-hold flag.
 */
#include "quorvath3/cinematics.h"

#include <cmath>

#include <lua.hpp>

#include "nq/kernel/clock.h"
#include "nq/supervisor/effectbindings.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/sound3dobject.h"
#include "nq/supervisor/soundsource.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/oe/object.h"
#include "quorvath3/clientconsole.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/playercamera.h"

namespace {

// Owned here; cleared before any deletion so that code run during teardown sees no current
// cinematic.
std::unique_ptr<Cinematic> g_current;
// Read by each TravelCinematic when it is constructed, so a change affects only cinematics started
// later.
bool g_firstPerson = false;
// Raised when a station-exit cinematic starts and again when it releases its target;
// TakeExitStationFlag reads it and clears it.
bool g_exitStation = false;
bool g_soundHold = false;

// Null-safe, so it can be used directly on the controlled-ship hook's result.
bool Valid(Object* object) { return object && object->IsValid(); }

void SetInvulnerable(Object* target, float seconds)
{
    target->Do(76, &seconds);
}

void ShowModel(Object* target, bool show)
{
    // Static, so the pointer handed to Do stays valid after the call returns; hiding passes null
    // instead.
    static int shown = 1;
    target->Do(1, show ? &shown : nullptr);
}

// The target's mesh world position (its own position without a mesh).
GVector MeshPosition(Object* target)
{
    NQMeshObject* mesh = ObjectMesh(target);
    return mesh ? mesh->WorldPosition() : target->position;
}

// The fade hooks are optional; when they are not installed, the call does nothing.
void FadeStart(float from, float to, float seconds)
{
    if (GetCameraHooks().ScreenFadeStart)
        GetCameraHooks().ScreenFadeStart(from, to, seconds);
}

void FadeStop()
{
    if (GetCameraHooks().ScreenFadeStop)
        GetCameraHooks().ScreenFadeStop();
}

// Builds an orthonormal basis: right is up × forward, and up is recomputed from forward × right.
// The rows are right, up, forward. The corrected up is written back so the next frame starts from
// it.
void LookAt(Matrix3* out, const GVector& forward, GVector* up)
{
    GVector right = NormalizeOrZero(Cross(*up, forward));
    *up = NormalizeOrZero(Cross(forward, right));
    SetRows(out, right, *up, forward);
}

// ---- Travel cinematics: one class, one row per kind.

enum class Motion { None, StopSpin, ForwardAtSpeed, Forward500 };

// One row describes one travel cinematic; TravelCinematic reads it through a reference that stays
// valid because the table is static.
struct TravelKind {
    int type;
    int thirdPersonMs, firstPersonMs;
    float laterInvulnerable;  // second timer value, 0 for none
    Motion motion;
    float right, up, forward;  // third-person camera offset in units of k
    bool stationScale;         // k = 11.3879 below radius 100, else 2r; otherwise k = r
    bool departing;            // fov widens (enter, jump out) or narrows (arrivals)
    bool blendFov;
    bool refreshUp;  // arrivals follow the target's current up row
    bool fixedWorldAtStart;
    bool fades;  // first person: fade and ScreenFadeStop on the way out
};

// The JumpDestination and Storm rows are identical; only BuildCinematic treats Storm differently.
const TravelKind kTravelKinds[] = {
    {kCinematicEnterWormhole, 5000, 2500, 0, Motion::ForwardAtSpeed, 5, 1, -5, false, true, true, false, false, true},
    {kCinematicExitWormhole, 4500, 2250, 6.5f, Motion::StopSpin, 5, 1, 20, false, false, true, true, true, true},
    {kCinematicExitStation, 2000, 2000, 4, Motion::None, 1, 0.2f, 1, true, false, false, true, true, false},
    {kCinematicJumpOut, 2500, 1250, 0, Motion::Forward500, 5, 1, -5, false, true, true, false, false, true},
    {kCinematicJumpDestination, 2500, 1500, 4.5f, Motion::StopSpin, 5, 1, 20, false, false, true, true, true, true},
    {kCinematicJumpDestinationStorm, 2500, 1500, 4.5f, Motion::StopSpin, 5, 1, 20, false, false, true, true, true, true},
};

// Linear scan. Returns null for non-travel types, which sends BuildCinematic on to its switch.
const TravelKind* FindTravelKind(int type)
{
    for (const TravelKind& k : kTravelKinds)
        if (k.type == type)
            return &k;
    return nullptr;
}

class TravelCinematic : public Cinematic {
public:
    TravelCinematic(const TravelKind& kind, Object* target, int32_t now)
        : Cinematic(target, now), m_kind(kind), m_firstPerson(UseFirstPersonCinematics())
    {
        // Chosen once. For example, EnterWormhole runs 2500 ms in first person and 5000 ms in
        // third person.
        m_duration = m_firstPerson ? kind.firstPersonMs : kind.thirdPersonMs;
        if (m_target)
            Place();
    }
    ~TravelCinematic() override
    {
        if (m_kind.fades)
            FadeStop();
    }
    void ReleaseTarget() override
    {
        if (m_kind.fades)
            FadeStop();
        // When the station-exit cinematic ends normally, this raises the flag again even if
        // TakeExitStationFlag already consumed it since the start.
        if (m_kind.type == kCinematicExitStation)
            g_exitStation = true;
        Cinematic::ReleaseTarget();
    }
    bool Update(int32_t now, CameraView* out) override
    {
        // Runs first so that the follow and turn steps below see a null target once it has left
        // the world.
        CheckTarget();
        int32_t elapsed = now - m_start;
        if (m_firstPerson)
            FollowFirstPerson();
        else
            TurnTowardTarget();
        if (out) {
            if (m_firstPerson && m_kind.blendFov)
                BlendFieldOfView(out, elapsed);
            Fill(out);
        }
        // Inclusive, so a 2500 ms cinematic still runs at elapsed 2500 and reports its end on the
        // first frame after.
        return elapsed <= m_duration;
    }

private:
    void Place()
    {
        Object* t = m_target;
        // Called twice when the row has a later value; the second call passes that value, for
        // example 6.5 for ExitWormhole.
        SetInvulnerable(t, 10);
        if (m_kind.laterInvulnerable > 0)
            SetInvulnerable(t, m_kind.laterInvulnerable);
        Matrix3 m = ObjectOrientation(t);
        GVector r = Row(m, 0), u = Row(m, 1), f = Row(m, 2);
        GiveMotion(t, f);
        if (m_firstPerson) {
            if (m_kind.fixedWorldAtStart)
                UpdateFixedWorldOrientation(m);
            FollowFirstPerson();
            ShowModel(t, false);
            if (m_kind.fades)
                FadeStart(m_kind.departing ? -1.0f : 1.0f, m_kind.departing ? 1.0f : -1.0f, m_duration / 1000.0f);
            return;
        }
        float radius = ObjectRadius(t);
        // For example, ExitStation with radius 200 gives k = 400, so the eye sits at mesh +
        // 400·right + 80·up + 400·forward. A radius of 50 uses the fixed 11.3879. EnterWormhole
        // with radius 30 gives k = 30 and forward −150, which puts the eye behind the ship.
        float k = m_kind.stationScale ? (radius < 100 ? 11.3879f : 2 * radius) : radius;
        m_position = MeshPosition(t) + r * (m_kind.right * k) + u * (m_kind.up * k) + f * (m_kind.forward * k);
        ShowModel(t, true);
        // Keeps the target's up at placement; only the refreshUp rows replace it each frame.
        m_up = u;
    }
    void GiveMotion(Object* t, const GVector& forward)
    {
        if (m_kind.motion == Motion::None)
            return;
        // Every motion other than None stops the spin; StopSpin does nothing else.
        t->angvelocity = {0, 0, 0};
        if (m_kind.motion == Motion::Forward500) {
            t->velocity = forward * 500.0f;
        } else if (m_kind.motion == Motion::ForwardAtSpeed) {
            float speed2 = LengthSquared(t->velocity);
            // Keeps the current speed but turns it along forward. For example, velocity (3,0,4)
            // gives speed 5; a speed of 2 or less (squared ≤ 4) becomes 20.
            t->velocity = forward * (speed2 > 4 ? std::sqrt(speed2) : 20.0f);
        }
    }
    void FollowFirstPerson()
    {
        if (!m_target)
            return;
        m_position = MeshPosition(m_target);
        // A fixed world orientation, when one is set, wins over the target's own orientation.
        if (!GetFixedWorldOrientation(&m_orientation))
            m_orientation = ObjectOrientation(m_target);
    }
    void TurnTowardTarget()
    {
        GVector forward{0, 0, 1};
        if (m_target) {
            forward = NormalizeOrZero(MeshPosition(m_target) - m_position);
            if (m_kind.refreshUp)
                m_up = Row(ObjectOrientation(m_target), 1);
        }
        LookAt(&m_orientation, forward, &m_up);
    }
    void BlendFieldOfView(CameraView* out, int32_t elapsed) const
    {
        // Linear in elapsed time. For example, duration 2500, elapsed 1250 and fov 90 give t = 0.5
        // and fov 135, whether departing or arriving. Departing goes from fov toward 180; arriving
        // goes from 180 back to fov.
        float t = m_duration > 0 ? static_cast<float>(elapsed) / m_duration : 1.0f;
        if (m_kind.departing)
            out->fov = (1 - t) * out->fov + t * 180;
        else
            out->fov = t * out->fov + (1 - t) * 180;
    }

    const TravelKind& m_kind;
    bool m_firstPerson;
    int32_t m_duration;
    // Used only when there is no target, because Place overwrites it in third person.
    GVector m_up{0, -1, 0};
};

class DeathCinematic : public Cinematic {
public:
    DeathCinematic(Object* target, int32_t now) : Cinematic(target, now)
    {
        GVector up{0, 1, 0}, forward{0, 0, 1};
        if (m_target) {
            SetInvulnerable(m_target, 10);
            Matrix3 m = ObjectOrientation(m_target);
            up = Row(m, 1);
            forward = Row(m, 2);
            m_centre = MeshPosition(m_target);
            ShowModel(m_target, true);
        } else if (NQSupervisor* sv = CurrentSupervisor()) {
            // Without a target, the supervisor's stored eye, up and direction at index 2 seed the
            // orbit. With neither a target nor a supervisor, the camera starts at (0, 2, −10).
            m_centre = sv->m_eye[2];
            up = sv->m_up[2];
            forward = sv->m_direction[2];
        }
        m_axis = up;
        m_position = m_centre - forward * 10.0f + up * 2.0f;
    }
    bool Update(int32_t now, CameraView* out) override
    {
        CheckTarget();
        // m_start is reset on each call, so dt is the frame time in seconds. The orbit therefore
        // turns at one radian per second about m_axis.
        float dt = (now - m_start) / 1000.0f;
        int32_t elapsed = now - m_first;
        m_start = now;
        // Rescales the offset to 40 units each frame. The first frame pushes the camera out from
        // its starting distance of about 10.2 units.
        GVector rel = NormalizeOrZero(m_position - m_centre) * 40.0f;
        RotateGVectorAxisAngle(&rel, rel, m_axis, dt);
        m_position = m_centre + rel;
        LookAt(&m_orientation, NormalizeOrZero(m_centre - m_position), &m_axis);
        if (out)
            Fill(out);
        // Measured from m_first, so the orbit lasts through 3000 ms.
        return elapsed < 3001;
    }

private:
    GVector m_axis{0, 1, 0};
    GVector m_centre{0, 0, 0};
    // Base members are built first, so this copies the start time set by the Cinematic
    // constructor.
    int32_t m_first = m_start;
};

class InsideWormholeCinematic : public Cinematic {
public:
    InsideWormholeCinematic(int32_t now) : Cinematic(nullptr, now)
    {
        if (NQSupervisor* sv = CurrentSupervisor())
            sv->SoundHookOn();
        // The shadow setting is saved here and restored in the destructor. Update never returns
        // false, so only a stop or a new start ends this cinematic.
        m_savedShadows = GetShadowConsole()->rdoshadows;
        GetShadowConsole()->rdoshadows = 0;
    }
    ~InsideWormholeCinematic() override
    {
        if (NQSupervisor* sv = CurrentSupervisor())
            sv->SoundHookOff();
        GetShadowConsole()->rdoshadows = m_savedShadows;
    }
    bool Update(int32_t, CameraView* out) override
    {
        if (out)
            Fill(out);
        return true;
    }

private:
    int32_t m_savedShadows = 1;
};

constexpr float kTwoPi = 6.28318530718f;

class StartMenuCinematic : public Cinematic {
public:
    StartMenuCinematic(int32_t now, bool aroundStation) : Cinematic(nullptr, now), m_aroundStation(aroundStation)
    {
        // Places the camera before the first frame; dt is 0 on this call.
        Update(now, nullptr);
    }
    void MakeStatic()
    {
        m_rate = 0;
        // Takes effect at the next Update, because the constructor has already placed the camera
        // at angle 0.
        m_angle = 1.410781f;
    }
    bool Update(int32_t now, CameraView* out) override
    {
        int32_t dt = now - m_start;
        m_start = now;
        // The rate is in radians per millisecond, so a full turn takes about 56.5 s. fmod keeps
        // the angle below 2π.
        m_angle = std::fmod(m_angle + dt * m_rate, kTwoPi);
        if (m_aroundStation) {
            const CameraState& s = GetCameraState();
            m_up = Row(s.stationOrientation, 1);
            GVector rel;
            RotateGVectorAxisAngle(&rel, s.stationEye - s.stationBase, m_up, m_angle);
            m_position = s.stationBase + rel;
            m_lookAt = s.stationBase;
        } else {
            // Orbits at radius 800 and height 150 around (0, −200, 0). At angle 0 the eye is at
            // (0, 150, 800).
            m_position = {std::sin(m_angle) * 800.0f, 150.0f, std::cos(m_angle) * 800.0f};
            m_up = {0, 1, 0};
        }
        LookAt(&m_orientation, NormalizeOrZero(m_lookAt - m_position), &m_up);
        if (out) {
            Fill(out);
            // Overrides the listener that Fill set to the eye, placing it a million units out on
            // each axis.
            out->listener = {1000000, 1000000, 1000000};
        }
        return true;
    }
    bool IsMenuCinematic() const override { return true; }

private:
    GVector m_up{0, 1, 0};
    float m_angle = 0;
    float m_rate = 1.0f / 9000.0f;
    GVector m_lookAt{0, -200, 0};
    bool m_aroundStation;
};

class InStationMenuCinematic : public Cinematic {
public:
    explicit InStationMenuCinematic(int32_t now) : Cinematic(nullptr, now)
    {
        NQSupervisor* sv = CurrentSupervisor();
        // Without a supervisor or a sound driver, both sound pointers stay null and every later
        // sound step skips them.
        if (!sv || !sv->m_sounddriver)
            return;
        m_buzz = StartStationary("billboard.buzz", {0, 0, 3}, 3);
        m_ambient = StartStationary("station.ambient", {-1000, 0, 0}, 2000);
    }
    ~InStationMenuCinematic() override
    {
        StopSounds();
        for (NQ3DSoundObject* s : {m_buzz, m_ambient})
            if (s)
                s->Release();
    }
    void ReleaseTarget() override
    {
        StopSounds();
        Cinematic::ReleaseTarget();
    }
    bool Update(int32_t, CameraView* out) override
    {
        if (out)
            Fill(out);
        return true;
    }
    bool IsMenuCinematic() const override { return true; }

private:
    static NQ3DSoundObject* StartStationary(const char* name, const GVector& position, float range)
    {
        NQ3DSoundObject* s = NQ3DSoundObject::Create(name);
        if (!s)
            return nullptr;
        s->m_position = position;
        s->m_velocity = {0, 0, 0};
        s->m_angvelocity = {0, 0, 0};
        // Clears the moving and spinning flags so the sound stays at its fixed position.
        s->m_flags &= ~(NQ3D_MOVES | NQ3D_SPINS);
        if (s->m_handle && s->m_handle->voice)
            s->m_handle->voice->SetParam(5, range);
        // Paired with RemovePost(1) in StopSounds.
        s->AddPost(1);
        return s;
    }
    void StopSounds()
    {
        NQSupervisor* sv = CurrentSupervisor();
        // ReleaseTarget and the destructor both call this, so the sounds stop on either path.
        for (NQ3DSoundObject* s : {m_buzz, m_ambient}) {
            if (!s)
                continue;
            if (sv && s->m_handle)
                sv->StopSound(s->m_handle);
            s->RemovePost(1);
        }
    }

    NQ3DSoundObject* m_buzz = nullptr;
    NQ3DSoundObject* m_ambient = nullptr;
};

std::unique_ptr<Cinematic> BuildCinematic(int type, Object* target, int32_t now)
{
    if (const TravelKind* kind = FindTravelKind(type)) {
        auto c = std::make_unique<TravelCinematic>(*kind, target, now);
        // Runs after construction because the row's StopSpin has just zeroed the spin; randomizing
        // earlier would be overwritten. Third person only.
        if (type == kCinematicJumpDestinationStorm && !UseFirstPersonCinematics() && target)
            RandomGVectorMT(&target->angvelocity, 1, -1, 1);
        return c;
    }
    switch (type) {
    case kCinematicDeath: return std::make_unique<DeathCinematic>(target, now);
    case kCinematicInsideWormhole: return std::make_unique<InsideWormholeCinematic>(now);
    case kCinematicStartMenu:
    case kCinematicStartMenuStation:
        return std::make_unique<StartMenuCinematic>(now, type == kCinematicStartMenuStation);
    case kCinematicStartMenuStatic:
    case kCinematicStartMenuStationStatic: {
        auto c = std::make_unique<StartMenuCinematic>(now, type == kCinematicStartMenuStationStatic);
        c->MakeStatic();
        SetInSpaceView(false);
        return c;
    }
    case kCinematicInStationMenu:
        // The in-station menu holds positional sounds; StartCinematicOfType has reset both of
        // these flags just before.
        SetInSpaceView(false);
        g_soundHold = true;
        return std::make_unique<InStationMenuCinematic>(now);
    // Sets the hold without making a cinematic, so the caller ends up with none current.
    case kCinematicSoundHold: g_soundHold = true; return nullptr;
    default: return nullptr;
    }
}

// Deletes the current cinematic after clearing the pointer, so that nothing
// its destructor calls finds it still current.
void DeleteCurrent(bool release)
{
    std::unique_ptr<Cinematic> old = std::move(g_current);
    // With release false, the subclass ReleaseTarget is skipped: no exit-station flag and no early
    // sound stop. The destructors still stop fades and sounds.
    if (old && release)
        old->ReleaseTarget();
}

int32_t GameMilliseconds()
{
    GameClock* clock = GetCurrentGameClock();
    // Returns 0 when no game clock exists.
    return clock ? clock->elapsed : 0;
}

void CallCinematicFinished()
{
    lua_State* L = GetClientLuaState();
    if (!L)
        return;
    lua_getglobal(L, "CinematicFinished");
    // A non-function value is popped so the Lua stack stays balanced.
    if (lua_isfunction(L, -1))
        CallWithTraceback(L, 0, 0);
    else
        lua_pop(L, 1);
}

}  // namespace

// ---------------------------------------------------------------------------

Cinematic::Cinematic(Object* target, int32_t now) : m_start(now), m_target(target)
{
    // Every cinematic starts from the client's configured field of view.
    if (NQSupervisor* sv = CurrentSupervisor())
        sv->SetFieldOfView(GetClientVariableStorage().fov);
    if (m_target)
        m_target->AddRef();
}

// Qualified because a base destructor cannot reach overrides; each subclass cleans up in its own
// destructor.
Cinematic::~Cinematic() { Cinematic::ReleaseTarget(); }

void Cinematic::ReleaseTarget()
{
    if (!m_target)
        return;
    // m_target is cleared before Release so that anything the release triggers finds no target.
    Object* t = m_target;
    m_target = nullptr;
    t->Release();
}

void Cinematic::CheckTarget()
{
    if (m_target && !m_target->IsValid())
        Cinematic::ReleaseTarget();
}

void Cinematic::Fill(CameraView* out) const
{
    out->eye = m_position;
    out->listener = m_position;
    out->orientation = m_orientation;
}

void StartCinematicOfType(int type)
{
    // A cinematic still current is ended first, so its target reference,
    // fade and sounds do not outlive it.
    DeleteCurrent(true);
    // Defaults that BuildCinematic may override for the menu types.
    SetInSpaceView(true);
    g_soundHold = false;
    int32_t now = GameMilliseconds();
    Object* ship = GetCameraHooks().ControlledShip ? GetCameraHooks().ControlledShip() : nullptr;
    Object* target = Valid(ship) ? ship : nullptr;
    // Cleared before building so that only a successful station-exit start raises it.
    g_exitStation = false;
    std::unique_ptr<Cinematic> c = BuildCinematic(type, target, now);
    // An unknown type, or the sound-hold type, leaves nothing current after the old cinematic is
    // deleted.
    if (!c)
        return;
    if (type == kCinematicExitStation)
        g_exitStation = true;
    g_current = std::move(c);
    // The camera mode is switched only after the new cinematic is current.
    if (UseFirstPersonCinematics())
        SelectCameraMode(0, true);
}

bool UpdateCinematic(CameraView* out, int32_t now)
{
    if (!g_current)
        return false;
    if (g_current->Update(now, out))
        return true;
    // Moved out before release and deletion so that the Lua callback sees no current cinematic and
    // may start a new one.
    std::unique_ptr<Cinematic> done = std::move(g_current);
    done->ReleaseTarget();
    done.reset();
    CallCinematicFinished();
    // True even on the final frame, since Update still filled out on that call.
    return true;
}

void StopCurrentCinematic()
{
    DeleteCurrent(false);
    SetInSpaceView(true);
    g_soundHold = false;
}

bool IsCinematicActive() { return g_current != nullptr; }
bool IsCinematicFirstPerson() { return g_current && g_current->IsFirstPerson(); }
Cinematic* CurrentCinematic() { return g_current.get(); }

bool TakeExitStationFlag()
{
    bool flag = g_exitStation;
    g_exitStation = false;
    return flag;
}

void SetFirstPersonCinematics(bool on) { g_firstPerson = on; }
bool UseFirstPersonCinematics() { return g_firstPerson; }
bool GetSoundHold() { return g_soundHold; }

// ---- Lua functions of the Game table

namespace {

int LuaStartCinematic(lua_State* L)
{
    if (lua_isnoneornil(L, 1))
        return 0;
    double n = luaL_checknumber(L, 1);
    // Checked before the cast because converting a double outside int's range is undefined. In
    // range, for example, 3.7 truncates to 3. luaL_checknumber raises a Lua error on a non-number.
    if (std::isnan(n) || n > 2147483647.0 || n < -2147483648.0)
        return 0;  // no type code that far out exists
    StartCinematicOfType(static_cast<int>(n));
    return 0;
}

int LuaStopCinematic(lua_State*)
{
    StopCurrentCinematic();
    return 0;
}

int LuaIsCinematicRunning(lua_State* L)
{
    lua_pushboolean(L, IsCinematicActive());
    return 1;
}

int LuaSetDoFirstPersonCinematics(lua_State* L)
{
    // nil and false turn it off; any other value turns it on.
    SetFirstPersonCinematics(lua_toboolean(L, 1) != 0);
    return 0;
}

int LuaGetDoFirstPersonCinematics(lua_State* L)
{
    lua_pushboolean(L, UseFirstPersonCinematics());
    return 1;
}

int LuaNothing(lua_State*) { return 0; }

const luaL_Reg kCinematicRows[] = {
    {"StartCinematic", LuaStartCinematic},
    {"StopCinematic", LuaStopCinematic},
    {"IsCinematicRunning", LuaIsCinematicRunning},
    {"SetDoFirstPersonCinematics", LuaSetDoFirstPersonCinematics},
    {"GetDoFirstPersonCinematics", LuaGetDoFirstPersonCinematics},
    {"SetSustainedPerformanceMode", LuaNothing},
};

}  // namespace

void RegisterCinematicLuaFunctions(lua_State* L)
{
    // Every row is added to the Lua "Game" table.
    for (const luaL_Reg& row : kCinematicRows)
        RegisterLuaFunction(L, "Game", row.name, row.func);
}
