// NQ3DView: a list of mesh objects drawn into the widget's own rectangle
// with a fixed camera (at the origin, looking along +z, up +y, 60-degree
// field of view), its own light and a dim ambient colour, then the child
// widgets over them. The view does not own its objects. While the interface
// is drawn as a panel in the 3D scene (render state 26 not 0) the objects
// are drawn into the current transform instead and the children are not
// drawn.
//
// Around the objects' drawing the view borrows engine state and gives it
// back: the supervisor's ambient colour, the driver's lights 0 and 1 (its
// own light takes slot 0), the supervisor's fixed-light flag, "rdoshadows"
// (off), and in normal mode the viewport and, in stereo, the clip
// rectangle. The camera and field of view stay as the view set them; the
// scene renderer sets its own each frame. Game thread only.
#pragma once

#include <list>

#include "nq/nqiface/nqwnd.h"

class NQLight;
class NQMeshObject;

class NQ3DView : public NQWnd {
public:
    // Shown, per-frame updates on from construction.
    NQ3DView(CmdTarget* owner, NQWnd* parent);
    ~NQ3DView() override;

    void Animate(float dt) override;
    void Draw(NQGL* gl) override;
    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;
    // A point in the camera's space onto the widget: out = (x, y, depth);
    // a point at or behind the camera maps to the centre.
    virtual void ProjectPoint(const float* point, float* out);

    // Listed once per call; removal takes every entry of the object.
    void AddObject(NQMeshObject* object);
    void RemoveObject(NQMeshObject* object);

    // The record of PROP_ADD_ITEM and PROP_REMOVE_ITEM.
    struct ObjectRecord {
        NQMeshObject* object;
        int32_t size;   // 8, else the record is ignored
    };

    float m_camerapos[3];
    float m_forward[3];
    float m_up[3];
    NQLight* m_light;   // owned; reaches the driver only while the view draws
    std::list<NQMeshObject*> m_objects;

private:
    // What the view borrows while its objects draw.
    struct Borrowed {
        float ambient[3];
        NQLight* light0;
        NQLight* light1;
        int rdoshadows;
    };
    Borrowed BeginLighting(NQGL* gl);
    void EndLighting(NQGL* gl, const Borrowed& saved);
    void DrawPanel(NQGL* gl);
    void DrawNormal(NQGL* gl);
    void ViewViewport(NQGL* gl, int stereo, const float* viewport, float* out);
};
