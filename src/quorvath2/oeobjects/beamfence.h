// BeamFence: a world object drawn as a textured beam between two points.
//
// Free-standing it runs from its own position to its second point (a world
// point) and rests like any fixed object. Anchored it follows two objects:
// the beam starts at the second point taken in anchor A's frame and ends at
// the point of anchor B's collision tree nearest to that start (anchor B's
// position when it has no tree), or at the fence's own position without
// anchor B. The trigger beam add-on and the scripts make anchored fences
// through MakeBeamFence; remote ones arrive with their state.
//
// Network state (its own format, not WGAFObject's):
//
//   # | field                                         | operation   | context
//   1 | engine time (ms), kept as the last step time  | PutUInt32   | 16
//   2 | position                                      | PutVector3f | 22
//   3 | second point                                  | PutVector3f | 22
//   4 | anchor A present                              | PutBool     | raw bit
//   4a|   anchor A node id, object id                 | PutUInt16   | 7, 8
//   5 | only with anchor A: anchor B present          | PutBool     | raw bit
//   5a|   anchor B node id, object id                 | PutUInt16   | 7, 8
//
// A received anchor is looked up at once and replaces the held one even when
// it is not (yet) known; the next end-point update finds anchor A by its
// key. A state whose points are not numbers is dropped whole.
//
// Lifecycle: created --Activate--> line and material made, posted -->
// steps (anchored: end points follow; free: rest check) --Deactivate-->
// anchors released, line and material released. An anchored fence whose
// anchor A left the world keeps its last line until anchor A comes back.
#pragma once

#include <string>

#include "quorvath2/oeobjects/fixedobject.h"

class NQTexturedLine;
struct NQMaterial;

// True once the "BeamFence" prototype class is registered (before main).
bool BeamFenceRegistered();

class BeamFence : public FixedObject {
public:
    static constexpr float kLineWidth = 0.5f;
    static constexpr uint32_t kMaterialFlags = 7;

    // Smoothing off, no collision shape, no anchors.
    explicit BeamFence(const ParameterTable& params);
    // Texture name kept; mass 0, no anchors, line or material.
    BeamFence(const BeamFence& other);
    // Deletes the line, releases both anchors.
    ~BeamFence() override;

    Object* Clone() override;
    void Activate() override;
    void Deactivate() override;
    void StepLocal() override;
    void StepRemote() override;
    void EncodeState(EncodeBuffer* buffer) override;
    void DecodeState(EncodeBuffer* buffer) override;
    void ReadParameters(const ParameterTable& params) override;

    // Moves the line's ends after the anchors (see the header comment).
    void UpdateEndpoints();
    // Holds `anchor` (may be null) as anchor A / B, releasing the old one.
    void HoldAnchorA(Object* anchor);
    void HoldAnchorB(Object* anchor);
    void ReleaseAnchors();

    NQTexturedLine* m_line;  // owned; null while inactive
    NQMaterial* m_material;  // held while active
    std::string m_texturename;
    GVector m_secondpoint;
    GVector m_startpoint;
    ObjectKey m_anchorakey;
    int m_anchored;
    ObjectKey m_anchorbkey;
    int m_anchorbflag;
    Object* m_anchora;  // one reference, or null
    Object* m_anchorb;  // one reference, or null

private:
    void ReadTextureName(const ParameterTable& params);
    void MakeLine();
    void DeleteLine();
    bool FindAnchorA();
    void SetLineEnds(const GVector& end, const GVector& start);
    void DecodeAnchors(EncodeBuffer* buffer);
};

// A new fence of the definition `name` (class "BeamFenceClass") under the
// engine's own node, at `position` with the second point, anchored to
// `anchorA` and `anchorB` (either may be null), added to the world, with
// the creation reference for the caller. Null when the object cannot be
// made (unknown name, not a beam fence).
BeamFence* MakeBeamFence(const char* name, const GVector& position, const GVector& secondPoint, Object* anchorA,
                         Object* anchorB);
