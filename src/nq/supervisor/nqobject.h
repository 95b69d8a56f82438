// Scene objects: `NQObject`, the base of everything the engine steps once per
// frame or draws, and the kinds of the engine core built on it: `NQ3DObject`
// (position, orientation, motion and a tree of children), `NQLight`,
// `NQCamera`, and the part of `NQMeshObject` that the scene lists and the
// lighting use. The view-frustum tests live here as well.
//
// An object takes part in a frame through the supervisor's lists (the update
// list and one post list chosen by its post kind, see NQObject::AddPost); it
// keeps the node that entering returned, so leaving never searches. Objects
// belong to their creators; the lists only refer to them, and when the
// supervisor goes first the objects are told to forget their nodes.
//
// Every class keeps the order of the virtual operations of its base and
// appends its own. Game thread only; lists may change while the supervisor
// walks them (superlists.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nq/supervisor/renderoctree.h"
#include "nq/utils/gvector.h"

class NQGL;
class NQLight;
class NQMeshObject;
struct NQMaterial;
struct NQMesh;
struct NQOPrimitive;
struct NQSceneNode;
struct OBBTree;

// A light with its sort key (lights gathered for one object).
typedef std::vector<std::pair<NQLight*, float>> NQLightList;
// The (primitive binding, mesh object) pairs of CollectPrimitives.
typedef std::vector<std::pair<const NQOPrimitive*, NQMeshObject*>> NQPrimitiveList;

// Post kinds of NQObject::AddPost and the list each enters.
enum NQPostKind : int {
    NQPOST_SCENE_EFFECT = 0,      // scene-effect list, back
    NQPOST_OVERLAY = 1,           // overlay list, front
    NQPOST_2D = 2,                // 2D list, back
    NQPOST_2D_FRONT = -2,         // 2D list, front
    NQPOST_BACKGROUND = 3,        // background list, back
    NQPOST_BACKGROUND_FRONT = 4,  // background list, front
    NQPOST_FOG_VOLUME = 5,        // mesh objects: the fog-volume list
};

class NQObject {
public:
    NQObject();
    // A copy is on no list.
    NQObject(const NQObject& source);
    NQObject& operator=(const NQObject&) = delete;
    // Leaves its post list; the object must not be on the update list
    // (fatal assertion "m_enableupdates==0").
    virtual ~NQObject();

    virtual NQObject* Clone() = 0;
    // Per-frame step; nothing here.
    virtual void Update(float dt);
    virtual void Animate(float dt) = 0;
    // Flat drawing; nothing here.
    virtual void Draw(NQGL* gl);
    // Drawing in a 3D pass; here Draw for pass 0.
    virtual void Render(NQGL* gl, int pass);
    // Enters the post list of kind (fatal assertion "m_post==-1" when
    // already on one). A kind without a list only sets m_post.
    virtual void AddPost(int kind);
    // Leaves it (fatal assertion "m_post==post" for another kind).
    virtual void RemovePost(int kind);

    // Puts the object at the back of the update list, once.
    void EnableUpdates();
    void DisableUpdates();

    int m_post;                 // post kind, -1 on no post list
    NQSceneNode* m_postnode;    // node in that list
    int m_enableupdates;        // 1 while on the update list
    NQSceneNode* m_updatenode;  // node in the update list
};

// Flag bits of NQ3DObject::m_flags.
enum : uint32_t {
    NQ3D_MOVES = 1,    // the position follows the velocity
    NQ3D_SPINS = 2,    // the orientation follows the angular velocity
    NQ3D_SCALED = 4,   // the scale applies to the drawing
};

class NQ3DObject : public NQObject {
public:
    // Visible, no radius, identity orientation, no motion, no children.
    // Position and scale are the creator's to set.
    NQ3DObject();
    // Copies the placement and motion, clones the children; on no list, no
    // parent, last update time 0.
    NQ3DObject(const NQ3DObject& source);
    // Destroys every child.
    ~NQ3DObject() override;

    NQObject* Clone() override;  // null
    // Motion by the game clock since the last Update (dt is passed to the
    // children only), then the children.
    void Update(float dt) override;
    void Animate(float dt) override;
    // Placement, own Draw in pass 0, visible children.
    void Render(NQGL* gl, int pass) override;
    // Appends the pairs to draw; here those of the visible children.
    virtual void CollectPrimitives(NQPrimitiveList* out);
    // Told after the object was taken out of its parent's child list.
    virtual void Detached();

    // Appends child at the end of the child list.
    void AddChild(NQ3DObject* child);
    // Unlinks child and calls its Detached; nothing when it is not a child.
    void RemoveChild(NQ3DObject* child);
    // World position and orientation through the parents; either output may
    // be null. The object's own scale never enters its position.
    static void GetWorldTransform(const NQ3DObject* obj, GVector* position, Quaternion* orientation);
    GVector WorldPosition() const
    {
        if (!m_parent)
            return m_position;
        GVector p;
        GetWorldTransform(this, &p, nullptr);
        return p;
    }
    bool IsInFrustum(const float (*frustum)[4]) const;

    int m_visible;
    GVector m_position;     // in the parent's frame
    GVector m_scale;        // per axis, with NQ3D_SCALED
    float m_radius;         // bounding sphere
    Quaternion m_orientation;
    NQ3DObject* m_firstchild;
    NQ3DObject* m_nextsibling;
    NQ3DObject* m_parent;
    uint32_t m_flags;
    GVector m_velocity;     // units per second
    GVector m_angvelocity;  // radians per second
    int m_lastupdatetime;   // game-clock ms of the last Update
    const char* m_name;     // borrowed
};

// Kinds of NQLight.
enum NQLightKind : int {
    NQLIGHT_DIRECTIONAL = 0,  // in the render driver's light slots
    NQLIGHT_POINT = 1,        // in the light octree
    NQLIGHT_CONE = 2,         // in the light octree
};

// The record that the render driver's AddLight and UpdateLight receive; a
// render-command proxy copies it whole.
class NQLight : public NQ3DObject {
public:
    // White, range 100, falloff (1, 0, 0), no cone; not visible, radius 100.
    explicit NQLight(int kind = NQLIGHT_DIRECTIONAL);
    // The placement and light fields with a fresh octree entry; the copy is
    // not in the light list.
    NQLight(const NQLight& source);
    ~NQLight() override;

    NQObject* Clone() override;
    void Render(NQGL* gl, int pass) override;  // nothing
    // Enter and leave the supervisor's light list (no assertions).
    void AddPost(int kind) override;
    void RemovePost(int kind) override;

    int m_kind;
    float m_colour[3];
    float m_range;
    float m_falloff[3];     // constant, linear, quadratic
    float m_coneparam;
    float m_coneangle;      // radians; 0 for no cone
    float m_coneterms[2];   // 1 / sin(angle), cos^2(angle)
    RenderOctreeEntry m_octreeentry;
};

static_assert(sizeof(NQLight) == 360, "the light record a proxy copies is 360 bytes");

class NQCamera : public NQ3DObject {
public:
    NQCamera() = default;
    NQCamera(const NQCamera& source) = default;
    NQObject* Clone() override;
    void Render(NQGL* gl, int pass) override;  // nothing
};

// One level of detail of a mesh object.
struct NQMeshLevel {
    NQMesh* mesh;
    float threshold;
    int distanceDetail;
    int sceneDetail;
};

// The scene object that shows a mesh (nqmeshobject.cpp): level-of-detail
// entries, each a mesh with a threshold, of which PrepareFrame chooses one by
// the object's size on screen and registers that mesh's bindings, paired
// with the object, in the supervisor's primitive lists. Unregistered objects
// draw themselves (RenderMesh).
//
// The object owns one reference of each entry's mesh. Registration:
// AddPost(3) puts it on the background list (never in the primitive lists);
// AddPost(5) on the fog-volume list, any other kind on the mesh-object list
// (m_handlevalid). While registered and visible, exactly the bindings of the
// current level are in the primitive lists (their handles in m_prims); an
// owner removes a registered object from its list before destroying it.
class NQMeshObject : public NQ3DObject {
public:
    // One entry per mesh given: mesh (threshold 1.0), low1 (-1.0, never
    // chosen by size), low2 (0.02). Takes over one reference of each.
    explicit NQMeshObject(NQMesh* mesh = nullptr, NQMesh* low1 = nullptr, NQMesh* low2 = nullptr);
    // A copy on no list; with levels, each entry gets mesh->Instance().
    NQMeshObject(const NQMeshObject& source, bool withLevels);
    NQMeshObject(const NQMeshObject& source) : NQMeshObject(source, true) {}
    // Registered objects must leave their list first (fatal assertions
    // "!m_handlevalid", "m_prims.empty()").
    ~NQMeshObject() override;

    NQObject* Clone() override;
    // Empties the light list, advances the age, then the children.
    void Animate(float dt) override;
    // Unregistered: RenderMesh. Registered: the visible children only; the
    // object's own bindings are drawn from the primitive lists.
    void Render(NQGL* gl, int pass) override;
    // Kind 3: the background list; kind 5: the fog-volume list; any other
    // kind: the mesh-object list.
    void AddPost(int kind) override;
    void RemovePost(int kind) override;
    // Opaque bindings of the current (or first) level without NQMAT_BGBUFFER,
    // then the visible children.
    void CollectPrimitives(NQPrimitiveList* out) override;
    // Leaves the mesh-object or fog-volume list; m_post stays.
    void Detached() override;

    // A clone whose meshes are variants for a material override.
    virtual NQMeshObject* CloneWithSpec(const char* spec);
    // The same change in place.
    virtual void ApplySpec(const char* spec);
    // Chooses the level and keeps the primitive lists in step with it.
    virtual void PrepareFrame(float dt);
    // Sets the current level; the camera distance, 0 when not on screen.
    virtual float SelectLOD();

    // Draws the object directly (cockpits, model views, effects).
    static void RenderMesh(NQMeshObject* obj, NQGL* gl, int pass, bool firstLevel);
    // The opaque bindings with one replacement material (shadow maps).
    static void RenderWithMaterial(NQMeshObject* obj, NQMaterial* material, NQGL* gl);
    // The level to draw and the camera distance (0: off screen or too small,
    // 1: no radius), without storing it.
    static NQMesh* ComputeLOD(NQMeshObject* obj, float* distance);
    void RegisterPrimitives(NQMesh* mesh);
    void UnregisterPrimitives();

    // The level-of-detail bias of every mesh object (0 at start).
    static float GetLODBias();
    static void SetLODBias(float bias);

    uint8_t m_visiblethisframe;
    uint8_t m_handlevalid;        // 1 while in the mesh-object or fog-volume list
    NQSceneNode* m_listnode;      // node in that list
    NQMesh* m_currentlevel;
    float m_cameradistance;       // to the camera minus the level's radius
    std::vector<void*> m_prims;   // handles in the primitive lists
    float m_age;                  // seconds, below one day
    std::vector<NQMeshLevel> m_levels;
    float m_tint[4];              // the fourth value is the fog-volume margin
    // Named shader values: four floats each, owned by the game object that
    // points a name at them (a station points "Color" at this tint); effect
    // materials read them when drawing the object (looked up by a plain
    // name, without making a string, on every draw). A copy starts with none.
    std::map<std::string, const float*, std::less<>> m_shadervalues;
    const float* GetShaderValue(const char* name) const;
    const OBBTree* m_collisiontree;
    int m_fogrelation;            // -1 until computed; 0, 1, 2 (superlists.h)
    NQLightList m_lights;
    RenderOctreeEntry m_octreeentry;
    uint8_t m_octreemoved;

private:
    void LeaveMeshLists(int kind);
    void AddLevel(NQMesh* mesh, float threshold, int distanceDetail, int sceneDetail);
    // Entry meshes become variants for spec.
    std::vector<NQMeshLevel> DerivedLevels(const char* spec) const;
};

// Frustum tests. A frustum is six planes (a, b, c, d), left, right, bottom,
// top, near, far, with normals pointing inwards: p is inside a plane when
// a*p.x + b*p.y + c*p.z + d >= 0.
bool SphereInFrustum(const float (*frustum)[4], const GVector* centre, float radius);
// 0 when the sphere lies outside the supervisor's frustum (or there is no
// supervisor); else the distance from the camera to the centre, at least
// 0.001.
float SphereCameraDistance(const GVector* centre, float radius);
