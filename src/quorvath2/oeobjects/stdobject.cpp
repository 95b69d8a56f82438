// StdObject (drawn in stdobject.h): definition reading, the scene object
// following the simulated object, the line collision shape, the object
// commands and the destruction event.
//
// Game event 17, object destroyed (target 0xc0000000, sender node 0):
//
//   code 17                        PutUInt8 [2]
//   node id of the new key         PutUInt16 [7]
//   new object id                  PutUInt16 [8]
//   explosion type (low 16 bits)   PutUInt16 [10]
//   position                       PutVector3f [22]
//   orientation, 7 bits            PutUnitQuatQ4f [19]
//   cause                          PutUInt32 [0]
#include "quorvath2/oeobjects/stdobject.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "nq/kernel/gamelog.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqobject.h"
#include "quorvath2/common/clientcallouts.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/paramread.h"
#include "quorvath2/oeobjects/stdobjecthooks.h"
#include "quorvath2/oeobjects/stdweapon.h"

namespace {

// Starting radius of a line shape; UpdateLineShape replaces it with the last step's travel length
// once a previous position is valid.
constexpr float kLineRadius = 25.0f;
// Half size of the line box across x and y. Only its z half extent is stretched later, so the box
// stays thin.
constexpr float kLineBoxHalfExtent = 0.01f;
constexpr int kRenderListNone = 5;  // the scene object enters no render list
// Also the value the constructor sets before ReadStdParameters runs, so it is the default for both
// the member and the "JumpPreventionRange" key.
constexpr float kDefaultJumpPreventionRange = 3000.0f;
// Bit count handed to PutOrientationQ for the orientation field of game event 17.
constexpr int kDestroyedOrientationBits = 7;
constexpr unsigned kMessageNoTree = 94;
// Shared zero vector, used for resets, as the default "CoM" and as the motionless velocity.
const GVector kZero = {0.0f, 0.0f, 0.0f};

// The line shape's own tree: one box, one degenerate face over two points.
struct LineTree {
    // The tree must stay the first member: callers hold only the OBBTree pointer, and
    // DeleteLineTree casts it back to the whole LineTree.
    OBBTree tree;
    OBBNode node;
    OBBFace face;
    GVector verts[2];
};
static_assert(offsetof(LineTree, tree) == 0, "a LineTree is freed through its OBBTree");

// Builds a one-node tree whose box is centred at the origin and whose single face has both points
// at zero. Nothing collides along a length until UpdateLineShape stretches it.
OBBTree* NewLineTree()
{
    LineTree* line = new LineTree();
    line->verts[0] = line->verts[1] = kZero;
    line->face.v[0] = &line->verts[0];
    // Corners 1 and 2 share a vertex, so the face is a segment from verts[0] to verts[1] and not a
    // triangle.
    line->face.v[1] = line->face.v[2] = &line->verts[1];
    line->face.normal = {0.0f, 1.0f, 0.0f};
    line->node.axes[0] = {1.0f, 0.0f, 0.0f};
    line->node.axes[1] = {0.0f, 1.0f, 0.0f};
    line->node.axes[2] = {0.0f, 0.0f, 1.0f};
    line->node.centre = kZero;
    // All three half extents start at 0.01. UpdateLineShape later sets the z half extent to the
    // travel length.
    std::fill(line->node.halfExtents, line->node.halfExtents + 3, kLineBoxHalfExtent);
    line->node.childA = nullptr;
    line->node.childB = &line->face;
    line->tree = OBBTree{1, 1, 2, &line->node, &line->face, line->verts, kLineRadius * kLineRadius,
                         kLineRadius, -1.0f, kZero, {0, 0, 0}, {0, 0, 0}};
    return &line->tree;
}

void DeleteLineTree(OBBTree* tree)
{
    // This is only valid for trees made by NewLineTree, since the tree sits at the start of a
    // heap-allocated LineTree.
    delete reinterpret_cast<LineTree*>(tree);
}

int32_t EngineTime()
{
    // With no engine the time is 0, which is the value stamped into the scene object's last update
    // time.
    return TheObjectEngine ? TheObjectEngine->engine_time : 0;
}

bool NonZero(const GVector& v)
{
    // Exact comparison: any component other than 0 makes the vector count as motion.
    return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f;
}

// Velocity and angular velocity of a scene object with the motion flags
// that say whether they are used.
void SetSceneMotion(NQ3DObject* scene, const GVector& velocity, const GVector& angvelocity)
{
    scene->m_velocity = velocity;
    scene->m_angvelocity = angvelocity;
    // Both flags are cleared first, so a zero vector switches its flag off. Example: velocity
    // (0,0,0) and spin (0,1,0) leave only NQ3D_SPINS set.
    scene->m_flags &= ~(NQ3D_MOVES | NQ3D_SPINS);
    scene->m_flags |= (NonZero(velocity) ? NQ3D_MOVES : 0u) | (NonZero(angvelocity) ? NQ3D_SPINS : 0u);
}

void SetSceneSpin(NQ3DObject* scene, const GVector& angvelocity)
{
    // Keeps the current velocity; only the spin and the two flags are recomputed.
    SetSceneMotion(scene, scene->m_velocity, angvelocity);
}

float LargestOf(const float s[3])
{
    // The largest axis, so the collision radius covers the most-stretched direction. Example:
    // scale (1,3,2) gives 3.
    return std::max(s[0], std::max(s[1], s[2]));
}

void DetachScene(NQ3DObject* scene)
{
    // Only unlinks the object from a parent scene object; a render-list post is left alone.
    if (scene->m_parent)
        scene->m_parent->RemoveChild(scene);
}

// Int fields that commands read (write false) or set (write true).
struct IntCommand {
    int command;
    // Pointer to a member, so one table entry can read or set any int field of the object.
    int StdObject::*field;
    bool write;
};
// DoCommand scans this table before its switch, so a number listed here never reaches the switch.
// 86/87 read and set m_selectable; 102/101 read and set m_keepondeath.
const IntCommand kIntCommands[] = {
    {85, &StdObject::m_radarblip, true},       {86, &StdObject::m_selectable, false},
    {87, &StdObject::m_selectable, true},      {101, &StdObject::m_keepondeath, true},
    {102, &StdObject::m_keepondeath, false},   {103, &StdObject::m_dead, false},
    {104, &StdObject::m_radarocclusion, false}, {117, &StdObject::m_skin, false},
};

OEObject* MakeStdObject(const ParameterTable& params)
{
    // Factory the class registry calls to build a prototype from a definition's parameter table.
    return new StdObject(params);
}
// The prototype classes of this file's family, registered before main
// (both, whatever the first answers).
bool RegisterFamily()
{
    const bool object = RegisterPrototypeClass("StdObject", MakeStdObject);
    const bool weapon = RegisterPrototypeClass("StdWeapon", MakeStdWeapon);
    return object && weapon;
}
// Its initializer runs RegisterFamily during this file's static initialization; the constructor
// refers to it.
const bool kRegistered = RegisterFamily();

}  // namespace

// ---------------------------------------------------------------------------
// Construction, copying, destruction

StdObject::StdObject(const ParameterTable& params)
    : StdSndObject(params),
      m_randseed(0),
      m_explosiontype(kNoExplosion),
      m_dead(0),
      m_fixedanimstart(0),
      m_radarblip(-1),
      m_selectable(1),
      m_radarocclusion(3),
      m_jumppreventionrange(kDefaultJumpPreventionRange),
      m_keepondeath(0),
      m_skin(0),
      m_linetree(nullptr),
      m_meshobject(nullptr),
      m_meshaddtype(0),
      m_secondarycolor{1.0f, 1.0f, 1.0f, 1.0f}
{
    (void)kRegistered;
    // Members hold the defaults above until this call overwrites them from the table. A prototype
    // has no m_linetree, so a "UseOBBLine" definition gets a line shape with a null tree.
    ReadStdParameters(params);
}

// A copy starts alive (m_dead 0) and shares neither the line tree nor the scene object with its
// source.
StdObject::StdObject(const StdObject& other)
    : StdSndObject(other),
      m_randseed(other.m_randseed),
      m_explosiontype(other.m_explosiontype),
      m_dead(0),
      m_fixedanimstart(other.m_fixedanimstart),
      m_radarblip(other.m_radarblip),
      m_selectable(other.m_selectable),
      m_radarocclusion(other.m_radarocclusion),
      m_jumppreventionrange(other.m_jumppreventionrange),
      m_keepondeath(other.m_keepondeath),
      m_skin(other.m_skin),
      m_linetree(nullptr),
      m_meshobject(nullptr),
      m_meshaddtype(other.m_meshaddtype),
      m_secondarycolor{other.m_secondarycolor[0], other.m_secondarycolor[1], other.m_secondarycolor[2],
                       other.m_secondarycolor[3]}
{
    CopyCollision(other);
    com_offset = other.com_offset;
    inv_inertia = other.inv_inertia;
    // The copy marks its inertia as not valid, even though the offset and inverse inertia were
    // copied.
    inertia_valid = 0;
    if (other.m_meshobject)
        m_meshobject = static_cast<NQMeshObject*>(other.m_meshobject->Clone());
}

// A line shape gets its own tree (its box follows this object's travel);
// every other shape shares the prototype's tree.
void StdObject::CopyCollision(const StdObject& other)
{
    // A line shape gets a fresh tree and a reset shape, keeping only the scale. The radius returns
    // to 25 until the first UpdateLineShape.
    if (other.shape.kind == kShapeLine) {
        m_linetree = NewLineTree();
        shape = CollisionShape();
        shape.kind = kShapeLine;
        shape.tree = m_linetree;
        shape.radius = kLineRadius;
        shape.radiusSquared = kLineRadius * kLineRadius;
        std::copy(other.shape.scale, other.shape.scale + 3, shape.scale);
        return;
    }
    // Copied by value, so the tree pointer is shared with the source. m_linetree stays null, so
    // the destructor never frees a shared tree.
    shape = other.shape;
}

StdObject::~StdObject()
{
    // Only a line tree this object built is freed; shared mesh trees are not.
    if (m_linetree)
        DeleteLineTree(m_linetree);
    TakeDownMesh();
}

Object* StdObject::Clone()
{
    return new StdObject(*this);
}

// ---------------------------------------------------------------------------
// Definition

void StdObject::ReadParameters(const ParameterTable& params)
{
    // The base reads the sound keys first, then the old scene object is removed before ReadMesh
    // may assign a new one.
    StdSndObject::ReadParameters(params);
    TakeDownMesh();
    ReadStdParameters(params);
    // Only an object that is in the world shows its new scene object at once; others show it on
    // Activate.
    if (IsValid())
        ShowMesh();
}

void StdObject::ReadStdParameters(const ParameterTable& params)
{
    const char* explosion = ParamText(params, "Explosion");
    // A missing "Explosion" key means "StdExplosion". Without an object manager the type is
    // kNoExplosion, so SendDestroyed sends nothing.
    m_explosiontype = gObjectManager ? static_cast<int>(gObjectManager->GetTypeID(explosion ? explosion : "StdExplosion"))
                                     : kNoExplosion;
    m_radarblip = static_cast<int>(ParamInt(params, "RadarBlip", -1));
    // Only a value ParamIsTrue accepts clears selectability; any other value, or none, leaves it
    // at 1.
    m_selectable = ParamIsTrue(params, "UnSelectable") ? 0 : 1;
    m_radarocclusion = static_cast<int>(ParamInt(params, "OccludeRadar", 3));
    m_jumppreventionrange = ParamFloat(params, "JumpPreventionRange", kDefaultJumpPreventionRange);
    // Order matters: ReadMesh sets the scale and m_meshaddtype that ReadCollision uses, and
    // ReadCollision sets the shape that ReadMass reads for the centre of mass.
    ReadMesh(params);
    ReadCollision(params);
    ReadMass(params);
}

void StdObject::ReadMesh(const ParameterTable& params)
{
    const char* meshName = ParamText(params, "MeshName");
    m_meshaddtype = static_cast<uint32_t>(ParamUnsigned(params, "MeshAddType", 0));
    // "MeshFile" is read only when "MeshName" is present; without both, no mesh is loaded and
    // "Scale" is not read.
    const char* meshFile = meshName ? ParamText(params, "MeshFile") : nullptr;
    if (meshFile) {
        int useLOD = static_cast<int>(ParamInt(params, "UseLOD", 0));
        // May be null when the hook finds no mesh; every later use checks for that.
        m_meshobject = GetStdObjectHooks().loadMeshObject(meshName, meshFile, useLOD);
        const char* suffix = ParamText(params, "ReplacementMaterialSuffix");
        if (suffix && m_meshobject)
            m_meshobject->ApplySpec(suffix);
        ReadScale(ParamText(params, "Scale"));
    }
    // Called even when no mesh object was loaded.
    GetStdObjectHooks().attachMeshEffects(m_meshobject);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Missing key means opaque white.
    ParamRGBA(params, "SecondaryColor", white, m_secondarycolor);
    if (m_meshobject) {
        // A new scene object starts at the current pose; ShowMesh later moves it to the previous
        // step's pose.
        m_meshobject->m_position = position;
        m_meshobject->m_orientation = orientation;
    }
}

// One number: uniform; two: x and y with z 1; three: x, y, z; none: unchanged.
void StdObject::ReadScale(const char* text)
{
    if (!text)
        return;
    float s[3] = {1.0f, 1.0f, 1.0f};
    // Examples: "2" gives (2,2,2); "2 3" gives (2,3,1); "x" or an empty text matches nothing (0 or
    // EOF), so the scale is left unchanged.
    int n = sscanf(text, "%f %f %f", &s[0], &s[1], &s[2]);
    if (n < 1)
        return;
    if (n == 1)
        s[1] = s[2] = s[0];
    std::copy(s, s + 3, scale);
    if (m_meshobject) {
        m_meshobject->m_scale = {s[0], s[1], s[2]};
        // The scene object is marked scaled so its scale is applied.
        m_meshobject->m_flags |= NQ3D_SCALED;
    }
}

void StdObject::ReadCollision(const ParameterTable& params)
{
    // A line shape takes precedence over any mesh tree. Its tree is m_linetree, which only a clone
    // has.
    if (ParamNotFalse(params, "UseOBBLine")) {
        shape.kind = kShapeLine;
        shape.tree = m_linetree;
        shape.radius = kLineRadius;
        shape.radiusSquared = kLineRadius * kLineRadius;
        return;
    }
    // Reset first, so every early return below leaves the object without collision.
    shape.kind = kShapeNone;
    const char* meshName = ParamText(params, "MeshName");
    if (!meshName)
        return;
    // "NoOG" turns collision off, except for objects with MeshAddType 5, which go on to UseTree.
    if (m_meshaddtype != kRenderListNone && ParamPresent(params, "NoOG"))
        return;
    OBBTree* tree = OBBTree::Get(meshName, false);
    if (!tree) {
        // Logged with the mesh name; the shape stays none.
        LogMessage(GetGameLog(), kMessageNoTree, meshName);
        return;
    }
    UseTree(params, tree);
}

void StdObject::UseTree(const ParameterTable& params, OBBTree* tree)
{
    // In collision view the loaded scene object is replaced by a preview of the tree, scaled like
    // the object.
    if (GetClientLayerVariables().collisionView) {
        TakeDownMesh();
        m_meshobject = NewMeshObject(MakePrimFromOBB(tree), nullptr, nullptr);
        if (m_meshobject) {
            m_meshobject->m_scale = {scale[0], scale[1], scale[2]};
            m_meshobject->m_flags |= NQ3D_SCALED;
        }
    }
    shape.tree = tree;
    shape.kind = kShapeMesh;
    std::copy(scale, scale + 3, shape.scale);
    // The tree radius is scaled by the largest axis. Example: a radius of 10 with scale (1,3,2)
    // gives 30, squared 900.
    shape.radius = tree->radius * LargestOf(scale);
    shape.radiusSquared = shape.radius * shape.radius;
    // A sphere keeps the radius just computed but tests no tree; the scene object is then given no
    // collision tree.
    if (ParamNotFalse(params, "UseOBBSphere"))
        shape.kind = kShapeSphere;
    if (m_meshobject)
        m_meshobject->m_collisiontree = shape.kind == kShapeSphere ? nullptr : tree;
    // MeshAddType 5 keeps the tree and a radius taken from the scene object's scale, but sets the
    // kind to none, so the object does not collide.
    if (m_meshaddtype == kRenderListNone) {
        if (m_meshobject) {
            const GVector& s = m_meshobject->m_scale;
            shape.scale[0] = s.x, shape.scale[1] = s.y, shape.scale[2] = s.z;
        }
        shape.radius = tree->radius * LargestOf(shape.scale);
        shape.radiusSquared = shape.radius * shape.radius;
        shape.kind = kShapeNone;
    }
}

void StdObject::ReadMass(const ParameterTable& params)
{
    // "Rigid" 0 or absent makes the object dynamic; any other value makes it non-dynamic.
    dynamic = ParamInt(params, "Rigid", 0) == 0 ? 1 : 0;
    m_randseed = static_cast<uint32_t>(ParamUnsigned(params, "RandSeed", 0));
    float newMass = ParamFloat(params, "Mass", 0.0f);
    const OBBTree* tree = shape.tree;
    // The tree's centre of mass is used only for mesh or line shapes whose tree volume is not -1.
    // Spheres and tree-less shapes take "CoM" or zero.
    bool treeMass = (shape.kind == kShapeMesh || shape.kind == kShapeLine) && tree && tree->volume != -1.0f;
    GVector com = treeMass ? tree->centreOfMass : ParamVector(params, "CoM", kZero);
    // Scaled per axis. Example: centre (1,2,0) with scale (2,2,2) gives (2,4,0).
    com_offset = {com.x * scale[0], com.y * scale[1], com.z * scale[2]};
    // Called after com_offset is set.
    SetMass(newMass);
}

// ---------------------------------------------------------------------------
// Scene object

// Takes the scene object out of the scene (its parent or its render list)
// and deletes it.
void StdObject::TakeDownMesh()
{
    NQMeshObject* scene = m_meshobject;
    if (!scene)
        return;
    // Cleared before deletion, so m_meshobject never points at a freed object.
    m_meshobject = nullptr;
    DetachScene(scene);
    // A post of -1 means the scene object is in no render list.
    if (scene->m_post != -1)
        scene->RemovePost(scene->m_post);
    delete scene;
}

float StdObject::AnimationStart()
{
    // A fixed start plays the animation from 0.
    if (m_fixedanimstart)
        return 0.0f;
    // Without a seed, the key makes one. Example: node 2, id 5 gives 517. srand reseeds the
    // process-wide rand state.
    uint32_t seed = m_randseed ? m_randseed : ObjectKeyNode(key) * 256u + ObjectKeyId(key);
    srand(seed);
    // The first two values are discarded; the third gives the start.
    rand();
    rand();
    // The value is scaled by 5 / 2^31. Example: rand() = 2^30 gives 2.5.
    return static_cast<float>(static_cast<double>(rand()) * 5.0 / 2147483648.0);
}

void StdObject::ShowMesh()
{
    NQMeshObject* scene = m_meshobject;
    if (scene) {
        // A child object is placed by its offset from its parent; a free one at the previous
        // step's pose.
        scene->m_position = parent ? attach_offset : prev_position;
        scene->m_orientation = parent ? rel_orientation : prev_orientation;
        // Motion is zeroed for the first update and animation; a free object gets its velocities
        // back after it is posted.
        SetSceneMotion(scene, kZero, kZero);
        float t = AnimationStart();
        scene->Update(0.0f);
        scene->Animate(t);
        scene->m_lastupdatetime = EngineTime();
        if (parent) {
            // Parented objects join the parent's scene object; free ones are posted to render list
            // m_meshaddtype.
            AttachToParentMesh();
        } else {
            scene->AddPost(static_cast<int>(m_meshaddtype));
            SetSceneMotion(scene, prev_velocity, prev_angvelocity);
        }
        scene->m_age = t;
    }
    // Runs even without a scene object, so a line shape is sized on activation.
    UpdateLineShape();
}

void StdObject::AttachToParentMesh()
{
    NQMeshObject* parentScene = nullptr;
    // The parent is asked through command 57, as this class answers it. The scene object is moved
    // only when it is under a different scene object.
    if (parent->Do(57, &parentScene) && parentScene && m_meshobject->m_parent != parentScene) {
        DetachScene(m_meshobject);
        parentScene->AddChild(m_meshobject);
    }
    // A non-dynamic child spins at the previous step's angular velocity.
    if (!dynamic)
        SetSceneSpin(m_meshobject, prev_angvelocity);
}

void StdObject::SyncMesh()
{
    NQMeshObject* scene = m_meshobject;
    if (!scene)
        return;
    // Local objects follow the previous step's values; remote ones follow the current values.
    bool local = IsLocalObject();
    if (parent) {
        scene->m_position = attach_offset;
        scene->m_orientation = rel_orientation;
        if (!dynamic)
            SetSceneSpin(scene, local ? prev_angvelocity : angvelocity);
        // When the parent has left the world, the scene object is unlinked from it.
        if (!parent->IsValid())
            DetachScene(scene);
    } else {
        DetachScene(scene);
        scene->m_position = prev_position;
        scene->m_orientation = prev_orientation;
        SetSceneMotion(scene, local ? prev_velocity : velocity, local ? prev_angvelocity : angvelocity);
    }
    scene->m_lastupdatetime = EngineTime();
}

void StdObject::UpdateLineShape()
{
    // Only line shapes with a previous position and an owned tree. Prototypes have no tree, so
    // they skip this.
    if (shape.kind != kShapeLine || !prev_valid || !m_linetree)
        return;
    // Example: a move of 40 gives a box centre of z -20, a z half extent of 40, a segment from
    // (0,0,-40) to the origin, and a radius of 40.
    float length = Length(position - prev_position);
    OBBNode& node = m_linetree->nodes[0];
    node.halfExtents[2] = length;
    node.centre = {0.0f, 0.0f, -0.5f * length};
    // With both thin half extents at 0.01, a length of 40 gives 0.004.
    node.volumeProxy = node.halfExtents[0] * node.halfExtents[1] * length;
    m_linetree->verts[0] = {0.0f, 0.0f, -length};
    m_linetree->verts[1] = kZero;
    // The tree and the shape get the same radius. An object that did not move gets radius 0.
    m_linetree->radius = shape.radius = length;
    m_linetree->radiusSquared = shape.radiusSquared = length * length;
    // The octree sizes an entry by the radius.
    if (TheObjectEngine && octree_entry.IsFiled())
        TheObjectEngine->octree.Move(&octree_entry);
}

// ---------------------------------------------------------------------------
// World membership and steps

void StdObject::Activate()
{
    StdSndObject::Activate();
    // The base activates first; ShowMesh then posts or parents the scene object.
    ShowMesh();
}

void StdObject::Deactivate()
{
    // The scene object is taken out of the scene but not deleted, so a later Activate can show it
    // again.
    if (NQMeshObject* scene = m_meshobject) {
        if (parent || scene->m_parent)
            DetachScene(scene);
        else if (scene->m_post != -1)
            scene->RemovePost(scene->m_post);
    }
    StdSndObject::Deactivate();
}

void StdObject::StepLocal()
{
    // The base step updates the pose first, the scene object then follows it, and the line is
    // sized from the new position.
    StdSndObject::StepLocal();
    SyncMesh();
    UpdateLineShape();
}

void StdObject::StepRemote()
{
    StdSndObject::StepRemote();
    SyncMesh();
    UpdateLineShape();
}

bool StdObject::IsLocalObject() const
{
    // With no engine nothing is local, so Die neither announces nor removes.
    return TheObjectEngine && TheObjectEngine->IsLocal(ObjectKeyNode(key));
}

// ---------------------------------------------------------------------------
// Commands

long StdObject::Do(int command, ...)
{
    va_list args;
    va_start(args, command);
    // Exactly one pointer is read, whatever the command.
    void* arg = va_arg(args, void*);
    va_end(args);
    return DoCommand(command, arg);
}

long StdObject::DoCommand(int command, void* arg)
{
    // Table commands and commands 84 and 116 read the argument as an int32.
    int32_t* value = static_cast<int32_t*>(arg);
    for (const IntCommand& c : kIntCommands) {
        if (c.command != command)
            continue;
        // A listed command with a null argument is not answered.
        if (!value)
            return 0;
        if (c.write)
            this->*c.field = *value;
        else
            *value = this->*c.field;
        return 1;
    }
    switch (command) {
    case 1:
        // A non-null argument shows the scene object and null hides it. The command is answered
        // even without a scene object.
        if (m_meshobject)
            m_meshobject->m_visible = arg != nullptr;
        return 1;
    case 14:
        // Cause 0; returns 1 whatever Die returns.
        Die(0);
        return 1;
    case 15:
        // Clears the dead mark so Die runs fully again.
        m_dead = 0;
        return 1;
    case 16:
        // Announces a destruction without dying.
        SendDestroyed(0);
        return 1;
    case 57:
        if (arg)
            *static_cast<NQMeshObject**>(arg) = m_meshobject;
        return arg != nullptr;
    case 84:
        // -1 means no blip was defined, so the command is not answered.
        if (m_radarblip == -1 || !value)
            return 0;
        *value = m_radarblip;
        return 1;
    case 116:
        if (value)
            ApplySkin(*value);
        return value != nullptr;
    case 121:
        if (arg)
            *static_cast<float*>(arg) = m_jumppreventionrange;
        return arg != nullptr;
    default:
        // Unknown commands go to the base class.
        return StdSndObject::Do(command, arg);
    }
}

// A definition with its own material suffix keeps its look.
void StdObject::ApplySkin(int skin)
{
    // The definition is looked up by type through the object manager on each call.
    ObjectDef* def = gObjectManager ? gObjectManager->GetDef(type) : nullptr;
    // A definition with a material suffix ignores skins, and m_skin stays unchanged. The same skin
    // twice does nothing.
    if ((def && def->GetParameter("ReplacementMaterialSuffix")) || skin == m_skin)
        return;
    // Recorded even when no scene object or skin text exists, so a repeat of this skin is ignored.
    m_skin = skin;
    const char* text = m_meshobject ? GetClientCallouts().getShipSkin(skin) : nullptr;
    if (text)
        m_meshobject->ApplySpec(text);
}

// ---------------------------------------------------------------------------
// Death

uint32_t StdObject::Die(uint32_t cause)
{
    // Keep-on-death: the object is marked dead and announced if local, but keeps its shape,
    // category and place in the world.
    if (m_keepondeath) {
        if (m_dead)
            return 0;
        m_dead = 1;
        return IsLocalObject() ? SendDestroyed(cause) : 0;
    }
    // Shape and category are cleared even for a repeat or a remote object.
    shape.kind = kShapeNone;
    category = kCategoryGeneric;
    if (m_dead)
        return 0;
    m_dead = 1;
    // A remote object is only marked dead; its owner sends the event.
    if (!IsLocalObject())
        return 0;
    // Sent before removal, with the current position and orientation.
    uint32_t id = SendDestroyed(cause);
    // An object that is not in the world (a prototype, a fresh clone) has
    // nothing to leave.
    if (IsValid())
        RemoveFromWorld();
    return id;
}

uint32_t StdObject::SendDestroyed(uint32_t cause)
{
    // No explosion type, event client or engine: nothing is allocated and the result is 0.
    if (m_explosiontype == kNoExplosion || !GetEventBaseClient() || !TheObjectEngine)
        return 0;
    ObjectKey newKey = key;
    // The new key keeps this object's node and gets a fresh id from the engine.
    TheObjectEngine->AllocateID(newKey, ObjectKeyNode(key));
    GameEvent event(kGameEventObjectDestroyed);
    event.PutNode(ObjectKeyNode(newKey));
    event.PutObjectId(ObjectKeyId(newKey));
    // Only the low 16 bits are sent; kNoExplosion (0xffff) never reaches here.
    event.PutTypeId(static_cast<uint16_t>(m_explosiontype & 0xffff));
    event.PutPosition(position);
    event.PutOrientationQ(orientation, kDestroyedOrientationBits);
    event.PutNumber(cause);
    event.Send(kEventTargetServerAndLocal, 0);
    // The id of the new key, not of this object.
    return ObjectKeyId(newKey);
}
