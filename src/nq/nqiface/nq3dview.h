// NQ3DView: a list of mesh objects drawn into the widget's own rectangle
// with a fixed camera (at the origin, looking along +z, up +y, 60-degree
// field of view), then the child widgets over them. The view does not own
// its objects. While the interface is drawn as a panel in the 3D scene
// (render state 26 not 0) the objects are drawn into the current transform
// instead and the children are not drawn. Game thread only.
#pragma once

#include <list>

#include "nq/nqiface/nqwnd.h"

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
    std::list<NQMeshObject*> m_objects;
};
