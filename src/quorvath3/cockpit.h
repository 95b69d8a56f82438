// The cockpit model: an optional mesh drawn around the eye in the
// first-person views, after the scene, with a light of its own. It follows
// the camera record's eye and turns with the ship (or the fixed-world
// orientation). Game thread only.
#pragma once

class Object;
class NQGL;
class NQMeshObject;

void EnableCockpit(bool on);
// Loads the named mesh from the file; the new model takes the old one's
// place and pose (a first model: origin, identity). False when it does not
// load (the old model stays).
bool LoadCockpitModel(const char* file, const char* name);
// Enabled, no cinematic (or a first-person one), and either mode 0/1 with a
// controlled ship or mode 6 during demo playback with an attached object.
bool IsCockpitActive();
NQMeshObject* GetActiveCockpitObject();
// Per frame after the camera, with GetCameraObject.
void UpdateCockpitModel(Object* object);
void DrawActiveCockpit(NQGL* gl);
// Deletes the model and the light (shutdown and tests).
void FreeCockpit();
