// StdObject: the standard game object. A thing in space with a mesh to draw
// (its scene object), a collision shape, a mass, a radar appearance, object
// commands, and a death that the server hears of (game event 17). The base
// of ships, weapons, power-ups, zones and fixed objects.
//
// Definition keys, read by the constructor and again on every redefinition
// (after the sound keys), in this order:
//
//   "Explosion" (definition name, "StdExplosion")  "RadarBlip" (int, -1)
//   "UnSelectable" (only "true")  "OccludeRadar" (int, 3)
//   "JumpPreventionRange" (float, 3000)  "MeshName"  "MeshAddType" (uint, 0)
//   with "MeshName": "MeshFile", and with it "UseLOD", "ReplacementMaterialSuffix",
//   "Scale" (1 to 3 floats)
//   "SecondaryColor" (rgba)  "UseOBBLine" / "UseOBBSphere" (not "false")
//   "NoOG" (presence)  "Rigid" (int)  "RandSeed" (uint)  "Mass"  "CoM"
//
// Collision shape kinds: 0 none, 1 the mesh's tree, 2 line (a one-box tree
// along -z sized by the last step's travel), 3 sphere.
//
// Lifecycle: built from a definition (prototype, never in the world) -->
// cloned --> Activate (sounds, scene object shown) --> stepped (scene object
// follows) --> Die (announced; removed unless keep-on-death) or removed by
// the engine --> Deactivate (scene object out of the scene) --> destroyed
// with its last reference. Command 15 lets a dead object die again.
//
// The object keeps no pointer into its definition: names it needs later are
// looked up again through the object manager. Game thread only.
#pragma once

#include <cstdint>

#include "quorvath2/oeobjects/stdsndobject.h"

class NQMeshObject;
struct NQMesh;
struct OBBTree;

class StdObject : public StdSndObject {
public:
    static constexpr int kNoExplosion = 0xffff;

    explicit StdObject(const ParameterTable& params);
    StdObject(const StdObject& other);
    // Frees the line collision tree and deletes the scene object.
    ~StdObject() override;

    Object* Clone() override;
    void Activate() override;    // sounds, then ShowMesh
    void Deactivate() override;  // scene object out of the scene, then sounds
    void StepLocal() override;   // step, SyncMesh, UpdateLineShape
    void StepRemote() override;
    // The argument is the one pointer the commands take; see DoCommand.
    long Do(int command, ...) override;
    void ReadParameters(const ParameterTable& params) override;

    // Destroys the object: announces it (local objects only) and, unless
    // keep-on-death is set, takes it out of the world. The new explosion's
    // object id, or 0.
    virtual uint32_t Die(uint32_t cause);  // slot 17
    // Answers the object commands (1 when answered); subclasses override it
    // and pass unknown commands on to their base.
    virtual long DoCommand(int command, void* arg);

    // Game event 17 for a new explosion key under this object's node; the
    // new object id, or 0 without an explosion type or an event sender.
    uint32_t SendDestroyed(uint32_t cause);
    void ShowMesh();
    void SyncMesh();
    void UpdateLineShape();

    bool IsLocalObject() const;

    uint32_t m_randseed;
    int m_explosiontype;
    int m_dead;
    int m_fixedanimstart;
    int m_radarblip;
    int m_selectable;
    int m_radarocclusion;
    float m_jumppreventionrange;
    int m_keepondeath;
    int m_skin;
    OBBTree* m_linetree;          // owned; only for the line shape of a clone
    NQMeshObject* m_meshobject;   // owned, or null
    uint32_t m_meshaddtype;       // render list kind of AddPost
    float m_secondarycolor[4];    // the scene object's secondary colour

private:
    void ReadStdParameters(const ParameterTable& params);
    void ReadMesh(const ParameterTable& params);
    void ReadScale(const char* text);
    void ReadCollision(const ParameterTable& params);
    void UseTree(const ParameterTable& params, OBBTree* tree);
    void ReadMass(const ParameterTable& params);
    void TakeDownMesh();
    void CopyCollision(const StdObject& other);
    void AttachToParentMesh();
    void ApplySkin(int skin);
    float AnimationStart();
};

// Collision view: a mesh of the tree's faces drawn with one shared material
// whose hue moves on by 19 degrees per mesh. Null for a null tree.
NQMesh* MakePrimFromOBB(const OBBTree* tree);
