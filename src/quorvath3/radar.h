// Radar: the client's single HUD and targeting object. Once per frame it
// decides which world objects the player sees on radar and how (a contact
// record each), keeps the target selection valid, and drives the missile
// lock-on warning. It holds the radar-relay (AWACS) table, with the
// player's own radar ranges under the key (object id 0, own node), and the
// friendly-status table that the scripts fill through the `radar` table.
//
// Ownership: one instance while a game runs, made and deleted by the client
// engine (CreateRadar, DeleteRadar); GetRadar() reaches it (null before and after). It
// reads the world through TheObjectEngine and the client through the hooks
// below, which the client installs and tests replace. Game thread only.
//
// Radar source: every player's ship carries the key of the object that
// sees it for us (Do 105/106; 0 = nobody). Ships are re-evaluated one per
// 20 ms tick from a queue; a source is the own node (we see it ourselves),
// a remote relay that sees it, or an own relay found by FindRelaySource.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <vector>

#include "nq/utils/gvector.h"
#include "quorvath2/oe/object.h"

class CTextDraw;
class FXMaterial;
class NQIcon;
class NQGL;
struct NQMaterial;
struct NQSoundHandle;
struct OBBNode;

// One contact of the radar list: five 32-bit fields.
struct RadarContact {
    int32_t type;   // blip type 0..23
    float right;    // unit direction to the object in the view frame
    float up;
    float forward;  // positive: in front
    float fade;     // 0 < fade <= 1
};
static_assert(sizeof(RadarContact) == 20, "contact record is five 32-bit fields");

// A radar relay; also the player's own ranges (key: object id 0, own node).
struct AwacsEntry {
    float coverage;    // compared against squared distances
    float clearRange;  // metres
    float fogRange;
    float stormRange;
};

struct FriendlyStatus {
    int32_t status;
    int32_t flags;  // 2: always visible (type 8); 1: own colour (type 7)
};

// What the radar asks of the client; every member has a neutral default.
struct RadarHooks {
    int32_t (*NowMs)() = nullptr;               // game-clock time
    bool (*FogOn)() = nullptr;                  // the engine's fog flag
    Object* (*PlayerShip)() = nullptr;          // the player's active ship
    bool (*IsInMyGroup)(uint32_t node) = nullptr;
    bool (*IsCharInMyGroup)(uint32_t charId) = nullptr;
    bool (*IsCharTeammate)(uint32_t charId, uint32_t node) = nullptr;
    int (*GetFriendlyStatus)(uint32_t node) = nullptr;
    int64_t (*PlayerCharId)() = nullptr;
    bool (*FriendlyFire)() = nullptr;           // "sFriendlyFire" non-zero
    float (*ForwardAimOffset)() = nullptr;      // "rForwardAimOffset"
    void (*FireEvent)(const char* name) = nullptr;
};
RadarHooks& GetRadarHooks();

// Process-wide HUD settings the scripts change.
struct HUDSettings {
    float aimDirIconSize = 32;
    float navMarkerSize = 32;
    float destArrowIconSize = 16;
    float navFontHeight = 18;
    bool storm = false;  // Game.Storm: every range is the storm range
    float aimDirColour[4] = {1, 1, 1, 1};
    uint32_t aimDirFlags = 15;
};
HUDSettings& GetHUDSettings();

// The range of an entry under the current conditions: storm, else fog,
// else clear.
float SelectRange(const AwacsEntry& entry);

// The player's own radar range: the own-node entry, else the defaults that
// Game.SetControlledShip sets (5000 clear, 500 fog, 500 storm).
float GetPlayerRadarRange();

// Ships waiting for re-evaluation of their radar source (process-wide).
std::deque<ObjectKey>& RadarSourceQueue();

class Radar {
public:
    Radar();
    ~Radar();
    Radar(const Radar&) = delete;
    Radar& operator=(const Radar&) = delete;

    // Clear when no fixed object with an occluder kind blocks the cylinder
    // of radius 1 between the points.
    bool HasLineOfSight(const GVector& from, const GVector& to);
    // 0 not selectable, 1 selectable, 2 keep (grace period of a ship that
    // just left radar).
    int CanSelect(ObjectKey key);
    // CanSelect's answer for an object in the world, without marking the
    // time it was last selectable; target cycling offers only objects that
    // answer 1 here, which SetSelection then takes.
    int Selectability(Object* object) const;
    void SetSelection(ObjectKey key);
    void SelectObject(Object* object) { SetSelection(object ? object->key : 0); }
    // Validates first: a target that fails CanSelect is dropped.
    Object* GetSelectedObject();
    Object* GetSelectedObjectUnchecked();
    ObjectKey SelectedKey() const { return m_selected; }
    ObjectKey PreviousKey() const { return m_previous; }

    void SetView(const GVector& position, const Matrix3& orientation);
    Matrix3 GetViewOrientation() const;
    const GVector& ViewPosition() const { return m_viewPosition; }
    // The stored view orientation (the camera's rows right, up, forward).
    const Matrix3& ViewOrientation() const { return m_viewOrientation; }
    // Where the object's visible mesh is (its attached scene object), else
    // the object's own position and orientation; orientation may be null.
    void WorldPose(Object* object, GVector* position, Quaternion* orientation) const;
    // The third row of the stored view orientation.
    GVector ViewForward() const { return {m_viewOrientation.m[6], m_viewOrientation.m[7], m_viewOrientation.m[8]}; }

    void Update(float dt);
    void UpdateAimPoint(float dt);
    void UpdateLockWarning(float dt);
    // The overlay (hud.cpp): nav-point markers, the target box and the aim
    // icon, while the radar is shown.
    void DrawHUD(NQGL* gl);
    // Screen pixels of a point given relative to the view position; false
    // behind the viewer, or off the HUD viewport unless clamped to its edge.
    bool ProjectToScreen(NQGL* gl, const GVector& relative, bool clamp, float* x, float* y) const;
    // Screen pixels of a point at (u, v) of the HUD viewport, each in
    // [-0.5, 0.5] from its centre; in the three-screen layout the pixels
    // are those of the middle screen.
    void ViewportToScreen(float u, float v, float* x, float* y) const;
    // The point to aim weapon port `port` at so that its shot meets the
    // selected target, relative to the view position; false without one.
    bool ComputeLeadPoint(uint32_t port, GVector* out);
    // The aim icon's texture; a name that cannot be loaded changes nothing.
    void SetAimTexture(const char* name);
    // The texture of nav icon `index` (0..2); false when there is no such
    // icon or the texture cannot be loaded.
    bool SetNavIconTexture(int index, const char* name);

    const RadarContact* GetContacts(int* count) const
    {
        *count = static_cast<int>(m_contacts.size());
        return m_contacts.data();
    }

    void ClearAwacs(bool leaveSources);
    void RemoveAwacs(ObjectKey key);
    void SetAwacs(ObjectKey key, float coverage, float clear, float fog, float storm);
    const AwacsEntry* FindAwacs(ObjectKey key) const;
    void SetFriendlyStatus(uint16_t node, int32_t status, int32_t flags);
    void EraseFriendlyStatus(uint16_t node) { m_friendly.erase(node); }
    void ClearFriendlyStatus() { m_friendly.clear(); }

    // Classifies one object; -1 when it is not shown. Side effects: nearest
    // distance, lock distance, destination, radar-source queue.
    int ClassifyContact(Object* object, float range, RadarContact* out);
    void EvaluateRadarSource(Object* object);
    // The key of a relay other than the two given that lies within coverage
    // of centre and sees the target; 0 when none.
    ObjectKey FindRelaySource(ObjectKey entryKey, ObjectKey ownKey, const GVector& target, const GVector& centre,
                              float coverage);
    void SetRadarSource(ObjectKey objectKey, ObjectKey sourceKey);
    const std::vector<ObjectKey>* SourceList(ObjectKey source) const;

    // ---- Target cycling (targetcycle.cpp)
    Object* FindCycleTarget(bool backward, Object* current, bool remoteList, int category, const GVector& direction,
                            const GVector& position, bool enemiesOnly, bool frontOnly, int playerShipFilter);
    Object* PickAlongAim(const GVector& position, const GVector& direction, float length);
    Object* SelectByCommand(const GVector& position, const GVector& direction, const char* command);
    // The list walks of "RadarNext"/"RadarPrev" and the local walks.
    Object* WalkList(bool backward, bool local);

    // State the scripts and the HUD read and write.
    bool shown = false;
    bool show3000mNavPoint = true;
    int destinationType = 0;
    char destinationName[64] = {0};
    GVector destinationPosition{0, 0, 0};
    bool destinationValid = false;
    float destinationArrowTime = 0;
    float publishedNearest = -1;
    float viewport[4] = {0, 0, 1, 1};
    float selectionColour[4] = {1, 1, 1, 1};
    float aimDistance = 0;
    GVector aimOffset{0, 0, 0};

    // Lock-on warning state.
    float lockDistance = -1;  // squared; -1 none
    float beepTimer = -1;
    float blinkTimer = 0;
    bool beepPlaying = false;
    bool continuousPlaying = false;
    int beepsStarted = 0;  // "lockon" starts since creation

private:
    float ObjectDistanceSquared(const Object* object) const;
    GVector WorldPosition(Object* object, bool* inScene) const;
    void DropSelection();
    void Reselect(float dt);
    void TickSourceQueue(float dt);
    void Enqueue(Object* object);
    void Dequeue(Object* object);
    void MakeOwnSource(Object* object);
    int ClassifyByCategory(Object* object, float* fade);
    int ClassifyShip(Object* object);
    int ClassifyMine(Object* object, float* fade);
    void UpdateNearest(Object* object, int type, float h);
    bool SeesFromRelay(const AwacsEntry& entry, Object* relay, const GVector& target);
    using RelayViews = std::map<ObjectKey, bool, ObjectKeyLess>;
    ObjectKey FindRelay(ObjectKey entryKey, ObjectKey ownKey, const GVector& target, const GVector& centre,
                        float coverage, RelayViews* seen);
    bool RelaySees(ObjectKey key, const AwacsEntry& entry, Object* relay, const GVector& target, RelayViews* seen);
    void StartBeep();
    void AddContact(const RadarContact& contact);
    void PlayLockSound(int which, bool start);

    ObjectKey m_selected = 0;
    ObjectKey m_previous = 0;
    float m_reselectTimer = 0;
    int32_t m_lastSelectableMs = 0;
    float m_nearest = -1;
    GVector m_viewPosition{0, 0, 0};
    Matrix3 m_viewOrientation;
    std::vector<RadarContact> m_contacts;
    std::map<ObjectKey, AwacsEntry, ObjectKeyLess> m_awacs;
    std::map<uint16_t, FriendlyStatus> m_friendly;
    std::map<ObjectKey, std::vector<ObjectKey>, ObjectKeyLess> m_sources;
    std::vector<OctreeEntry*> m_scratch;
    NQSoundHandle* m_sounds[2] = {nullptr, nullptr};  // "lockon", "lockon_continuous"

    // ---- overlay (hud.cpp)
    struct Marker;
    void LoadHUDMaterials();
    void FreeHUDMaterials();
    void DrawNavPoints(NQGL* gl);
    void DrawMarker(NQGL* gl, const Marker& marker);
    void DrawArrows(NQGL* gl, float left, float right, float y);
    void DrawTargetBox(NQGL* gl);
    void DrawTargetBrackets(NQGL* gl, Object* target, const GVector& position, const Matrix3& pose);
    void DrawTargetBox3D(NQGL* gl, const OBBNode& root, const float* scale, const GVector& position,
                         const Quaternion& orientation);
    void DrawSelectionLines(NQGL* gl, uint32_t kind, int count, float* ends, float* colours);
    void DrawAimDirection(NQGL* gl);
    void DrawLabel(NQGL* gl, const char* text, float x, float y, const float* colour);

    FXMaterial* m_navIcons[3] = {nullptr, nullptr, nullptr};
    int m_navIconCount = 0;
    FXMaterial* m_arrowMaterials[3] = {nullptr, nullptr, nullptr};
    NQMaterial* m_aimMaterial = nullptr;
    NQMaterial* m_selectionMaterial = nullptr;
    CTextDraw* m_text = nullptr;
    // Draws the destination arrows: its image is the skin's
    // "hud_nav_target.png", mirrored for the arrows left of the marker.
    NQIcon* m_destinationIcon = nullptr;

public:
    NQIcon* DestinationIcon() const { return m_destinationIcon; }
};

Radar* GetRadar();

// Runs the target command of that name ("RadarNone", "RadarNext" ...);
// false for a name that is not one or while there is no radar.
bool RunTargetCommand(const char* name);
extern const char* const kTargetCommandNames[13];

// Player-ship value of an object: 1 for a player's ship.
int PlayerShipValue(Object* object);
