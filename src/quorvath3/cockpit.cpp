/*
 * Keeps one cockpit mesh, the name string it borrows, and a light made on first use, all in
 * file-level state. UpdateCockpitModel loads the default model if none is loaded, places it at the
 * camera eye and orients it. IsCockpitActive decides from the camera record, the cinematic state
 * and the camera hooks whether it shows. DrawActiveCockpit renders mesh passes 0 and 1, adding its
 * own light and ambient only when the renderer has no light in slot 0. FreeCockpit releases
 * everything and disables the cockpit.
 */
#include "quorvath3/cockpit.h"

#include <memory>
#include <string>

#include "nq/display/gimage.h"
#include "nq/input/inputmanager.h"
#include "nq/supervisor/meshmanager.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/nqobject.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath2/oe/object.h"
#include "quorvath3/cinematics.h"
#include "quorvath3/playercamera.h"

namespace {

bool g_enabled = false;
NQMeshObject* g_model = nullptr;
// The model's name: the mesh object borrows it, so it lives as the model does.
std::unique_ptr<std::string> g_modelName;
NQLight* g_light = nullptr;

constexpr const char* kDefaultFile = "gaf/stick.cockpit5.dfs";
constexpr const char* kDefaultName = "Cockpit01";
// The unit vector of (0, 1, 2) in the model's frame: up and forward.
constexpr GVector kLightDirection{0, 0.4472136f, 0.8944272f};

// False when no demo-playback hook is installed.
bool DemoPlayback()
{
    const CameraHooks& hooks = GetCameraHooks();
    return hooks.DemoPlayback && hooks.DemoPlayback();
}

bool InputManagerHasFocus()
{
    InputManager* im = GetInputManager();
    return im && CmdTarget::focus == im;
}

Object* ControlledShip()
{
    const CameraHooks& hooks = GetCameraHooks();
    return hooks.ControlledShip ? hooks.ControlledShip() : nullptr;
}

void OrientModel(Object* object)
{
    CameraState& camera = GetCameraState();
    // Outside mode 6, or in any mode during demo playback, the model copies the world orientation
    // of the object's mesh. Without a mesh it takes the camera's reference orientation, but only
    // in fixed-world mode; otherwise it keeps its last orientation.
    if (DemoPlayback() || camera.mode != 6) {
        NQMeshObject* mesh = object && object->IsValid() ? ObjectMesh(object) : nullptr;
        if (mesh) {
            GVector position;
            NQ3DObject::GetWorldTransform(mesh, &position, &g_model->m_orientation);
        } else if (camera.fixedWorld) {
            QuatFromMatrix3(&g_model->m_orientation, camera.referenceOrientation);
        }
        return;
    }
    // In mode 6 outside demo playback, the model resets to identity while the input manager has
    // focus or when a refresh is asked for, and the request is then cleared.
    if (InputManagerHasFocus() || camera.cockpitRefresh) {
        g_model->m_orientation = QuatIdentity();
        camera.cockpitRefresh = false;
    }
}

void DrawLit(NQSupervisor* sv, NQGL* gl)
{
    // The light is made once, with every colour component at 0.4, and kept until FreeCockpit.
    if (!g_light) {
        g_light = new NQLight();
        for (float& c : g_light->m_colour)
            c = 0.4f;
    }
    Matrix3 m;
    QuatToMatrix3(&m, g_model->m_orientation);
    // Rotates the fixed direction by the model's orientation, so the light turns with the cockpit.
    Matrix3TransformVector(&g_light->m_position, kLightDirection, m);
    int slot = gl->AddLight(g_light);
    sv->AddLight(g_light);
    float grey[4] = {0.3f, 0.3f, 0.3f, 1};
    SRGBToLinearColor(grey, grey);
    gl->SetAmbient(grey[0], grey[1], grey[2]);
    NQMeshObject::RenderMesh(g_model, gl, 0, true);
    NQMeshObject::RenderMesh(g_model, gl, 1, true);
    // The light is withdrawn after both passes; its renderer slot is cleared only if it still
    // holds this light, and the ambient returns to the scene's value.
    sv->RemoveLight(g_light);
    if (slot >= 0 && gl->GetLight(slot) == g_light)
        gl->RemoveLight(slot);
    gl->SetAmbient(sv->m_sceneAmbient[0], sv->m_sceneAmbient[1], sv->m_sceneAmbient[2]);
}

}  // namespace

void EnableCockpit(bool on) { g_enabled = on; }

bool LoadCockpitModel(const char* file, const char* name)
{
    if (!file || !name)
        return false;
    // The name is owned before loading because the mesh keeps the pointer. It replaces g_modelName
    // only after a successful load, so a failed load leaves the old model's name alive.
    auto ownName = std::make_unique<std::string>(name);
    NQMeshObject* model = LoadMeshObject(ownName->c_str(), file, 0);
    if (!model)
        return false;
    // The new model inherits the old pose; the old mesh is deleted before its name string is
    // released by the move below.
    if (g_model) {
        model->m_position = g_model->m_position;
        model->m_orientation = g_model->m_orientation;
        delete g_model;
    } else {
        model->m_position = {0, 0, 0};
        model->m_orientation = QuatIdentity();
    }
    g_model = model;
    g_modelName = std::move(ownName);
    return true;
}

bool IsCockpitActive()
{
    if (!g_enabled)
        return false;
    if (IsCinematicActive() && !IsCinematicFirstPerson())
        return false;
    const CameraState& camera = GetCameraState();
    // Modes 0 and 1 need a controlled ship; apart from those, only mode 6 counts, and only with
    // demo playback and an attached camera.
    if (camera.mode == 0 || camera.mode == 1)
        return ControlledShip() != nullptr;
    return camera.mode == 6 && DemoPlayback() && camera.attached;
}

NQMeshObject* GetActiveCockpitObject() { return IsCockpitActive() ? g_model : nullptr; }

void UpdateCockpitModel(Object* object)
{
    if (!g_enabled)
        return;
    if (!g_model && !LoadCockpitModel(kDefaultFile, kDefaultName))
        return;
    g_model->m_position = GetCameraView().eye;
    OrientModel(object);
}

void DrawActiveCockpit(NQGL* gl)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!g_enabled || !g_model || !gl || !sv)
        return;
    // A light already in slot 0 means the scene's lighting is used as it is; otherwise the cockpit
    // is drawn with its own light.
    if (gl->GetLight(0)) {
        NQMeshObject::RenderMesh(g_model, gl, 0, true);
        NQMeshObject::RenderMesh(g_model, gl, 1, true);
        return;
    }
    DrawLit(sv, gl);
}

void FreeCockpit()
{
    delete g_model;
    g_model = nullptr;
    g_modelName.reset();
    delete g_light;
    g_light = nullptr;
    g_enabled = false;
}
