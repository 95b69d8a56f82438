// NQSingleObjectView: a 3D view that owns one model, places it in front of
// its camera, turns it slowly and lets the user turn it with the pointer
// like a trackball.
//
// Every frame Animate places the model (at twice its radius ahead, or in
// stereo mode at the widget's centre scaled to fit) and, in spin modes 0
// and 2, turns it by twice the spin angle about the y axis tipped by 0.15
// radian; mode 0 flies the model in while the angle is below 0.5. A drag
// runs from a first-button press to any button release and holds the
// pointer capture; while it runs the model shows the drag's orientation and
// the spin angle keeps advancing. A hidden view parks the model at
// (999, 0, 0) and resets the angle to pi/2. Game thread only.
#pragma once

#include "nq/nqiface/nq3dview.h"
#include "nq/utils/gvector.h"

class NQSingleObjectView : public NQ3DView {
public:
    NQSingleObjectView(CmdTarget* owner, NQWnd* parent);
    // The model leaves the list and is deleted.
    ~NQSingleObjectView() override;

    void Animate(float dt) override;
    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;
    int OnMouseMove(uint32_t flags, float x, float y) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    // P in the model's own space; without a model P is taken as a point of
    // the camera's space.
    void ProjectPoint(const float* point, float* out) override;

    // The old model goes first, so a name that cannot be found leaves the
    // view empty; null names only remove the model.
    void SetModel(const char* name, const char* file);
    // "file:name"; without a ':' or with nothing after it the model is only
    // removed.
    void SetModelSpec(const char* spec);
    // The model becomes its copy with the materials of this suffix; nothing
    // without a model, a suffix or a copy.
    void ReplaceModelMaterials(const char* suffix);
    void SetModelPosition(const float* position);
    void SetModelOrientation(const Quaternion& orientation);

    NQMeshObject* m_model;   // owned; also in the object list while set
    float m_spinangle;
    int32_t m_spinmode;      // 0 spin with fly-in, 2 plain spin, others none
    float m_modelcolor[4];
    uint32_t m_buttons;      // of the last OnMouseButton
    GVector m_trackstart;
    GVector m_trackcurrent;
    Quaternion m_dragstart;
    Quaternion m_current;
    float m_spinspeed;       // angle units per second
    uint8_t m_dragging;

private:
    GVector SpherePoint(float x, float y) const;
    void Spin(float dt, float radius, float scale);
};
