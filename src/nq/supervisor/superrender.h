// The frame's passes and primitive drawing: the primitive lists that mesh
// objects keep up to date, their render-state sort, the instance batch on
// which consecutive draws of one primitive are merged, and the edge-line
// (radar-sweep) drawing of objects beyond the fog.
//
// The supervisor's per-frame calls (UpdateObjects, AnimateObjects,
// PrepareMeshObjects, RenderFrame, RenderScene and the three scene passes)
// are members of NQSupervisor defined in superrender.cpp.
//
// Threads: the game thread only, except render_prim_container,
// RenderPrimitive and RenderPrimitiveFX, which the shadow workers also call
// with their own proxies and batches. The edge-line batch, its scratch
// arrays and the spin angle belong to the game thread.
//
// Render mode (driver state 25) while the routines run:
//   0 normal, 1 glow, 2 edge lines, 4 shadow maps.
#pragma once

#include <cstddef>
#include <list>
#include <utility>
#include <vector>

class NQGL;
class NQMeshObject;
class NQSupervisor;
class FXMaterial;
struct GVector;
struct NQMaterial;
struct NQOPrimitive;
struct NQPrimitive;

// One entry of a primitive list: a binding of a mesh and the object that
// draws it.
typedef std::pair<const NQOPrimitive*, NQMeshObject*> NQPrimPair;
typedef std::list<NQPrimPair> NQPrimList;
typedef std::vector<NQPrimPair> NQPrimVector;

// The primitive lists of the supervisor. A pair goes to the list its
// primitive's material chooses: NQMAT_BGBUFFER -> background copy, else
// NQMAT_BLENDED -> blended, else opaque.
struct NQPrimLists {
    NQPrimList opaque;
    NQPrimList blended;
    NQPrimList bgcopy;

    NQPrimLists() = default;
    ~NQPrimLists();
    NQPrimLists(const NQPrimLists&) = delete;
    NQPrimLists& operator=(const NQPrimLists&) = delete;

    // Inserts the pair at the front of its list; the handle Remove takes.
    void* Add(const NQOPrimitive* binding, NQMeshObject* object);
    void Remove(void* handle);
};

// Consecutive instances of one primitive waiting for one DrawBuffers.
struct NQInstanceBatch {
    NQPrimitive* primitive = nullptr;
    const NQOPrimitive* source = nullptr;  // whose buffers are drawn
    unsigned count = 0;
};

// Draws and empties the batch when it holds instances.
void FlushInstanceBatch(NQGL* gl, NQInstanceBatch* batch);
// The largest instance count flushed since the last reset (a statistic; the
// benchmark reads it per scene and sets it back to 1 after each).
unsigned LargestInstanceBatch();
void SetLargestInstanceBatch(unsigned count);

// Whether a mesh object of that fog-volume relation is drawn, animated and
// prepared while the camera has cameraRelation.
bool PassesFogFilter(int cameraRelation, int objectRelation);

// -1, 0 or 1: the order of two bindings by render state.
int CompareRenderState(const NQOPrimitive* a, const NQOPrimitive* b);
// Sort orders of the lists: equal render state, nearest (or farthest) first.
bool CompareNearFirst(const NQPrimPair& x, const NQPrimPair& y);
bool CompareFarFirst(const NQPrimPair& x, const NQPrimPair& y);

// Draws every pair that has geometry, passes the filter and the fog-volume
// filter, each under its object's placement: with material through
// RenderPrimitive, without through RenderPrimitiveFX. A pair without an
// object is a fatal assertion.
template <class Container>
void render_prim_container(const Container& pairs, NQMaterial* material, NQGL* gl,
                           bool (*filter)(typename Container::const_iterator&, void*), void* data);

// One binding drawn with a replacement material; instanceLimit instances per
// draw when instancing. batch null: the driver's registered one, else a
// process-wide one. Nothing without an object.
void RenderPrimitive(NQMaterial* material, int instanceLimit, const NQOPrimitive* binding, NQMeshObject* object,
                     bool instancing, NQGL* gl, NQInstanceBatch* batch);
// One binding drawn with its effects material, or its own material.
void RenderPrimitiveFX(const NQOPrimitive* binding, NQMeshObject* object, bool instancing, NQGL* gl,
                       NQInstanceBatch* batch);

// The edge lines of one primitive under the sweep; batched, see
// FlushEdgeLines.
void DrawEdgeLines(NQGL* gl, const NQPrimitive* prim, NQMeshObject* object);
// Draws the edge lines collected so far and empties the batch.
void FlushEdgeLines(NQGL* gl);
// Empties the edge-line batch without drawing.
void ResetEdgeLines();
// Vertices the edge-line scratch arrays hold (a multiple of 1024).
size_t EdgeLineScratchCapacity();
// The material the edge lines are drawn with.
NQMaterial* EdgeLineMaterial();
// Start, middle and far distance of the edge-line ramp.
void SetEdgeLineDistances(float start, float middle, float far);

// The sweep's spin angle in radians, in (-2 pi, 0].
float GetSpinAngle();
void SetSpinAngle(float radians);

// The console variable "rglow" (initially 1): the glow runs while it is not
// 0. The engine owns it; the client registers it.
int& GlowConsoleVariable();

// The frame's calls into the glow, the flare renderer, the shadow maps, the
// effects materials and the client. The glow and flare defaults call the
// supervisor's glow and the flare renderer, the shadow-map defaults the
// shadow maps themselves (supershadow.h), the effects-material defaults the
// installed effects hooks (supervisorhooks.h); the client's questions have
// neutral defaults (no cockpit, no lines, no radar range), which the client
// replaces at start-up (framehooks.h). Tests install an override to observe
// or feed them.
class NQFrameHooks {
public:
    virtual ~NQFrameHooks() = default;

    // Glow: whether "rglow" is set, the glow material exists and its
    // fragment effect has a driver program (otherwise "rglow" goes to 0).
    virtual bool GlowReady(NQSupervisor* sv);
    virtual void RenderGlowSource(NQSupervisor* sv, NQGL* gl);
    virtual void CompositeGlow(NQSupervisor* sv, NQGL* gl);
    // Re-creates glow targets whose driver object was lost.
    virtual void RestoreLostGlowTargets(NQSupervisor* sv);

    // Flare renderer.
    virtual void FlaresImmediate(bool on);
    virtual void FlaresRender(NQGL* gl, int pass);
    virtual void FlaresAnimate(float dt);

    // Shadow maps.
    virtual void RenderShadowMaps(NQSupervisor* sv);
    virtual void WaitShadowMaps(NQSupervisor* sv);
    virtual void ComputeCascadeMatrices(NQSupervisor* sv);
    virtual bool ShadowsEnabled(NQSupervisor* sv);   // driver support and "rdoshadows"
    virtual bool ShowShadowMaps(NQSupervisor* sv);   // driver support and "rshowshadowmaps"
    virtual void DrawShadowAtlas(NQSupervisor* sv, NQGL* gl, int index);
    virtual bool FrozenFrustums(NQSupervisor* sv);   // "freezefrustums" not 0
    virtual void DrawFrozenFrustums(NQSupervisor* sv, NQGL* gl);
    // Client: the active cockpit model (it casts shadows when only one
    // cascade is active), and one line of its immediate lines.
    virtual NQMeshObject* ActiveCockpit();
    virtual void DrawLine(NQGL* gl, const GVector& from, const GVector& to, const float colour[4]);

    // Client: the radar range (storm, fog or normal range), the size of the
    // fixed-resolution target, and the end of a stereo eye.
    virtual float RadarRange(NQSupervisor* sv);
    virtual void TargetSize(int* width, int* height);
    virtual void VREndEye(NQGL* gl);

    // Effects materials: instances per draw in a render mode, per-object
    // constants, age, and the technique passes.
    virtual int FXPassCount(FXMaterial* fx, int mode);
    virtual void FXSetObjectConstants(FXMaterial* fx, NQMeshObject* object, int mode, NQGL* gl);
    virtual void FXSetAge(FXMaterial* fx, float seconds);
    virtual bool FXBeginPass(FXMaterial* fx, NQGL* gl, int pass, int mode, int instance);
    virtual void FXEndPass(FXMaterial* fx, NQGL* gl, int mode);
};

// The hooks in use; never null.
NQFrameHooks* GetFrameHooks();
// Installs hooks (null puts back the defaults); the caller keeps ownership.
void SetFrameHooks(NQFrameHooks* hooks);
