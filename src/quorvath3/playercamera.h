// The player view camera: once per frame it decides where the eye is, how it
// is oriented and where the sound listener stands.
//
// Modes (CameraMode, 5 at start):
//   0 none (record unchanged)   1 cockpit        2 chase, look at target
//   3 chase, look over ship     4 orbit          5 free camera
//   6 attached (turret seat)    7 station camera 8 identity at the origin
//
// ApplyCameraMode stores the mode and enters the view; UpdateCamera fills the
// record each frame (a running cinematic fills it instead). The flight
// cameras 1 to 3 are remembered in "flightCameraMode" (0 cockpit, 1 chase at
// target, 2 chase) so that a request for mode 1 returns to the last one.
//
// Game thread only. The attached object is held by a counted reference.
#pragma once

#include <cstdint>

#include "nq/utils/gvector.h"

class Object;
class NQMeshObject;
struct lua_State;

// The camera record filled once per frame.
struct CameraView {
    GVector eye{0, 0, 0};
    GVector listener{0, 0, 0};
    Matrix3 orientation{{1, 0, 0, 0, 1, 0, 0, 0, 1}};  // rows right, up, forward
    GVector shake{0, 0, 0};  // cleared by the frame, added to the eye by the renderer
    float fov = 75;
};

// Calls into neighbours that own the data (flight control, HUD, turret seat,
// demo playback, screen fade). A null hook is the neutral answer: no ship, no
// target, nothing to reset, no fade.
struct CameraHooks {
    Object* (*ControlledShip)() = nullptr;
    // The selected target's position relative to the controlled ship.
    bool (*TargetPosition)(GVector* relative) = nullptr;
    void (*ResetSteeringIntegrals)() = nullptr;
    void (*EnterTurretView)() = nullptr;
    void (*UpdateTurretView)(CameraView* view, float frameTime) = nullptr;
    bool (*DemoPlayback)() = nullptr;
    void (*ScreenFadeStart)(float from, float to, float seconds) = nullptr;
    void (*ScreenFadeStop)() = nullptr;
};
CameraHooks& GetCameraHooks();

// State kept between frames.
struct CameraState {
    int32_t mode = 5;
    int32_t flightCameraMode = 0;
    Matrix3 viewOrientation{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    GVector lookDirection{0, 0, 0};
    GVector chaseOffset{0, 0, 0};
    GVector chaseOffsetVelocity{0, 0, 0};
    GVector orbitAxis{0, 0, 0};
    Matrix3 referenceOrientation{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    Quaternion freeOrientation{0, 0, 0, 1};
    Quaternion turretReference{0, 0, 0, 1};
    Matrix3 fixedWorldOrientation{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    Object* attached = nullptr;  // counted reference
    GVector stationEye{0, 0, 0};
    GVector stationBase{0, 0, 0};
    Matrix3 stationOrientation{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    float steerX = 0, steerY = 0;  // read and cleared by flight control
    bool controlsSuspended = false;
    bool keepOrientation = false;
    bool cockpitRefresh = false;
    bool fixedWorld = false;
    float shakeTimer = 0;
    GVector shakeVector{0, 0, 0};
    float shakeFade = 1;
    bool inSpaceView = true;
};
CameraState& GetCameraState();
CameraView& GetCameraView();
// Back to the start state; drops the attached object's reference.
void ResetCameraState();

void UpdateCamera(CameraView* view, float frameTime);
void ApplyCameraMode(CameraView* view, int mode, bool notify);
void SelectCameraMode(int mode, bool notify);
void ReapplyFlightCamera();
void ToggleCameraView();
int GetEffectiveCameraMode();
Object* GetCameraObject();
void SetInSpaceView(bool on);
bool IsInSpaceView();
bool GetFixedWorldOrientation(Matrix3* out);
void UpdateFixedWorldOrientation(const Matrix3& reference);
void SetFixedWorldFlag(bool on);
// The fixed-world orientation for a reference orientation, as the script's
// sandbox.OverrideFixedWorldOrientation asks (absent or 0: level with the
// world's up; 2: level with the first station's up; else the view's own).
Matrix3 ComputeFixedWorldOrientation(const Matrix3& reference);
// Station camera (Game.SetupStationCamera); offset may be null.
void SetupStationCamera(const GVector& position, int node, int id, bool side, const GVector* offset, bool fixed);

// The controlled ship's scene mesh (Object::Do 57), null without one.
NQMeshObject* ObjectMesh(Object* object);
// Rows of a matrix.
inline GVector Row(const Matrix3& m, int r) { return {m.m[3 * r], m.m[3 * r + 1], m.m[3 * r + 2]}; }
void SetRows(Matrix3* m, const GVector& right, const GVector& up, const GVector& forward);
// The local axes of an orientation q in world space: rows right, up,
// forward of QuatToMatrix3(q), as an object's cached rotation holds them.
// Camera, flight control and turret seat all read a ship's axes here.
Matrix3 ShipAxes(const Quaternion& q);
// The object's orientation matrix (its axes), rebuilt when marked stale.
Matrix3 ObjectOrientation(Object* object);
float ObjectRadius(const Object* object);
// Unit quaternion; identity for a near-zero one.
Quaternion NormalizeQuat(const Quaternion& q);

// Game.SetCameraMode, GetCameraMode, SetupStationCamera, SetListener.
void RegisterCameraLuaFunctions(lua_State* L);
