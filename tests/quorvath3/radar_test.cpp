// The radar over a small world of scripted objects: contacts and fades,
// ship classification, the selection grace period, the lock-on warning,
// radar sources through relays, line of sight through the octree, target
// cycling, the radar Lua table, the blip-type table and the radar element.
#include "quorvath3/radar.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <cstdarg>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "nq/kernel/console.h"
#include "nq/encode/huffman_tables.h"
#include "quorvath2/commonlua/luaencbuf.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oe/paramtable.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath3/radarelement.h"
#include "quorvath3/radarlua.h"

namespace {

// The node the engine treats as its own. Ship source keys put the node in the upper 16 bits with
// object id 0, so kOwnNode << 16 names the own radar, and MakeObjectKey(0, kOwnNode) names the
// own-node range entry.
constexpr uint16_t kOwnNode = 1;

// An object whose Do answers come from a table: an int, float or object
// answer per code; codes 106 and 123 write the int answers of 105 and 122.
class ScriptedObject : public Object {
public:
    // Which field Do writes out depends on kind. The other two fields stay at their zero defaults.
    struct Answer {
        enum Kind { Int, Float, Pointer } kind = Int;
        int32_t i = 0;
        float f = 0;
        Object* o = nullptr;
    };
    // Scripted answers keyed by Do command code. Setting a code again replaces its earlier answer
    // of any kind.
    std::map<int, Answer> answers;

    void SetInt(int code, int32_t v) { answers[code] = {Answer::Int, v, 0, nullptr}; }
    void SetFloat(int code, float v) { answers[code] = {Answer::Float, 0, v, nullptr}; }
    void SetObject(int code, Object* o) { answers[code] = {Answer::Pointer, 0, 0, o}; }
    // Checks count before indexing, so asking about an unanswered code returns 0 and does not
    // insert an entry into answers.
    int32_t Int(int code) { return answers.count(code) ? answers[code].i : 0; }

    // Reads exactly one pointer argument after the command. Each answer kind writes through that
    // pointer as its own type, so the caller must pass an int32_t*, float* or Object* to match.
    long Do(int command, ...) override
    {
        va_list args;
        va_start(args, command);
        void* arg = va_arg(args, void*);
        va_end(args);
        // Codes 106 and 123 act as setters. The int they point at becomes the int answer of code
        // 105 or 122. This is how the tests read back the radar's writes, e.g. ship->Int(105)
        // after EvaluateRadarSource.
        if (command == 106 || command == 123) {
            SetInt(command - 1, *static_cast<int32_t*>(arg));
            return 1;
        }
        auto it = answers.find(command);
        // An unanswered code, or a null out-pointer, returns 0 and leaves the caller's variable
        // untouched.
        if (it == answers.end() || !arg)
            return 0;
        switch (it->second.kind) {
        case Answer::Int: *static_cast<int32_t*>(arg) = it->second.i; break;
        case Answer::Float: *static_cast<float*>(arg) = it->second.f; break;
        case Answer::Pointer: *static_cast<Object**>(arg) = it->second.o; break;
        }
        return 1;
    }
};

// Captureless lambdas installed in SetUp read these three globals. Tests move the clock, set the
// player ship or change every node's friendly status just by assigning them.
int32_t g_nowMs = 0;
Object* g_playerShip = nullptr;
int g_friendlyStatus = 0;

// Gives each test a fresh engine installed as TheObjectEngine, default hooks and HUD settings, and
// a Radar viewing from the origin.
class RadarWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_.own_node = kOwnNode;
        TheObjectEngine = &engine_;
        // The clock starts well above zero, so a test can step it back 5000 ms and still stay
        // positive.
        g_nowMs = 100000;
        g_playerShip = nullptr;
        g_friendlyStatus = 0;
        RadarHooks& hooks = GetRadarHooks();
        // Resets every hook first, so a hook one test installs, such as FogOn or PlayerCharId,
        // does not carry into the next test.
        hooks = RadarHooks{};
        hooks.NowMs = [] { return g_nowMs; };
        hooks.PlayerShip = [] { return g_playerShip; };
        hooks.GetFriendlyStatus = [](uint32_t) { return g_friendlyStatus; };
        GetHUDSettings() = HUDSettings{};
        radar_ = std::make_unique<Radar>();
        Matrix3 identity;
        Matrix3Identity(&identity);
        // Identity view at the origin: view forward is world +z, which is why contact forward
        // signs below follow position.z.
        radar_->SetView({0, 0, 0}, identity);
    }
    void TearDown() override
    {
        // Releases the radar while the engine still exists, then empties the engine, then clears
        // the global pointer.
        radar_.reset();
        engine_.Clear();
        TheObjectEngine = nullptr;
    }

    // An object of that class kind at a position, added to the world.
    ScriptedObject* Add(uint16_t node, uint16_t id, int kind, GVector position, float radius = 0)
    {
        auto* o = new ScriptedObject;
        o->key = MakeObjectKey(id, node);
        o->collision_class = kind;
        o->position = position;
        // Only a positive radius makes the object collidable, with a sphere the line-of-sight
        // query can hit. Plain contacts are added without one.
        if (radius > 0) {
            o->collides = 1;
            o->shape.radius = radius;
            o->shape.radiusSquared = radius * radius;
        }
        engine_.AddObject(o, 0);
        return o;
    }
    // A remote player's ship seen by the own node.
    ScriptedObject* AddShip(uint16_t node, uint16_t id, GVector position)
    {
        ScriptedObject* ship = Add(node, id, kKindShip, position);
        // A fresh ship names the own radar as its source through code 105, and answers 0 through
        // code 122.
        ship->SetInt(105, static_cast<int32_t>(kOwnNode) << 16);
        ship->SetInt(122, 0);
        return ship;
    }
    // Runs one 16 ms update with the radar shown, then copies the contact array the radar exposes
    // through GetContacts.
    std::vector<RadarContact> Contacts()
    {
        radar_->shown = true;
        radar_->Update(0.016f);
        int n = 0;
        const RadarContact* c = radar_->GetContacts(&n);
        return std::vector<RadarContact>(c, c + n);
    }

    ObjectEngine engine_;
    std::unique_ptr<Radar> radar_;
};

// ---- ranges

TEST_F(RadarWorld, OwnRangeComesFromTheOwnNodeEntryElseTheDefaults)
{
    // With no own-node entry, the range is 5000 normally and 500 in a storm. Once the own-node
    // entry exists, its storm, normal and fog ranges (here 400, 6000 and 800) replace them.
    EXPECT_FLOAT_EQ(GetPlayerRadarRange(), 5000);
    GetHUDSettings().storm = true;
    EXPECT_FLOAT_EQ(GetPlayerRadarRange(), 500);
    radar_->SetAwacs(MakeObjectKey(0, kOwnNode), 0, 6000, 800, 400);
    EXPECT_FLOAT_EQ(GetPlayerRadarRange(), 400);
    GetHUDSettings().storm = false;
    EXPECT_FLOAT_EQ(GetPlayerRadarRange(), 6000);
    GetRadarHooks().FogOn = [] { return true; };
    EXPECT_FLOAT_EQ(GetPlayerRadarRange(), 800);
}

// ---- contacts and fades

TEST_F(RadarWorld, PlainObjectsFadeWithDistanceAndLieInTheViewFrame)
{
    struct Case {
        GVector position;
        float fade;  // 0: not shown
    } cases[] = {
        {{0, 0, 10}, 0.99791f},  // (4800 - 10) / 4800
        {{0, 0, 2400}, 0.5f},
        {{0, 0, -2400}, 0.5f},
        {{0, 0, 4800}, 0},
        {{0, 0, 6000}, 0},
    };
    // Each case reuses key (1, 2) and removes the object afterwards, so exactly one contact is in
    // play. The fade follows (5000 - 200 - d) / (5000 - 200). For example, d = 2400 gives 2400 /
    // 4800 = 0.5, and d = 4800 gives 0, which is not shown.
    for (const Case& c : cases) {
        ScriptedObject* o = Add(2, 1, kKindFixed, c.position);
        std::vector<RadarContact> contacts = Contacts();
        if (c.fade == 0) {
            EXPECT_TRUE(contacts.empty()) << c.position.z;
        } else {
            ASSERT_EQ(contacts.size(), 1u) << c.position.z;
            EXPECT_EQ(contacts[0].type, 9);
            EXPECT_NEAR(contacts[0].fade, c.fade, 1e-4f);
            // The object lies on the view axis, so its forward component is exactly +1 ahead or -1
            // behind.
            EXPECT_FLOAT_EQ(contacts[0].forward, c.position.z > 0 ? 1.0f : -1.0f);
        }
        engine_.RemoveObject(o->key, false);
    }
}

TEST_F(RadarWorld, TheViewOrientationTurnsDirectionsAndTheSelectionAddsAMarker)
{
    // Looking along world +x: right is -z, up is +y.
    Matrix3 m = {{0, 0, -1, 0, 1, 0, 1, 0, 0}};
    // The rows give right = -z, up = +y and forward = +x. An object at world z = -100 therefore
    // lies fully to the right, with forward 0.
    radar_->SetView({0, 0, 0}, m);
    ScriptedObject* o = Add(2, 1, kKindPowerUp, {0, 0, -100});
    radar_->SetSelection(o->key);
    ASSERT_EQ(radar_->SelectedKey(), o->key);
    std::vector<RadarContact> contacts = Contacts();
    // The selected object yields two contacts: its own blip (type 10) and then a type 0 selection
    // marker in the same direction at full fade.
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].type, 10);
    EXPECT_FLOAT_EQ(contacts[0].right, 1.0f);
    EXPECT_FLOAT_EQ(contacts[0].forward, 0.0f);
    EXPECT_EQ(contacts[1].type, 0);
    EXPECT_FLOAT_EQ(contacts[1].right, 1.0f);
    EXPECT_FLOAT_EQ(contacts[1].fade, 1.0f);
}

// For each (status, flags) pair set for the ship's node, checks the contact type the radar
// reports. Pairs that give type 8 also make the radar write the ship's own key as its source.
TEST_F(RadarWorld, PlayerShipsTakeTheirTypeFromTheFriendlyStatusTable)
{
    struct Case {
        int32_t status, flags;
        int type;
    } cases[] = {
        {0, 0, 5}, {1, 0, 22}, {2, 0, 23}, {3, 0, 4}, {7, 0, 5}, {1, 1, 7}, {3, 2, 8}, {0, 3, 8},
    };
    for (const Case& c : cases) {
        ScriptedObject* ship = AddShip(2, 1, {0, 0, 100});
        radar_->SetFriendlyStatus(2, c.status, c.flags);
        std::vector<RadarContact> contacts = Contacts();
        ASSERT_EQ(contacts.size(), 1u);
        EXPECT_EQ(contacts[0].type, c.type) << c.status << " " << c.flags;
        // The radar wrote the ship's own key through code 106, and the ship is drawn at full fade
        // despite its 100-unit distance.
        if (c.type == 8) {
            EXPECT_EQ(ship->Int(105), static_cast<int32_t>(ship->key)) << "made its own source";
            EXPECT_FLOAT_EQ(contacts[0].fade, 1.0f);
        }
        engine_.RemoveObject(ship->key, false);
    }
}

// The fade uses the reach of the ship's source, not the own range: (reach - 200 - d) / (reach -
// 200). The own source gives (5500 - 200 - 2650) / 5300 = 0.5, and the remote source gives 6150 /
// 8800, about 0.70. A ship whose source is 0 is hidden even at distance 10.
TEST_F(RadarWorld, ShipsFadeOverTheLongerReachOfTheirSourceAndHideWithoutOne)
{
    ScriptedObject* near = AddShip(2, 1, {0, 0, 2650});      // own source: reach 5500
    ScriptedObject* relayed = AddShip(3, 1, {0, 0, 2650});   // remote source: reach 9000
    relayed->SetInt(105, static_cast<int32_t>(MakeObjectKey(4, 7)));
    ScriptedObject* unseen = AddShip(4, 1, {0, 0, 10});
    unseen->SetInt(105, 0);
    std::vector<RadarContact> contacts = Contacts();
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_NEAR(contacts[0].fade, (5500 - 2650 - 200.0f) / 5300, 1e-5f);
    EXPECT_NEAR(contacts[1].fade, (9000 - 2650 - 200.0f) / 8800, 1e-5f);
    // The radar wrote 1 through code 123 for the ship on the own source. After this update the
    // source queue holds three entries.
    EXPECT_EQ(near->Int(122), 1) << "queued for source re-evaluation";
    EXPECT_EQ(RadarSourceQueue().size(), 3u);
}

TEST_F(RadarWorld, MinesAndMissilesAreColouredByOwnerAndTarget)
{
    // The player's character id 42 matches the id friendMine answers for code 108.
    GetRadarHooks().PlayerCharId = [] { return int64_t{42}; };
    ScriptedObject* ownMine = Add(kOwnNode, 1, kKindMine, {0, 0, 10});
    ScriptedObject* friendMine = Add(2, 1, kKindMine, {0, 0, 10});
    friendMine->SetInt(108, 42);
    Add(2, 2, kKindWeaponMine, {0, 0, 10});
    ScriptedObject* hiddenMine = Add(2, 3, kKindMine, {0, 0, 10});
    hiddenMine->SetInt(119, 1);
    ScriptedObject* missile = Add(2, 4, kKindMissile, {0, 0, 10});
    std::vector<RadarContact> contacts = Contacts();
    // Five objects yield four contacts. The expected order is the radar's list order, not the
    // order in which they were added.
    ASSERT_EQ(contacts.size(), 4u);
    EXPECT_EQ(contacts[0].type, 2);  // the remote list comes first
    EXPECT_EQ(contacts[1].type, 6);
    EXPECT_EQ(contacts[2].type, 9);
    EXPECT_LT(contacts[2].fade, 0.2f);
    EXPECT_EQ(contacts[3].type, 2);
    (void)ownMine;
    (void)missile;
}

// ---- selection

TEST_F(RadarWorld, AShipLeavingRadarIsKeptForTwoSecondsThenDroppedAndReselected)
{
    ScriptedObject* ship = AddShip(2, 1, {0, 0, 100});
    ScriptedObject* hidden = AddShip(3, 1, {0, 0, 100});
    hidden->SetInt(105, 0);
    // Moves the clock 5000 ms back, so the hidden ship has no recent successful check to lean on
    // and selecting it yields no selection.
    g_nowMs -= 5000;  // long after any successful check
    radar_->SetSelection(hidden->key);
    EXPECT_EQ(radar_->SelectedKey(), 0u) << "not on anybody's radar";
    g_nowMs += 5000;
    radar_->SetSelection(ship->key);
    ASSERT_EQ(radar_->SelectedKey(), ship->key);
    // The ship loses its source. GetSelectedObject keeps returning it for exactly 2000 ms after
    // the last good check. At 2001 ms it drops the selection and remembers the key as the previous
    // one.
    ship->SetInt(105, 0);
    g_nowMs += 2000;
    EXPECT_EQ(radar_->GetSelectedObject(), ship) << "grace period";
    g_nowMs += 1;
    EXPECT_EQ(radar_->GetSelectedObject(), nullptr);
    EXPECT_EQ(radar_->PreviousKey(), ship->key);
    // Two 0.5 s updates: the first with the ship still unseen, the second after its source is
    // restored. This brings it back as the selection within the 2 s reselect window.
    radar_->Update(0.5f);
    ship->SetInt(105, static_cast<int32_t>(kOwnNode) << 16);
    radar_->Update(0.5f);
    EXPECT_EQ(radar_->SelectedKey(), ship->key) << "visible again within 2 s";
}

TEST_F(RadarWorld, APreviousTargetIsForgottenOnceTheReselectTimeRunsOut)
{
    // At z = 9000 the object is beyond the 5000 default range. Six 0.5 s updates (3 s in total)
    // drop it and then use up the reselect time, so coming back into range no longer reselects it.
    ScriptedObject* object = Add(2, 1, kKindFixed, {0, 0, 100});
    radar_->SetSelection(object->key);
    object->position = {0, 0, 9000};
    for (int i = 0; i < 6; ++i)  // dropped, then 2 s of reselect time
        radar_->Update(0.5f);
    EXPECT_EQ(radar_->PreviousKey(), 0u);
    object->position = {0, 0, 100};
    radar_->Update(0.5f);
    EXPECT_EQ(radar_->SelectedKey(), 0u);
}

TEST_F(RadarWorld, WithoutAWeaponTheLeadPointIsTheTargetItself)
{
    GVector lead;
    // ComputeLeadPoint returns false when nothing is selected.
    EXPECT_FALSE(radar_->ComputeLeadPoint(0, &lead)) << "no target";
    ScriptedObject* target = Add(2, 1, kKindFixed, {30, 0, 400});
    // With weapon 0 the 50 units/s velocity is ignored, and the lead point equals the target's
    // position (30, 0, 400).
    target->velocity = {50, 0, 0};
    radar_->SetSelection(target->key);
    ASSERT_TRUE(radar_->ComputeLeadPoint(0, &lead));
    EXPECT_FLOAT_EQ(lead.x, 30);
    EXPECT_FLOAT_EQ(lead.z, 400);
}

// ---- lock-on warning

struct LockTrace {
    std::vector<float> beepStarts;
    std::vector<float> beepStops;
    // Whether the continuous tone was on in the last simulated frame.
    bool continuous = false;
};

// Steps the warning in 10 ms frames, writing the squared lock distance before every frame because
// UpdateLockWarning resets lockDistance to -1 after reading it. Starts are counted from changes in
// beepsStarted, and stops from beepPlaying going from true to false.
LockTrace RunLock(Radar& radar, float distance, float seconds)
{
    LockTrace trace;
    const float dt = 0.01f;
    bool playing = false;
    int started = radar.beepsStarted;
    for (int i = 0; i * dt < seconds; ++i) {
        radar.lockDistance = distance * distance;
        radar.UpdateLockWarning(dt);
        if (radar.beepsStarted != started)
            trace.beepStarts.push_back(i * dt);
        if (playing && !radar.beepPlaying)
            trace.beepStops.push_back(i * dt);
        started = radar.beepsStarted;
        playing = radar.beepPlaying;
        trace.continuous = radar.continuousPlaying;
    }
    return trace;
}

TEST_F(RadarWorld, LockWarningBeepsFasterAsTheMissileClosesIn)
{
    // At distance 40 there is only the continuous tone. At 300 a beep lasts 0.25 s with 0.5 s of
    // silence between beeps. At 2000 the silence grows to 0.9 s. The 0.011 tolerance allows for
    // one 10 ms frame of rounding.
    LockTrace close = RunLock(*radar_, 40, 1);
    EXPECT_TRUE(close.continuous);
    EXPECT_TRUE(close.beepStarts.empty());

    // Each distance gets a new Radar, so beep timers left by the previous run cannot shift the
    // measured gaps.
    Radar other;
    LockTrace mid = RunLock(other, 300, 2);
    ASSERT_GE(mid.beepStarts.size(), 3u);
    ASSERT_GE(mid.beepStops.size(), 2u);
    EXPECT_NEAR(mid.beepStops[0] - mid.beepStarts[0], 0.25f, 0.011f);
    EXPECT_NEAR(mid.beepStarts[1] - mid.beepStops[0], 0.5f, 0.011f);
    EXPECT_FALSE(mid.continuous);

    Radar far;
    LockTrace distant = RunLock(far, 2000, 3);
    ASSERT_GE(distant.beepStarts.size(), 2u);
    EXPECT_NEAR(distant.beepStarts[1] - distant.beepStops[0], 0.9f, 0.011f);
}

TEST_F(RadarWorld, AHomingMissileAtTheShipSetsTheLockDistanceAndBlinks)
{
    ScriptedObject* ship = Add(kOwnNode, 1, kKindShip, {0, 0, 0});
    g_playerShip = ship;
    ScriptedObject* missile = Add(2, 1, kKindUberMissile, {0, 0, 40});
    // The missile answers code 25 with the player's ship. From 40 units away it gives a type 3
    // contact, and the update stores 40 * 40 = 1600 as lockDistance.
    missile->SetObject(25, ship);
    radar_->blinkTimer = 0.1f;
    std::vector<RadarContact> contacts = Contacts();
    ASSERT_FALSE(contacts.empty());
    EXPECT_EQ(contacts[0].type, 3);
    EXPECT_FLOAT_EQ(radar_->lockDistance, 1600);
    // The first warning update consumes the stored distance: the tone starts and lockDistance
    // returns to -1. The second update, with no lock, stops the tone and leaves beepTimer at -1.
    radar_->UpdateLockWarning(0.016f);
    EXPECT_TRUE(radar_->continuousPlaying);
    EXPECT_EQ(radar_->lockDistance, -1) << "reset for the next frame";
    radar_->UpdateLockWarning(0.016f);
    EXPECT_FALSE(radar_->continuousPlaying);
    EXPECT_EQ(radar_->beepTimer, -1);
}

// ---- line of sight and relays

TEST_F(RadarWorld, LineOfSightIsBlockedOnlyByFixedOccluders)
{
    struct Case {
        int kind;           // class kind
        int32_t occluder;   // Do 104; -1 unanswered
        bool ignore;        // answers Do 80
        bool clear;
    } cases[] = {
        {kKindFixed, 1, false, false},
        {kKindFixed, -1, false, true},
        {kKindFixed, 1, true, true},
        {kKindFixed, 3, false, true},  // no collision tree
        {kKindShip, 1, false, true},   // the query takes fixed objects only
    };
    for (const Case& c : cases) {
        // A sphere of radius 50 at z = 500 lies across the segment from the origin to z = 1000.
        // Each case varies its kind and its answers to codes 104 and 80, and the wall is removed
        // before the next case.
        ScriptedObject* wall = Add(2, 1, c.kind, {0, 0, 500}, 50);
        if (c.occluder >= 0)
            wall->SetInt(104, c.occluder);
        if (c.ignore)
            wall->SetInt(80, 1);
        EXPECT_EQ(radar_->HasLineOfSight({0, 0, 0}, {0, 0, 1000}), c.clear) << c.kind << " " << c.occluder;
        // A segment up the y axis never comes near the sphere, so it stays clear in every case.
        EXPECT_TRUE(radar_->HasLineOfSight({0, 0, 0}, {0, 1000, 0})) << "off the line";
        engine_.RemoveObject(wall->key, false);
    }
}

TEST_F(RadarWorld, ARemoteRelaySeesAShipBeyondTheOwnRangeUntilAWallBlocksIt)
{
    // Coverage 1e8 is compared with squared distances, so the relay covers 10000 units of the
    // viewer. Its normal reach of 3000 sees the ship 2000 units away, although the ship lies
    // beyond the own range of 5000.
    ScriptedObject* relay = Add(3, 9, kKindShip, {0, 0, 8000});
    radar_->SetAwacs(relay->key, 1e8f, 3000, 300, 300);
    ScriptedObject* ship = AddShip(2, 1, {0, 0, 10000});
    radar_->EvaluateRadarSource(ship);
    EXPECT_EQ(ship->Int(105), static_cast<int32_t>(relay->key));
    ASSERT_NE(radar_->SourceList(relay->key), nullptr);
    EXPECT_EQ(radar_->SourceList(relay->key)->size(), 1u);

    // A wall at z = 9000 blocks the segment from the relay to the ship. The ship loses its source
    // and leaves the relay's source list.
    ScriptedObject* wall = Add(4, 1, kKindFixed, {0, 0, 9000}, 50);
    wall->SetInt(104, 1);
    radar_->EvaluateRadarSource(ship);
    EXPECT_EQ(ship->Int(105), 0);
    EXPECT_TRUE(radar_->SourceList(relay->key)->empty());

    engine_.RemoveObject(wall->key, false);
    // The wall is gone, so re-evaluating gives the ship the relay again. Removing the relay's
    // entry then resets the ship's source to 0.
    radar_->EvaluateRadarSource(ship);
    radar_->RemoveAwacs(relay->key);
    EXPECT_EQ(ship->Int(105), 0) << "a removed relay's ships lose their source";
}

TEST_F(RadarWorld, AnOwnRelayPassesOnWhatASecondRelayInItsCoverageSees)
{
    ScriptedObject* drone = Add(kOwnNode, 5, kKindFixed, {0, 0, 0});
    // The drone covers 100 * 100 = 10000 squared units. The picket, 50 units away (2500 squared),
    // lies inside that coverage and reaches 20000, so its view of the ship 15000 away is passed on
    // through the drone.
    radar_->SetAwacs(drone->key, 100.0f * 100.0f, 10, 10, 10);
    ScriptedObject* picket = Add(3, 9, kKindFixed, {0, 50, 0});
    radar_->SetAwacs(picket->key, 1.0f, 20000, 20000, 20000);  // coverage too small to be tried itself
    ScriptedObject* ship = AddShip(2, 1, {0, 0, 15000});
    radar_->EvaluateRadarSource(ship);
    EXPECT_EQ(ship->Int(105), static_cast<int32_t>(picket->key));
    // At 500 units, 250000 exceeds the drone's coverage of 10000, so no entry yields a source and
    // the ship gets 0.
    picket->position = {0, 500, 0};  // out of the drone's coverage
    radar_->EvaluateRadarSource(ship);
    EXPECT_EQ(ship->Int(105), 0);
}

// The relay search as the rule states it: every entry is tried in key order
// and each asks FindRelaySource afresh.
ObjectKey StraightforwardSource(Radar& radar, const std::vector<ObjectKey>& keys, Object* object)
{
    // The own radar is tried first: within the player range with a clear line from the view
    // position.
    const ObjectKey own = static_cast<ObjectKey>(kOwnNode) << 16;
    const float range = GetPlayerRadarRange();
    if (LengthSquared(object->position - radar.ViewPosition()) <= range * range &&
        radar.HasLineOfSight(radar.ViewPosition(), object->position))
        return own;
    for (ObjectKey key : keys) {
        const AwacsEntry* entry = radar.FindAwacs(key);
        // An entry with coverage 1 or less is not tried as a relay. It can still be found by
        // FindRelaySource from another entry, as the picket above was.
        if (entry->coverage <= 1)
            continue;
        // An own-node entry passes the search to FindRelaySource, starting from the view position.
        if (ObjectKeyNode(key) == kOwnNode) {
            if (ObjectKey s = radar.FindRelaySource(key, own, object->position, radar.ViewPosition(), entry->coverage))
                return s;
            continue;
        }
        Object* relay = TheObjectEngine->FindObject(key);
        if (!relay)
            continue;
        // A remote relay first tries to see the object directly within its selected range. If that
        // fails and the relay lies inside its own coverage of the viewer, the search continues
        // from the relay's position.
        const float reach = SelectRange(*entry);
        if (LengthSquared(object->position - relay->position) <= reach * reach &&
            radar.HasLineOfSight(relay->position, object->position))
            return key;
        if (LengthSquared(relay->position - radar.ViewPosition()) <= entry->coverage)
            if (ObjectKey s = radar.FindRelaySource(key, own, object->position, relay->position, entry->coverage))
                return s;
    }
    // No entry sees the object, so it has no source.
    return 0;
}

TEST_F(RadarWorld, TheRelaySearchFindsWhatTheStraightforwardFormFinds)
{
    // A fixed seed makes the 40 random worlds the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-20000, 20000);
    for (int round = 0; round < 40; ++round) {
        engine_.Clear();
        engine_.own_node = kOwnNode;  // the engine forgets its node when cleared
        radar_->ClearAwacs(true);
        std::vector<ObjectKey> keys;
        for (uint16_t i = 1; i <= 12; ++i) {
            // Every third relay is on the own node and every fourth gets coverage 1. Coverage is a
            // product of two placements, which can be negative, so fabs keeps it non-negative.
            // Each relay uses one random reach for all three of its ranges.
            const uint16_t node = i % 3 == 0 ? kOwnNode : static_cast<uint16_t>(10 + i);
            ScriptedObject* relay = Add(node, i, kKindFixed, {place(random), place(random), 0});
            const float coverage = (i % 4 == 0) ? 1.0f : place(random) * place(random);
            const float reach = std::fabs(place(random));
            radar_->SetAwacs(relay->key, std::fabs(coverage), reach, reach, reach);
            keys.push_back(relay->key);
        }
        // Six occluding walls of radius 800 on node 50. They are not range entries, so they only
        // block lines of sight.
        for (uint16_t w = 0; w < 6; ++w)
            Add(50, w + 1, kKindFixed, {place(random), place(random), 0}, 800)->SetInt(104, 1);
        // Sorting with ObjectKeyLess gives the key order in which StraightforwardSource tries the
        // entries.
        std::sort(keys.begin(), keys.end(), ObjectKeyLess());
        ScriptedObject* ship = AddShip(2, 1, {place(random), place(random), 0});
        const ObjectKey expected = StraightforwardSource(*radar_, keys, ship);
        radar_->EvaluateRadarSource(ship);
        EXPECT_EQ(static_cast<ObjectKey>(ship->Int(105)), expected) << "round " << round;
    }
}

// ---- target cycling

class TargetCycling : public RadarWorld {
protected:
    // Each cycling test creates the blip table and frees it before the base teardown.
    void SetUp() override
    {
        RadarWorld::SetUp();
        CreateBlipTable();
    }
    void TearDown() override
    {
        FreeBlipTable();
        RadarWorld::TearDown();
    }
    // Fails the test if the command is not recognised. Returns the selection through
    // GetSelectedObjectUnchecked, which does not apply the grace-period check.
    Object* Run(const char* command)
    {
        EXPECT_TRUE(RunTargetCommand(command));
        return radar_->GetSelectedObjectUnchecked();
    }
};

// The distances are 300, 100, 200 and 900. Next-nearest picks 100 and stays on it. From no
// selection, previous-nearest starts at 900 and then steps to 300, 200 and 100, and one step past
// the nearest returns nothing, which ends the loop.
TEST_F(TargetCycling, NearestEnemyStaysNearestAndPreviousWalksNearerToNothing)
{
    AddShip(2, 1, {0, 0, 300});
    ScriptedObject* nearest = AddShip(3, 1, {0, 100, 0});
    AddShip(4, 1, {-200, 0, 0});
    ScriptedObject* farthest = AddShip(5, 1, {0, 0, -900});
    EXPECT_EQ(Run("RadarNextNearestEnemy"), nearest);
    EXPECT_EQ(Run("RadarNextNearestEnemy"), nearest);
    Run("RadarNone");
    EXPECT_EQ(Run("RadarPrevNearestEnemy"), farthest);
    std::vector<float> distances;
    while (Object* o = Run("RadarPrevNearestEnemy"))
        distances.push_back(Length(o->position));
    EXPECT_EQ(distances, (std::vector<float>{300, 200, 100}));
}

TEST_F(TargetCycling, FriendsAreSkippedByEnemySearches)
{
    AddShip(2, 1, {0, 0, 100});
    // Every node now reports friendly status 3, so the only ship is skipped and no selection
    // results.
    g_friendlyStatus = 3;
    EXPECT_EQ(Run("RadarNextNearestEnemy"), nullptr);
}

TEST_F(TargetCycling, FrontSearchesKeepToTheThirtyDegreeCone)
{
    // The angle 0.5235988 rad is 30 degrees. The first object sits exactly on the cone's edge at
    // distance 1000 and counts as inside.
    const float s = std::sin(0.5235988f), c = std::cos(0.5235988f);
    ScriptedObject* border = Add(2, 1, kKindFixed, {1000 * s, 0, 1000 * c});  // exactly on the cone
    ScriptedObject* inside = Add(2, 2, kKindFixed, {0, 0, 500});
    // Far off the view axis, and it answers nothing for code 86.
    Add(2, 3, kKindFixed, {0, 3000, 100});  // outside
    for (Object* o : {static_cast<Object*>(border), static_cast<Object*>(inside)})
        static_cast<ScriptedObject*>(o)->SetInt(86, 1);
    // Of the two objects in the cone, previous-front picks the farther one (1000 over 500),
    // including when starting again from no selection.
    EXPECT_EQ(Run("RadarPrevFront"), border) << "farthest in the cone";
    Run("RadarNone");
    EXPECT_EQ(Run("RadarPrevFront"), border) << "always the farthest";
}

TEST_F(TargetCycling, EqualDistancesKeepTheEarlierObject)
{
    // Both ships are 400 away. The one added first wins the tie.
    ScriptedObject* first = AddShip(2, 1, {0, 0, 400});
    AddShip(3, 1, {400, 0, 0});
    EXPECT_EQ(Run("RadarNextNearestEnemy"), first);
}

// A search offers only what selection takes: it passes over a ship without
// a radar source (every ship counts as a player's) and anything else beyond
// radar range, and selects the next candidate instead of nothing.
TEST_F(TargetCycling, SearchesPassOverWhatSelectionRefuses)
{
    // 1000 beyond the 5000 default range, that is 6000.
    const float beyond = GetPlayerRadarRange() + 1000;
    struct Case {
        const char* command;
        int kind;
        GVector refusedAt;
    } cases[] = {
        {"RadarNextNearestEnemy", kKindShip, {0, 0, 100}},
        {"RadarPrevNearestPowerup", kKindPowerUp, {0, 0, beyond}},
        {"RadarPrevFront", kKindFixed, {0, 0, beyond}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Run("RadarNone");
        // Each case starts with no selection and an empty engine, with the own node restored.
        engine_.Clear();
        engine_.own_node = kOwnNode;
        // The refused ship is created with Add, not AddShip, so it answers nothing for code 105.
        // The other refused objects sit beyond range.
        ScriptedObject* refused = Add(2, 1, c.kind, c.refusedAt);
        ScriptedObject* taken = c.kind == kKindShip ? AddShip(3, 1, {0, 0, 300}) : Add(3, 1, c.kind, {0, 0, 300});
        // Objects other than ships are given an answer of 1 for code 86, as targetable objects are
        // in the list-walk test.
        if (c.kind != kKindShip) {
            refused->SetInt(86, 1);
            taken->SetInt(86, 1);
        }
        EXPECT_EQ(Run(c.command), taken);
    }
}

TEST_F(TargetCycling, ListWalksStopAtTheEndAndStartAgainAtTheHead)
{
    ScriptedObject* a = Add(2, 1, kKindFixed, {0, 0, 100});
    ScriptedObject* b = Add(2, 2, kKindFixed, {0, 0, 200});
    ScriptedObject* untargetable = Add(2, 3, kKindFixed, {0, 0, 300});
    a->SetInt(86, 1);
    b->SetInt(86, 1);
    untargetable->SetInt(86, 0);
    // The next-walk visits a and b, returns nothing past the end, and then starts again at a. A
    // previous-walk from a returns nothing, then starts again at b, the last targetable object.
    // The third object answers 0 for code 86 and is never visited.
    EXPECT_EQ(Run("RadarNext"), a);
    EXPECT_EQ(Run("RadarNext"), b);
    EXPECT_EQ(Run("RadarNext"), nullptr);
    EXPECT_EQ(Run("RadarNext"), a);
    EXPECT_EQ(Run("RadarPrev"), nullptr);
    EXPECT_EQ(Run("RadarPrev"), b);
}

TEST_F(TargetCycling, LocalWalksPassOverMissilesExplosionsAndZones)
{
    Add(kOwnNode, 1, kKindMissile, {0, 0, 10});
    ScriptedObject* beacon = Add(kOwnNode, 2, kKindFixed, {0, 0, 20});
    Add(kOwnNode, 3, kKindZone, {0, 0, 30});
    // On the own node, the local walk passes over the missile and the zone and visits only the
    // fixed object.
    EXPECT_EQ(Run("LocalRadarNext"), beacon);
    EXPECT_EQ(Run("LocalRadarNext"), nullptr);
    // A command name the radar does not know returns false.
    EXPECT_FALSE(RunTargetCommand("RadarSideways"));
}

// ---- the radar table

class RadarLua : public RadarWorld {
protected:
    void SetUp() override
    {
        RadarWorld::SetUp();
        L = luaL_newstate();
        luaL_openlibs(L);
        RegisterRadarLuaFunctions(L);
    }
    void TearDown() override
    {
        lua_close(L);
        RadarWorld::TearDown();
    }
    // A failing chunk fails the test and shows the Lua error message from the top of the stack.
    void Run(const char* code) { ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1); }
    lua_State* L = nullptr;
};

TEST_F(RadarLua, AddAWACSKeysTheOwnNodeWithObjectIdZero)
{
    // The first two arguments are node and id, then coverage and the normal, fog and storm ranges.
    // On the own node the entry is keyed with id 0, so removing (1, 77) leaves the range at 6000
    // and only removing (1, 0) restores 5000.
    Run("radar.AddAWACS(1, 77, 10, 6000, 800, 400)");
    EXPECT_FLOAT_EQ(GetPlayerRadarRange(), 6000);
    Run("Game.Storm(true)");
    EXPECT_FLOAT_EQ(GetPlayerRadarRange(), 400);
    Run("Game.Storm(false) radar.RemoveAWACS(1, 77)");
    EXPECT_FLOAT_EQ(GetPlayerRadarRange(), 6000);
    Run("radar.RemoveAWACS(1, 0)");
    EXPECT_FLOAT_EQ(GetPlayerRadarRange(), 5000);
    // A call with nil must run without a Lua error.
    Run("radar.AddAWACS(nil)");
    // On another node the id is kept, giving key (2, 4), and the last argument is stored as
    // stormRange.
    Run("radar.AddAWACS(4, 2, 1, 2, 3, 4)");
    ASSERT_NE(radar_->FindAwacs(MakeObjectKey(2, 4)), nullptr);
    EXPECT_FLOAT_EQ(radar_->FindAwacs(MakeObjectKey(2, 4))->stormRange, 4);
}

TEST_F(RadarLua, SettersFollowTheirArgumentRules)
{
    // With no arguments, SetDestArrows resets both the type and the name. A 100-character name is
    // cut to 63 characters.
    Run("radar.SetDestArrows(5)");
    EXPECT_EQ(radar_->destinationType, 13);
    Run("radar.SetDestArrows(1, string.rep('n', 100))");
    EXPECT_EQ(radar_->destinationType, 21);
    EXPECT_EQ(std::string(radar_->destinationName), std::string(63, 'n'));
    Run("radar.SetDestArrows()");
    EXPECT_EQ(radar_->destinationType, 0);
    EXPECT_STREQ(radar_->destinationName, "");
    // Only the order of the last argument differs between the two calls: '+x' gives flags 15 and
    // 'x+' gives 12.
    Run("radar.SetAimDirIconColor(1, 0, 0, 1, '+x')");
    EXPECT_EQ(GetHUDSettings().aimDirFlags, 15u);
    Run("radar.SetAimDirIconColor(1, 0, 0, 1, 'x+')");
    EXPECT_EQ(GetHUDSettings().aimDirFlags, 12u);
    Run("radar.SetFriendlyStatus(65538, true, 3, 1) radar.ShowRadar() radar.Hide3000mNavpoint()");
    EXPECT_TRUE(radar_->shown);
    EXPECT_FALSE(radar_->show3000mNavPoint);
    // Colour bytes are scaled by 1/255, so 51 becomes 0.2.
    Run("radar.SetSelColor(255, 0, 51)");
    EXPECT_FLOAT_EQ(radar_->selectionColour[2], 0.2f);
    Run("radar.SetViewport(0.1, 0.2, 0.5, 0.5)");
    EXPECT_FLOAT_EQ(radar_->viewport[1], 0.2f);
}

TEST_F(RadarLua, OcclusionAndTheSelectionId)
{
    ScriptedObject* ship = AddShip(2, 7, {0, 0, 100});
    // Arguments of the wrong type, or a missing object (2, 8), both report occluded. Only the ship
    // on the own source reports not occluded.
    Run("a = radar.IsObjectOccluded('x', {}) b = radar.IsObjectOccluded(2, 7) c = radar.IsObjectOccluded(2, 8)");
    for (const char* name : {"a", "b", "c"}) {
        lua_getglobal(L, name);
        EXPECT_EQ(lua_toboolean(L, -1), name[0] != 'b') << name;
        lua_pop(L, 1);
    }
    // GetRadarSelectionID returns two values, and the second is the selected object's id.
    Run("radar.SetRadarSelection(2, 7) n, id = radar.GetRadarSelectionID()");
    lua_getglobal(L, "id");
    EXPECT_EQ(lua_tointeger(L, -1), 7);
    lua_pop(L, 1);
    // Once its source is 0, the ship reports occluded.
    ship->SetInt(105, 0);
    Run("b = radar.IsObjectOccluded(2, 7)");
    lua_getglobal(L, "b");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
}

TEST_F(RadarLua, TemporaryObjectsComeFromCreationRecordsAndGo)
{
    // Installs the Huffman context tables and one object definition, "temprock", whose type id is
    // written into the records.
    InstallHuffmanContextTables();
    ObjectManager objects;
    gObjectManager = &objects;
    objects.SetClassDefs(&GetDynamicClassMGR());
    ParameterTable rock;
    const uint32_t type = objects.AddObjectDef(DefinitionInfo{"temprock", "StdObjectClass", "Generic"}, rock, kNoTypeId);
    Luna<LuaEncodeBuffer>::Register(L);
    // Writes a creation record into an event buffer and pushes it into Lua as the global record.
    // Its first two values, 3 and 9, become the created object's key, MakeObjectKey(9, 3), and its
    // vector gives the position (1, 2, 3).
    auto record = [&](uint32_t objectType) {
        EventBuf buffer;
        buffer.BeginWrite();
        buffer.PutUInt16(3, 7);
        buffer.PutUInt16(9, 8);
        buffer.PutUInt16(objectType, 10);
        buffer.PutVector3f(22, 1, 2, 3);
        buffer.PutUnitQuatQ4f(19, 7, 0, 0, 0, 1);
        buffer.EndWrite();
        PushEventBuffer(L, buffer);
        lua_setglobal(L, "record");
    };
    record(type);
    Run("made = OE.CreateTempEntity(record)");
    lua_getglobal(L, "made");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    Object* made = engine_.FindObject(MakeObjectKey(9, 3));
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->position.y, 2);
    EXPECT_TRUE(made->IsValid());
    // Deleting through the same record removes the object from the engine.
    Run("OE.DeleteTempObject(record)");
    EXPECT_EQ(engine_.FindObject(MakeObjectKey(9, 3)), nullptr);
    record(999);
    Run("made = OE.CreateTempEntity(record)");
    lua_getglobal(L, "made");
    EXPECT_FALSE(lua_toboolean(L, -1)) << "a type without a definition";
    lua_pop(L, 1);
    // Passing a plain table instead of an event buffer raises a Lua error.
    EXPECT_NE(luaL_dostring(L, "OE.CreateTempObject({})"), 0) << "not an EventBuffer";
    // The manager is local to this test, so the engine is emptied, its node restored and the
    // global manager pointer cleared before returning.
    engine_.Clear();
    engine_.own_node = kOwnNode;
    objects.Clear();
    gObjectManager = nullptr;
}

// ---- blip table and element

TEST(BlipTypes, TheDefaultTableHasOneRowPerType)
{
    // Every row is opaque. Exactly types 14 to 20 have no texture and size 0. With 17 textured
    // rows, the table holds 24 rows, types 0 to 23.
    int withTexture = 0;
    for (int t = 0; t < kBlipTypes; ++t) {
        const BlipDefault& d = kBlipDefaults[t];
        EXPECT_EQ(d.colour[3], 1.0f) << t;
        const bool none = t >= 14 && t <= 20;
        EXPECT_EQ(d.texture == nullptr, none) << t;
        EXPECT_EQ(d.size == 0, none) << t;
        withTexture += d.texture != nullptr;
    }
    EXPECT_EQ(withTexture, 17);
    EXPECT_STREQ(kBlipDefaults[11].texture, "images/hud_radar_station.gtx");
    EXPECT_FLOAT_EQ(kBlipDefaults[0].size, 17.066668f);
    EXPECT_STREQ(kBlipDefaults[21].texture, "images/hud_radar_wormhole.png");
}

TEST(BlipTypes, ConsoleSwitchesIgnoreTypesOutsideOneToTwentyThree)
{
    CreateBlipTable();
    // The global console is replaced for this test and restored afterwards, once the radar
    // commands have been exercised.
    CommandConsole* saved = TheCommandConsole;
    TheCommandConsole = new CommandConsole;
    RegisterRadarCommands();
    struct Case {
        const char* line;
        int type;
        int enabled;
    } cases[] = {
        {"radarhide 0 24", 0, 1},
        {"radarhide 5", 5, 0},
        {"radarshow 5", 5, 1},
        {"radartoggle 9 9", 9, 1},
        {"radartoggle 9", 9, 0},
        // Numbers that wrap or cut to 1..23 in a narrower type stay outside.
        {"radarhide 4294967299", 3, 1},
        {"radarhide -4294967293", 3, 1},
        {"radarhide 18446744073709551619", 3, 1},
        {"radarhide 99999999999999999999999999", 3, 1},
        {"radarhide 03", 3, 0},
    };
    // Each line runs in order against the same table, so each expectation depends on the lines
    // before it. For example, radarshow 5 re-enables what radarhide 5 switched off.
    for (const Case& c : cases) {
        TheCommandConsole->Exec(c.line);
        EXPECT_EQ(GetBlipType(c.type)->enabled, c.enabled) << c.line;
    }
    delete TheCommandConsole;
    TheCommandConsole = saved;
    FreeBlipTable();
}

// A 200 by 100 radar element at the origin, so its centre is (100, 50). It has its own blip table
// on top of the base fixture.
class RadarElement : public RadarWorld {
protected:
    void SetUp() override
    {
        RadarWorld::SetUp();
        CreateBlipTable();
        widget_.SetPosition(0, 0);
        widget_.SetSize(200, 100);
    }
    void TearDown() override
    {
        FreeBlipTable();
        RadarWorld::TearDown();
    }
    NQiupRadar widget_;
};

TEST_F(RadarElement, FrontDropsContactsBehindAndWraparoundPutsThemOnTheRim)
{
    // One power-up lies 1000 behind and 1 unit to the right, the other 1000 straight ahead. One
    // Contacts call fills the radar's contacts for every mode below.
    Add(2, 1, kKindPowerUp, {1, 0, -1000});  // nearly straight behind, a little right
    Add(2, 2, kKindPowerUp, {0, 0, 1000});   // straight ahead
    Contacts();
    struct Case {
        int mode;
        int count;
        float x, y;  // the first blip
    } cases[] = {
        {NQiupRadar::FRONT, 1, 100, 50},
        {NQiupRadar::BACK, 1, 100.085f, 50},
        {NQiupRadar::WRAPAROUND, 2, 185, 50},
    };
    // Front keeps only the contact ahead, at the centre (100, 50). Back keeps only the one behind,
    // a little right of centre at x = 100.085. Wraparound keeps both, with the first blip on the
    // rim at x = 185. In every mode the red and blue channels of the type 10 colour are 1.
    for (const Case& c : cases) {
        widget_.SetMode(c.mode);
        widget_.BuildBlipLists();
        const BlipTypeEntry* entry = GetBlipType(10);
        ASSERT_EQ(entry->count, c.count) << c.mode;
        EXPECT_NEAR(entry->positions[0], c.x, 0.05f) << c.mode;
        EXPECT_NEAR(entry->positions[1], c.y, 0.05f) << c.mode;
        EXPECT_FLOAT_EQ(entry->colours[0], 1.0f);
        EXPECT_FLOAT_EQ(entry->colours[2], 1.0f);
    }
    radar_->shown = true;
    // Switching type 10 off leaves it with no blips at the next build.
    GetBlipType(10)->enabled = 0;
    widget_.BuildBlipLists();
    EXPECT_EQ(GetBlipType(10)->count, 0) << "a switched-off type";
}

}  // namespace
