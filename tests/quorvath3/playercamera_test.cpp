// The player view camera, cinematics and the cockpit model in a scripted
// scene: one ship with a scene mesh, turned a quarter about y, at a known
// place; each camera mode's eye and orientation rows, the mode switches,
// each cinematic's camera, fades and sounds, and the cockpit following the
// eye.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <cstdarg>
#include <vector>

#include <lua.hpp>

#include "nq/kernel/clock.h"
#include "nq/kernel/raylib.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath3/clienttest.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/nqpmesh.h"
#include "nq/supervisor/sound3dobject.h"
#include "quorvath2/commonlua/luahost.h"
#include "quorvath2/oe/object.h"
#include "quorvath3/cinematics.h"
#include "quorvath3/clientcalls.h"
#include "quorvath3/cockpit.h"
#include "quorvath3/cockpitfile.h"
#include "quorvath3/playercamera.h"

namespace {

// A ship that answers the commands the camera sends and records them.
class SceneShip : public Object {
public:
    // A valid ship of radius 5 whose mesh sits at 10,20,30, turned a quarter about y; the
    // quaternion uses the sine and cosine of half the angle.
    SceneShip()
    {
        valid = 1;
        shape.radius = 5;
        mesh.m_position = {10, 20, 30};
        SetOrientation({0, std::sin(kQuarter / 2), 0, std::cos(kQuarter / 2)});
    }
    // Keeps the object and its mesh in step, and marks the object's matrix as out of date.
    void SetOrientation(const Quaternion& q)
    {
        orientation = q;
        matrix_valid = 0;
        mesh.m_orientation = q;
    }
    // Only the first variable argument is read, always as a pointer; any command not listed
    // returns 0.
    long Do(int command, ...) override
    {
        va_list args;
        va_start(args, command);
        void* arg = va_arg(args, void*);
        va_end(args);
        switch (command) {
        // Command 1 records whether the ship is shown from whether the pointer is non-null.
        case 1: shown = arg != nullptr; return 1;
        // Hands out the mesh unless hasMesh is cleared, in which case it returns 0.
        case 57:
            if (!hasMesh)
                return 0;
            *static_cast<NQMeshObject**>(arg) = &mesh;
            return 1;
        // Each value passed is appended, and the tests compare the list as the timers given to the
        // ship.
        case 76: invulnerable.push_back(*static_cast<float*>(arg)); return 1;
        // Answers with turbo, which the shake test switches on and off.
        case 118: *static_cast<float*>(arg) = turbo; return 1;
        default: return 0;
        }
    }

    static constexpr float kQuarter = 1.5707963f;
    NQMeshObject mesh;
    bool hasMesh = true;
    bool shown = true;
    float turbo = 0;
    std::vector<float> invulnerable;
};

// Globals read by the camera hooks: Ship returns g_ship, and tests set it to null to run with no
// controlled ship.
SceneShip* g_ship = nullptr;
GVector g_target{0, 0, 0};
bool g_hasTarget = false;
std::vector<std::string> g_fades;

Object* Ship() { return g_ship; }
// Copies g_target out even when there is no target; the return value alone says whether there is
// one.
bool Target(GVector* out)
{
    *out = g_target;
    return g_hasTarget;
}

// Checks each component to within 1e-3, with the scoped trace naming the vector.
void ExpectVector(const GVector& got, const GVector& want, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
}

// The matrix rows are checked in the order right, up, forward.
void ExpectRows(const Matrix3& m, const GVector& right, const GVector& up, const GVector& forward)
{
    ExpectVector(Row(m, 0), right, "right row");
    ExpectVector(Row(m, 1), up, "up row");
    ExpectVector(Row(m, 2), forward, "forward row");
}

// The ship's rows (rows of its rotation matrix, a quarter turn about y).
const GVector kShipRight{0, 0, 1};
const GVector kShipUp{0, 1, 0};
const GVector kShipForward{-1, 0, 0};
// The same point as the mesh position set in the constructor; the constructor sets no other
// position.
const GVector kShipPosition{10, 20, 30};

// A new supervisor, a reset camera state, no cinematic, ship hooks and a clock held at 1000 ms;
// TearDown stops the cinematic before freeing the cockpit and dropping the fixture's ship
// reference.
class CameraScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(work.Root() / "drivers");
        NQSupervisor::SetDriverDirectory((work.Root() / "drivers").c_str());
        NQSupervisor::SetSettingsFile((work.Root() / "config.ini").c_str());
        sv = new NQSupervisor;
        ResetCameraState();
        StopCurrentCinematic();
        SetFirstPersonCinematics(false);
        ship = new SceneShip;
        // The fixture holds one reference: tests expect a count of 2 while a cinematic targets the
        // ship, and 1 once it is released.
        ship->AddRef();
        g_ship = ship;
        g_hasTarget = false;
        g_fades.clear();
        CameraHooks& hooks = GetCameraHooks();
        // The hooks are reset before being filled, so none from an earlier test remain.
        hooks = CameraHooks{};
        hooks.ControlledShip = Ship;
        hooks.TargetPosition = Target;
        // Fades are recorded through std::to_string with six decimals, for example "start
        // -1.000000 1.000000 2.500000".
        hooks.ScreenFadeStart = [](float from, float to, float seconds) {
            g_fades.push_back("start " + std::to_string(from) + " " + std::to_string(to) + " " + std::to_string(seconds));
        };
        hooks.ScreenFadeStop = [] { g_fades.push_back("stop"); };
        // The clock is held in override mode; tests move time only through SetTime.
        SetClockOverrideMode(-1);
        SetClockOverrideTime(1000);
        clock.Reset(1000);
        SetCurrentGameClock(&clock);
    }
    void TearDown() override
    {
        StopCurrentCinematic();
        FreeCockpit();
        ResetCameraState();
        GetCameraHooks() = CameraHooks{};
        SetCurrentGameClock(nullptr);
        SetClockOverrideMode(0);
        g_ship = nullptr;
        ship->valid = 0;
        ship->Release();
        delete sv;
    }
    // Sets the game clock's elapsed milliseconds directly; cinematic timing is measured from the
    // 1000 at which the fixture starts.
    void SetTime(int32_t ms) { clock.elapsed = ms; }
    // One camera update on the fixture's view, returned by value; dt drives the orbit view, while
    // cinematics follow the clock.
    CameraView Frame(float dt = 0)
    {
        UpdateCamera(&view, dt);
        return view;
    }

    ScopedWorkDir work;
    NQSupervisor* sv = nullptr;
    GameClock clock;
    SceneShip* ship = nullptr;
    CameraView view;
};

// ---- mode switches

TEST_F(CameraScene, FlightCameraRequestsReturnToTheRememberedView)
{
    // Request 1 goes to the remembered flight mode plus one (0, 1 and 2 give 1, 2 and 3); request
    // 9 gives 1, and 4 and 7 are taken as they are.
    struct Case {
        int flight, requested, mode;
    } cases[] = {{0, 1, 1}, {1, 1, 2}, {2, 1, 3}, {2, 9, 1}, {0, 4, 4}, {0, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        GetCameraState().flightCameraMode = c.flight;
        SelectCameraMode(c.requested, false);
        EXPECT_EQ(GetCameraState().mode, c.mode);
    }
}

TEST_F(CameraScene, ViewToggleCyclesTheFirstFiveModesOnly)
{
    // From 1 the toggle goes to 2, from 2 to 3, 3 to 4, 4 to 5 and 5 back to 1; the remembered
    // flight mode becomes 1, 2, 0, 0 and 0 in turn.
    const int cycle[][2] = {{1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 1}};  // from, to
    const int flight[] = {1, 2, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        GetCameraState().mode = cycle[i][0];
        ToggleCameraView();
        EXPECT_EQ(GetCameraState().mode, i == 0 ? 2 : cycle[i][0] + 1 == 6 ? 1 : cycle[i][0] + 1);
        EXPECT_EQ(GetCameraState().flightCameraMode, flight[i]) << "from " << cycle[i][0];
    }
    // Modes 0, 6, 7 and 8 are outside the cycle: the toggle leaves both the mode and the flight
    // mode alone.
    for (int fixed : {0, 6, 7, 8}) {
        GetCameraState().mode = fixed;
        GetCameraState().flightCameraMode = 2;
        ToggleCameraView();
        EXPECT_EQ(GetCameraState().mode, fixed);
        EXPECT_EQ(GetCameraState().flightCameraMode, 2);
    }
}

// ---- each mode's eye and rows

TEST_F(CameraScene, CockpitSitsInTheShipAndHidesIt)
{
    // In the cockpit the eye and the listener sit at the ship, the rows are the ship's, and the
    // ship is hidden.
    ApplyCameraMode(&view, 1, false);
    CameraView v = Frame(0.016f);
    ExpectVector(v.eye, kShipPosition, "eye");
    ExpectVector(v.listener, kShipPosition, "listener");
    ExpectRows(v.orientation, kShipRight, kShipUp, kShipForward);
    EXPECT_FALSE(ship->shown);
    EXPECT_TRUE(GetCameraState().cockpitRefresh);
    EXPECT_EQ(GetCameraObject(), ship);
}

TEST_F(CameraScene, TurboShakesTheCockpitForItsFirstSecond)
{
    // With turbo on, the shake is non-zero and shrinks with the fade: after 0.5 s it is within
    // 0.005 times 0.5.
    ApplyCameraMode(&view, 1, false);
    ship->turbo = 1;
    CameraView v = Frame(0.5f);
    EXPECT_GT(LengthSquared(v.shake), 0.0f);
    EXPECT_LE(Length(v.shake), 0.005f * 0.5f + 1e-6f);  // fade already at 0.5
    // After 1.11 s in all the shake is gone; with turbo off, the fade resets to 1.
    Frame(0.6f);
    v = Frame(0.01f);
    ExpectVector(v.shake, {0, 0, 0}, "faded out");
    ship->turbo = 0;
    v = Frame(0.01f);
    EXPECT_FLOAT_EQ(GetCameraState().shakeFade, 1.0f);
}

TEST_F(CameraScene, ChaseViewsSitBehindAndAboveTheShip)
{
    // d = 2 * radius = 10: offset = up * 10/3 - forward * 10.
    const GVector behind = kShipPosition + kShipUp * (10.0f / 3) - kShipForward * 10.0f;
    // Mode 3 needs no target: the eye sits behind and above, with the ship's own rows.
    ApplyCameraMode(&view, 3, false);
    CameraView v = Frame(0);
    ExpectVector(v.eye, behind, "eye over the ship");
    ExpectRows(v.orientation, kShipRight, kShipUp, kShipForward);
    EXPECT_TRUE(ship->shown);

    g_hasTarget = true;
    g_target = kShipUp * (10.0f / 3) + GVector{0, 0, 50};  // straight along +z from the eye
    // Mode 2 with a target keeps the same eye but turns the forward row toward it; the right row
    // is the ship's up crossed with that forward.
    ApplyCameraMode(&view, 2, false);
    v = Frame(0);
    ExpectVector(v.eye, behind, "eye at target");
    GVector f = NormalizeOrZero(GVector{0, 0, 50} + kShipForward * 10.0f);
    ExpectVector(Row(v.orientation, 2), f, "looks at the target");
    ExpectVector(Row(v.orientation, 0), NormalizeOrZero(Cross(kShipUp, f)), "right");
}

TEST_F(CameraScene, OrbitViewCirclesFortyUnitsOut)
{
    // The orbit keeps 40 units from the ship; a frame with dt 0.5 moves it half a radian, so the
    // cosine between the two eye directions is cos 0.5.
    ApplyCameraMode(&view, 4, false);
    CameraView v = Frame(0);
    EXPECT_NEAR(Length(v.eye - kShipPosition), 40.0f, 1e-3f);
    ExpectVector(Row(v.orientation, 2), NormalizeOrZero(kShipPosition - v.eye), "looks at the ship");
    GVector first = v.eye;
    v = Frame(0.5f);  // half a radian about the ship's up
    EXPECT_NEAR(Length(v.eye - kShipPosition), 40.0f, 1e-3f);
    float cosAngle = Dot(NormalizeOrZero(first - kShipPosition), NormalizeOrZero(v.eye - kShipPosition));
    EXPECT_NEAR(cosAngle, std::cos(0.5f), 1e-3f);
}

TEST_F(CameraScene, FreeCameraKeepsItsPlaceWithoutInputAndSuspendsControls)
{
    // The eye and rows are preset on the view: with no input, mode 5 keeps them, and controls stay
    // suspended until another mode is chosen.
    view.eye = {1, 2, 3};
    SetRows(&view.orientation, kShipRight, kShipUp, kShipForward);
    ApplyCameraMode(&view, 5, false);
    EXPECT_TRUE(GetCameraState().controlsSuspended);
    CameraView v = Frame(0.1f);
    ExpectVector(v.eye, {1, 2, 3}, "eye");
    ExpectRows(v.orientation, kShipRight, kShipUp, kShipForward);
    ApplyCameraMode(&view, 1, false);
    EXPECT_FALSE(GetCameraState().controlsSuspended);
}

TEST_F(CameraScene, StationIdentityAndNoneModes)
{
    GVector offset{0, 0, 10};
    // With the last argument true, mode 7 holds the eye at the given point with identity rows and
    // leaves the space view.
    SetupStationCamera({5, 5, 5}, 0, 0, false, &offset, true);
    ApplyCameraMode(&view, 7, false);
    CameraView v = Frame();
    ExpectVector(v.eye, {5, 5, 5}, "fixed station eye");
    ExpectRows(v.orientation, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    EXPECT_FALSE(IsInSpaceView());

    // With it false, the eye moves out by the offset to 5,5,15 and the rows turn to look back
    // along it.
    SetupStationCamera({5, 5, 5}, 0, 0, false, &offset, false);
    v = Frame();
    ExpectVector(v.eye, {5, 5, 15}, "eye out along the offset");
    ExpectRows(v.orientation, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1});  // looking back at the base

    // Mode 8 gives the identity view; mode 0 leaves whatever the view record holds, and the camera
    // object stays the ship.
    ApplyCameraMode(&view, 8, false);
    v = Frame();
    ExpectVector(v.eye, {0, 0, 0}, "identity eye");
    ExpectRows(v.orientation, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});

    ApplyCameraMode(&view, 0, false);
    view.eye = {7, 7, 7};
    v = Frame();
    ExpectVector(v.eye, {7, 7, 7}, "mode 0 leaves the record");
    EXPECT_EQ(GetCameraObject(), ship);
}

TEST_F(CameraScene, CameraPassesTheClientLevelOfDetailIndices)
{
    // The indices are set to 3 and 4 before a frame, which would read back as 3*100+4 = 304 if the
    // frame kept them.
    PMeshObject::SetClientLODIndices(3, 4);
    Frame();
    // The indices come from the client's LOD variables, not the values a
    // previous caller left.
    EXPECT_NE(PMeshObject::ClientSceneIndex() * 100 + PMeshObject::ClientDistanceIndex(), 304);
}

TEST_F(CameraScene, FixedWorldLevelsTheCockpitAndFollowsTheShipWhenOff)
{
    // Ship pitched down a little: the level view keeps its heading, not its pitch.
    ship->SetOrientation(NormalizeQuat({0.2f, 0.5f, 0, 1}));
    // With the fixed-world flag set, the up row is world up and the forward row has no y part; the
    // orientation query is true only while the flag is set.
    SetFixedWorldFlag(true);
    ApplyCameraMode(&view, 1, false);
    CameraView v = Frame(0.016f);
    ExpectVector(Row(v.orientation, 1), {0, 1, 0}, "world up");
    EXPECT_NEAR(Row(v.orientation, 2).y, 0.0f, 1e-5f);
    Matrix3 out;
    EXPECT_TRUE(GetFixedWorldOrientation(&out));
    SetFixedWorldFlag(false);
    EXPECT_FALSE(GetFixedWorldOrientation(&out));
    v = Frame(0.016f);
    ExpectVector(Row(v.orientation, 2), Row(ObjectOrientation(ship), 2), "ship's own forward");
}

// ---- cinematics

TEST_F(CameraScene, ThirdPersonTravelCinematicsPlaceAFixedCamera)
{
    // Rows: type, camera offset in ship rows (right, up, forward), duration,
    // timers given to the ship.
    struct Case {
        // Offsets are in ship rows: the eye is position + right*x + up*y + forward*z.
        int type;
        GVector offset;
        int32_t duration;
        std::vector<float> timers;
    } cases[] = {
        {kCinematicEnterWormhole, {25, 5, -25}, 5000, {10}},
        {kCinematicExitWormhole, {25, 5, 100}, 4500, {10, 6.5f}},
        {kCinematicExitStation, {11.3879f, 2.27758f, 11.3879f}, 2000, {10, 4}},
        {kCinematicJumpOut, {25, 5, -25}, 2500, {10}},
        {kCinematicJumpDestination, {25, 5, 100}, 2500, {10, 4.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The timer list and the start time are reset for each case, so the duration counts from
        // 1000.
        ship->invulnerable.clear();
        SetTime(1000);
        StartCinematicOfType(c.type);
        ASSERT_TRUE(IsCinematicActive());
        EXPECT_EQ(ship->invulnerable, c.timers);
        GVector eye = kShipPosition + kShipRight * c.offset.x + kShipUp * c.offset.y + kShipForward * c.offset.z;
        CameraView v = Frame();
        ExpectVector(v.eye, eye, "camera");
        ExpectVector(Row(v.orientation, 2), NormalizeOrZero(ship->mesh.m_position - eye), "looks at the ship");
        EXPECT_TRUE(ship->shown);
        // While a cinematic runs, the effective mode reads 0 and the ship stays shown.
        EXPECT_EQ(GetEffectiveCameraMode(), 0);
        SetTime(1000 + c.duration);
        Frame();
        // The end test is strict: still active at exactly its duration, and over one ms later.
        EXPECT_TRUE(IsCinematicActive()) << "still on at its duration";
        SetTime(1001 + c.duration);
        Frame();
        EXPECT_FALSE(IsCinematicActive());
        EXPECT_EQ(ship->refcount, 1) << "the target reference is released";
    }
    EXPECT_TRUE(g_fades.size() >= 1u);  // only the stops of ended cinematics
    for (const std::string& f : g_fades)
        EXPECT_EQ(f, "stop");
}

TEST_F(CameraScene, FirstPersonTravelCinematicsRideInTheShipAndBlendTheView)
{
    // A first-person cinematic clears the mode to 0, hides the ship and starts a fade from -1 to 1
    // over 2.5 s.
    SetFirstPersonCinematics(true);
    ApplyCameraMode(&view, 1, false);
    StartCinematicOfType(kCinematicEnterWormhole);
    EXPECT_EQ(GetCameraState().mode, 0);
    EXPECT_FALSE(ship->shown);
    ASSERT_EQ(g_fades.size(), 1u);
    EXPECT_EQ(g_fades[0], "start -1.000000 1.000000 2.500000");
    // The field of view blends over 2500 ms: at 1250 ms, 80 moves half way toward 180, which is
    // 130.
    SetTime(1000 + 1250);  // half way: fov half way to 180
    view.fov = 80;
    CameraView v = Frame();
    ExpectVector(v.eye, kShipPosition, "eye in the ship");
    EXPECT_NEAR(v.fov, 130.0f, 1e-3f);
    EXPECT_FALSE(IsCinematicFirstPerson());

    SetTime(1000);
    // Arriving blends back from 180 and reaches the view's own 80 at 1500 ms; first-person this
    // cinematic ends at 1501 ms.
    StartCinematicOfType(kCinematicJumpDestination);  // arriving: fov from 180 back
    SetTime(1000 + 1500);
    view.fov = 80;
    v = Frame();
    EXPECT_NEAR(v.fov, 80.0f, 1e-3f);
    SetTime(1000 + 1501);
    Frame();
    EXPECT_FALSE(IsCinematicActive());
    EXPECT_EQ(GetCameraState().mode, 0) << "the scripts choose the next mode";
}

TEST_F(CameraScene, StartingACinematicEndsTheCurrentOne)
{
    // A new cinematic replaces the old one's reference, so the count stays at 2 and two stops are
    // recorded.
    StartCinematicOfType(kCinematicEnterWormhole);
    EXPECT_EQ(ship->refcount, 2);
    StartCinematicOfType(kCinematicDeath);
    EXPECT_EQ(ship->refcount, 2) << "the old cinematic's reference is gone";
    EXPECT_EQ(g_fades, std::vector<std::string>({"stop", "stop"}));  // release, then delete
    // A sound hold sets the hold without starting a cinematic, and the previous cinematic's
    // reference is dropped, leaving 1.
    StartCinematicOfType(kCinematicSoundHold);
    EXPECT_FALSE(IsCinematicActive());
    EXPECT_TRUE(GetSoundHold());
    EXPECT_EQ(ship->refcount, 1);
}

TEST_F(CameraScene, ExitStationFlagIsSetOnlyByTheExitStationCinematic)
{
    // Replacing the exit-station cinematic leaves the flag clear; taking it returns the flag and
    // clears it.
    StartCinematicOfType(kCinematicExitStation);
    StartCinematicOfType(kCinematicJumpOut);  // the replaced one's release must not leave it set
    EXPECT_FALSE(TakeExitStationFlag());
    StartCinematicOfType(kCinematicExitStation);
    EXPECT_TRUE(TakeExitStationFlag());
    EXPECT_FALSE(TakeExitStationFlag());
}

TEST_F(CameraScene, TargetLeavingTheWorldKeepsTheCameraAndLooksAlongZ)
{
    StartCinematicOfType(kCinematicEnterWormhole);
    GVector placed = Frame().eye;
    // Once the target is invalid, the camera keeps its place, looks along +z and drops its
    // reference.
    ship->valid = 0;
    CameraView v = Frame();
    ExpectVector(v.eye, placed, "camera stays");
    ExpectVector(Row(v.orientation, 2), {0, 0, 1}, "looks along z");
    EXPECT_EQ(ship->refcount, 1);
    ship->valid = 1;
}

TEST_F(CameraScene, DeathCinematicCirclesTheWreckAtOneRadianPerSecond)
{
    // The wreck is circled 40 units out at one radian per 1000 ms of clock; the cinematic ends
    // just after 3000 ms.
    StartCinematicOfType(kCinematicDeath);
    CameraView v = Frame();
    EXPECT_NEAR(Length(v.eye - kShipPosition), 40.0f, 1e-3f);
    GVector first = v.eye;
    SetTime(2000);
    v = Frame();
    float cosAngle = Dot(NormalizeOrZero(first - kShipPosition), NormalizeOrZero(v.eye - kShipPosition));
    EXPECT_NEAR(cosAngle, std::cos(1.0f), 1e-3f);
    SetTime(4000);
    Frame();
    EXPECT_TRUE(IsCinematicActive());
    SetTime(4001);
    Frame();
    EXPECT_FALSE(IsCinematicActive());
}

TEST_F(CameraScene, MenuCinematicsNeverEndAndMuteTheWorld)
{
    // The menu orbit is 800 out and 150 up, at 9000 ms per radian, with the listener far off on
    // every axis.
    StartCinematicOfType(kCinematicStartMenu);
    CameraView v = Frame();
    ExpectVector(v.eye, {0, 150, 800}, "orbit start");
    ExpectVector(v.listener, {1000000, 1000000, 1000000}, "listener far away");
    EXPECT_TRUE(IsInSpaceView());
    SetTime(1000 + 9000);  // one radian
    v = Frame();
    ExpectVector(v.eye, {std::sin(1.0f) * 800, 150, std::cos(1.0f) * 800}, "one radian on");

    // The static menu sits at a fixed angle whatever the time, and leaves the space view.
    StartCinematicOfType(kCinematicStartMenuStatic);
    SetTime(900000);
    v = Frame();
    ExpectVector(v.eye, {std::sin(1.410781f) * 800, 150, std::cos(1.410781f) * 800}, "static");
    EXPECT_FALSE(IsInSpaceView());

    // The station menu sets the sound hold, which UpdateSounds passes to the sound system, and
    // never ends on its own; stopping it clears both.
    StartCinematicOfType(kCinematicInStationMenu);
    EXPECT_TRUE(GetSoundHold());
    UpdateSounds(0);
    EXPECT_TRUE(GetSoundInStation()) << "the sound system follows the hold";
    v = Frame();
    ExpectVector(v.eye, {0, 0, 0}, "station menu");
    EXPECT_TRUE(IsCinematicActive());
    StopCurrentCinematic();
    EXPECT_FALSE(GetSoundHold());
    UpdateSounds(0);
    EXPECT_FALSE(GetSoundInStation());
    EXPECT_TRUE(IsInSpaceView());
}

TEST_F(CameraScene, LuaFunctionsAndTheFinishedCallback)
{
    // A fresh Lua state with only the camera and cinematic functions; each case's one result is
    // compared as text and the stack is cleared between cases.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    RegisterCameraLuaFunctions(L);
    RegisterCinematicLuaFunctions(L);
    // The remembered flight camera is the chase view: mode 1 goes there, a
    // mode above 8 is the cockpit itself.
    GetCameraState().flightCameraMode = 2;
    struct Case {
        const char* script;
        // Types 200 and 1e300, or none, start nothing while 1.9 does; Lua's 0 is true but nil is
        // false; out-of-range, huge and NaN modes give 1; a string argument raises an error.
        const char* result;
    } cases[] = {
        {"Game.StartCinematic() return tostring(Game.IsCinematicRunning())", "false"},
        {"Game.StartCinematic(200) return tostring(Game.IsCinematicRunning())", "false"},
        {"Game.StartCinematic(1.9) return tostring(Game.IsCinematicRunning())", "true"},
        {"Game.StopCinematic() return tostring(Game.IsCinematicRunning())", "false"},
        {"Game.StartCinematic(1e300) return tostring(Game.IsCinematicRunning())", "false"},
        {"Game.SetDoFirstPersonCinematics(0) return tostring(Game.GetDoFirstPersonCinematics())", "true"},
        {"Game.SetDoFirstPersonCinematics(nil) return tostring(Game.GetDoFirstPersonCinematics())", "false"},
        {"Game.SetCameraMode(1) return Game.GetCameraMode()", "3"},
        {"Game.SetCameraMode(12) return Game.GetCameraMode()", "1"},
        {"Game.SetCameraMode(2^40) return Game.GetCameraMode()", "1"},
        {"Game.SetCameraMode(0/0) return Game.GetCameraMode()", "1"},
        {"Game.SetCameraMode(8) Game.SetCameraMode(-1e300) return Game.GetCameraMode()", "1"},
        {"Game.SetCameraMode(4, true, false) return Game.GetCameraMode()", "4"},
        {"return tostring(pcall(Game.StartCinematic, 'x'))", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_EQ(luaL_dostring(L, c.script), 0) << lua_tostring(L, -1);
        EXPECT_STREQ(lua_tostring(L, -1), c.result);
        lua_settop(L, 0);
    }
    lua_close(L);
}

// ---- cockpit

TEST_F(CameraScene, CockpitIsActiveOnlyInFirstPersonWithAShipAndNoCinematic)
{
    // Active only in modes 0 and 1 with a ship and no cinematic, and never while disabled; no
    // model is loaded, so the active object stays null.
    EnableCockpit(true);
    struct Case {
        int mode;
        bool ship, cinematic, active;
    } cases[] = {
        {1, true, false, true}, {0, true, false, true},  {1, false, false, false},
        {2, true, false, false}, {6, true, false, false}, {1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        GetCameraState().mode = c.mode;
        g_ship = c.ship ? ship : nullptr;
        if (c.cinematic)
            StartCinematicOfType(kCinematicDeath);
        EXPECT_EQ(IsCockpitActive(), c.active);
        EXPECT_EQ(GetActiveCockpitObject() != nullptr, false);  // no model loaded yet
        StopCurrentCinematic();
    }
    EnableCockpit(false);
    GetCameraState().mode = 1;
    g_ship = ship;
    EXPECT_FALSE(IsCockpitActive());
}

TEST_F(CameraScene, CockpitModelFollowsTheEyeAndTurnsWithTheShip)
{
    // With no cockpit file registered, an update yields no model and loading an unknown file
    // fails.
    EnableCockpit(true);
    ApplyCameraMode(&view, 1, false);
    GetCameraView() = Frame();
    UpdateCockpitModel(GetCameraObject());  // no default file: no model, no fault
    EXPECT_EQ(GetActiveCockpitObject(), nullptr);
    EXPECT_FALSE(LoadCockpitModel("gaf/none.dfs", "Cockpit01"));

    // Once registered, the model is placed at the eye with the ship's rows; both files are removed
    // with rlRemoveMemoryFile at the end.
    AddCockpitFile("gaf/stick.cockpit5.dfs", "Cockpit01");
    UpdateCockpitModel(GetCameraObject());
    NQMeshObject* model = GetActiveCockpitObject();
    ASSERT_NE(model, nullptr);
    ExpectVector(model->m_position, kShipPosition, "at the eye");
    Matrix3 m;
    QuatToMatrix3(&m, model->m_orientation);
    ExpectRows(m, kShipRight, kShipUp, kShipForward);

    // A second model takes the first one's pose; its name outlives the
    // caller's string.
    std::string name = "Other";
    AddCockpitFile("gaf/other.dfs", name.c_str());
    ASSERT_TRUE(LoadCockpitModel("gaf/other.dfs", name.c_str()));
    // The caller's string is overwritten to show that the model keeps a name of its own.
    name.assign(name.size(), 'x');
    model = GetActiveCockpitObject();
    ExpectVector(model->m_position, kShipPosition, "pose taken over");
    EXPECT_STREQ(model->m_name, "Other");

    // Starting a cinematic takes the active cockpit model away.
    StartCinematicOfType(kCinematicDeath);
    EXPECT_EQ(GetActiveCockpitObject(), nullptr) << "no cockpit during cinematics";
    rlRemoveMemoryFile("gaf/stick.cockpit5.dfs");
    rlRemoveMemoryFile("gaf/other.dfs");
}

TEST_F(CameraScene, ListenerFollowsTheCameraWithTheShipsVelocity)
{
    // The listener takes the camera's place and rows and the ship's velocity; during the menu
    // cinematic it moves far off with zero velocity.
    ship->velocity = {3, 0, 0};
    ApplyCameraMode(&view, 1, false);
    Frame();
    ExpectVector(sv->m_listenerPosition, kShipPosition, "listener position");
    ExpectVector(sv->m_listenerVelocity, {3, 0, 0}, "listener velocity");
    ExpectVector(Row(sv->m_listenerOrientation, 2), kShipForward, "listener forward");
    StartCinematicOfType(kCinematicStartMenu);
    Frame();
    ExpectVector(sv->m_listenerPosition, {1000000, 1000000, 1000000}, "menu listener");
    ExpectVector(sv->m_listenerVelocity, {0, 0, 0}, "still during cinematics");
}

}  // namespace
