// BeamFence (drawn in beamfence.h).
#include "quorvath2/oeobjects/beamfence.h"

#include <cmath>

#include "nq/encode/encbuf.h"
#include "nq/fx/nqtexturedline.h"
#include "nq/kernel/gamelog.h"
#include "nq/supervisor/supermat.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/oe/obbtree.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oe/objectmanager.h"
#include "quorvath2/oeobjects/beamline.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath2/oeobjects/gameevent.h"
#include "quorvath2/oeobjects/paramread.h"

namespace {

// Passed to OBBTree::PointDistance in UpdateEndpoints as its bound argument when finding the point
// of anchor B nearest the start point.
constexpr float kNearestBound = 1e30f;

OEObject* MakeFence(const ParameterTable& params)
{
    return new BeamFence(params);
}
// Registration runs when this namespace-scope constant is initialised; BeamFenceRegistered only
// reads the result.
const bool kRegistered = RegisterPrototypeClass("BeamFence", MakeFence);

bool Finite(const GVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

GVector GetPoint(EncodeBuffer* buffer)
{
    GVector v;
    buffer->GetVector3f(&v.x, &v.y, &v.z, kEventCtxPosition);
    return v;
}

void PutPoint(EncodeBuffer* buffer, const GVector& v)
{
    buffer->PutVector3f(kEventCtxPosition, v.x, v.y, v.z);
}

void PutKey(EncodeBuffer* buffer, ObjectKey key)
{
    buffer->PutUInt16(ObjectKeyNode(key), kEventCtxNode);
    buffer->PutUInt16(ObjectKeyId(key), kEventCtxObjectId);
}

// The node is read into a local first because the order in which function arguments are evaluated
// is unspecified, and the fields must come off the buffer in PutKey's order: node, then id.
ObjectKey GetKey(EncodeBuffer* buffer)
{
    const uint16_t node = buffer->GetUInt16(kEventCtxNode);
    return MakeObjectKey(buffer->GetUInt16(kEventCtxObjectId), node);
}

Object* FindByKey(ObjectKey key)
{
    return TheObjectEngine ? TheObjectEngine->FindObject(key) : nullptr;
}

// Replaces `held` by `found`: the new one is held before the old one goes.
void Replace(Object*& held, Object* found)
{
    // AddRef comes before Release so that replacing an object by itself keeps it alive: held X
    // with one reference, Replace(X, X) goes 1 to 2 to 1.
    if (found)
        found->AddRef();
    Object* old = held;
    held = found;
    if (old)
        old->Release();
}

const Matrix3& RotationOf(Object* object)
{
    // Caches the rotation matrix built from the quaternion and marks it valid, so later calls in
    // the same state reuse it.
    if (!object->matrix_valid) {
        QuatToMatrix3(&object->rotation, object->orientation);
        object->matrix_valid = 1;
    }
    return object->rotation;
}

}  // namespace

bool BeamFenceRegistered()
{
    return kRegistered;
}

// ---------------------------------------------------------------------------
// Construction

BeamFence::BeamFence(const ParameterTable& params)
    : FixedObject(params),
      m_line(nullptr),
      m_material(nullptr),
      m_secondpoint{0.0f, 0.0f, 0.0f},
      m_startpoint{0.0f, 0.0f, 0.0f},
      m_anchorakey(0),
      m_anchored(0),
      m_anchorbkey(0),
      m_anchorbflag(0),
      m_anchora(nullptr),
      m_anchorb(nullptr)
{
    m_smoothingenabled = false;
    // The fence has no collision shape of its own; only its line is drawn.
    shape.kind = kShapeNone;
    ReadTextureName(params);
}

BeamFence::BeamFence(const BeamFence& other)
    : FixedObject(other),
      m_line(nullptr),
      m_material(nullptr),
      m_texturename(other.m_texturename),
      m_secondpoint(other.m_secondpoint),
      m_startpoint{0.0f, 0.0f, 0.0f},
      m_anchorakey(0),
      m_anchored(0),
      m_anchorbkey(0),
      m_anchorbflag(0),
      m_anchora(nullptr),
      m_anchorb(nullptr)
{
    // The copy takes the texture name and second point but no line, material, anchors or keys, and
    // is massless.
    mass = 0.0f;
    inv_mass = 0.0f;
}

BeamFence::~BeamFence()
{
    DeleteLine();
    // Drops the references held on both anchors.
    ReleaseAnchors();
}

Object* BeamFence::Clone()
{
    return new BeamFence(*this);
}

void BeamFence::ReadTextureName(const ParameterTable& params)
{
    const char* name = ParamText(params, "BeamTexture");
    m_texturename = name ? name : "";
}

void BeamFence::ReadParameters(const ParameterTable& params)
{
    FixedObject::ReadParameters(params);
    ReadTextureName(params);
    // Swaps the new texture into the existing material.
    beamline::SwapTexture(m_material, m_texturename);
}

// ---------------------------------------------------------------------------
// Anchors

void BeamFence::HoldAnchorA(Object* anchor)
{
    Replace(m_anchora, anchor);
}

void BeamFence::HoldAnchorB(Object* anchor)
{
    Replace(m_anchorb, anchor);
}

void BeamFence::ReleaseAnchors()
{
    // Only the references are dropped; the anchor keys and the m_anchored and m_anchorbflag flags
    // are left as they are.
    HoldAnchorA(nullptr);
    HoldAnchorB(nullptr);
}

// ---------------------------------------------------------------------------
// Activation and the line

void BeamFence::MakeLine()
{
    beamline::Make(m_line, m_material, m_texturename, position, m_secondpoint, kLineWidth);
}

void BeamFence::DeleteLine()
{
    beamline::Delete(m_line, m_material);
}

void BeamFence::Activate()
{
    StdObject::Activate();
    MakeLine();
    // An anchored fence recomputes its ends at once, so the line does not first show the raw
    // position and second point.
    if (m_anchored)
        UpdateEndpoints();
    prev_position = position;
}

void BeamFence::Deactivate()
{
    ReleaseAnchors();
    StdObject::Deactivate();
    DeleteLine();
}

void BeamFence::StepLocal()
{
    // An anchored fence follows its anchors in place of FixedObject's stepping.
    if (m_anchored)
        UpdateEndpoints();
    else
        FixedObject::StepLocal();
}

void BeamFence::StepRemote()
{
    if (m_anchored)
        UpdateEndpoints();
    else
        FixedObject::StepRemote();
}

// ---------------------------------------------------------------------------
// End points

bool BeamFence::FindAnchorA()
{
    // The held pointer is reused only while its key still matches; otherwise the engine is
    // searched by key on each call until the object is found.
    if (m_anchora && m_anchora->key == m_anchorakey)
        return true;
    Object* found = FindByKey(m_anchorakey);
    if (!found)
        return false;
    HoldAnchorA(found);
    return true;
}

void BeamFence::UpdateEndpoints()
{
    if (!FindAnchorA())
        return;
    if (!m_anchora->IsValid()) {
        // An invalid anchor is let go, so the next step looks its key up again.
        HoldAnchorA(nullptr);
        return;
    }
    // When anchored, m_secondpoint is an offset in anchor A's frame: anchor at (10, 0, 0),
    // identity rotation, offset (0, 2, 0) gives a start of (10, 2, 0).
    m_startpoint = m_anchora->position + RotateToWorld(RotationOf(m_anchora), m_secondpoint);
    GVector end = position;
    if (m_anchorb) {
        // B's tree is passed only for mesh and line shapes; other shapes pass null with B's pose
        // and scale.
        const bool hasTree = m_anchorb->shape.kind == kShapeMesh || m_anchorb->shape.kind == kShapeLine;
        // end starts as the fence's own position and is passed to PointDistance with the start
        // point, so without anchor B the line runs from the position to the start.
        OBBTree::PointDistance(hasTree ? m_anchorb->shape.tree : nullptr, m_anchorb->position,
                               RotationOf(m_anchorb), m_anchorb->scale, m_startpoint, &end, kNearestBound,
                               nullptr);
    }
    SetLineEnds(end, m_startpoint);
}

void BeamFence::SetLineEnds(const GVector& end, const GVector& start)
{
    if (!m_line)
        return;
    // Point 0 is the end and point 1 the start; two-point lines are written directly, longer ones
    // go through SetEndpoints with their point count.
    if (m_line->pointCount == 2) {
        m_line->points[0] = end;
        m_line->points[1] = start;
        return;
    }
    m_line->SetEndpoints(end, start, static_cast<int>(m_line->pointCount));
}

// ---------------------------------------------------------------------------
// Network state

void BeamFence::EncodeState(EncodeBuffer* buffer)
{
    const uint32_t now = static_cast<uint32_t>(TheObjectEngine ? TheObjectEngine->engine_time : 0);
    // The send time also becomes this object's step_time.
    step_time = static_cast<int32_t>(now);
    // Field order is time, position, second point, anchored flag, then key A, B flag and key B
    // only when set; DecodeState reads in the same order.
    buffer->PutUInt32(now, kEventCtxTime);
    PutPoint(buffer, position);
    PutPoint(buffer, m_secondpoint);
    buffer->PutBool(m_anchored != 0);
    if (!m_anchored)
        return;
    PutKey(buffer, m_anchorakey);
    buffer->PutBool(m_anchorbflag != 0);
    if (m_anchorbflag)
        PutKey(buffer, m_anchorbkey);
}

void BeamFence::DecodeState(EncodeBuffer* buffer)
{
    const uint32_t time = buffer->GetUInt32(kEventCtxTime);
    const GVector at = GetPoint(buffer);
    const GVector second = GetPoint(buffer);
    // A non-finite point drops the whole state before anything is applied, and the anchor fields
    // are then left unread.
    if (!Finite(at) || !Finite(second)) {
        LogOrPrintf("object %u:%u: received beam fence with a value that is not a number, dropped\n",
                    ObjectKeyNode(key), ObjectKeyId(key));
        return;
    }
    step_time = static_cast<int32_t>(time);
    position = at;
    m_secondpoint = second;
    DecodeAnchors(buffer);
}

void BeamFence::DecodeAnchors(EncodeBuffer* buffer)
{
    m_anchored = buffer->GetBool();
    if (!m_anchored) {
        // An unanchored state clears the B flag and lets go of both anchors, keeping the old keys.
        m_anchorbflag = 0;
        ReleaseAnchors();
        return;
    }
    m_anchorakey = GetKey(buffer);
    // FindByKey may find nothing yet; FindAnchorA retries by key on later steps.
    HoldAnchorA(FindByKey(m_anchorakey));
    m_anchorbflag = buffer->GetBool();
    if (!m_anchorbflag) {
        HoldAnchorB(nullptr);
        return;
    }
    m_anchorbkey = GetKey(buffer);
    HoldAnchorB(FindByKey(m_anchorbkey));
}

// ---------------------------------------------------------------------------
// Making a fence

BeamFence* MakeBeamFence(const char* name, const GVector& position, const GVector& secondPoint, Object* anchorA,
                         Object* anchorB)
{
    if (!gObjectManager || !TheObjectEngine)
        return nullptr;
    // Zero velocities and identity orientation; the key is filled in by AssignID.
    _object state{{position, {0.0f, 0.0f, 0.0f}, QuatIdentity(), {0.0f, 0.0f, 0.0f}},
                  0,
                  0,
                  gObjectManager->GetTypeID(name)};
    TheObjectEngine->AssignID(state.key, nullptr);
    Object* object = gObjectManager->CreateObject(&state);
    BeamFence* fence = dynamic_cast<BeamFence*>(object);
    if (!fence) {
        // A name whose type is not a BeamFence releases what was created and returns null.
        if (object)
            object->Release();
        return nullptr;
    }
    // Pose and anchors are set before AddToWorld, so the fence enters the world already holding
    // its anchors, with their keys recorded for EncodeState.
    fence->position = position;
    fence->m_secondpoint = secondPoint;
    if (anchorA) {
        fence->HoldAnchorA(anchorA);
        fence->m_anchored = 1;
        fence->m_anchorakey = anchorA->key;
    }
    if (anchorB) {
        fence->HoldAnchorB(anchorB);
        fence->m_anchorbflag = 1;
        fence->m_anchorbkey = anchorB->key;
    }
    fence->AddToWorld(1);
    return fence;
}
