/*
 * Carries out the script interface calls that do more than pass their arguments on. Each function
 * looks up the backdrop, the input manager or the mouse-cursor widget when it is called, and does
 * nothing when that part is missing, or returns false, 0 or zeroes. The option-model part chooses
 * between the client's own graphics, game and audio models and the input manager's mouse and
 * accelerometer lists. It turns those lists into an OptionModel for pushing, and reads Lua arrays
 * back into zero-based choice indices. The region calls turn a position plus a size into corner
 * coordinates.
 */
#include "quorvath3/interfacecalls.h"

#include <vector>

#include <lua.hpp>

#include "nq/fx/fxbackdrop.h"
#include "nq/input/inputmanager.h"
#include "nq/nqiface/gmouse.h"
#include "quorvath3/clientbackdrop.h"
#include "quorvath3/clientengine.h"
#include "quorvath3/optionmodels.h"
#include "quorvath3/playercamera.h"
#include "quorvath3/radar.h"
#include "quorvath3/mousecursor.h"
#include "quorvath3/windowevents.h"

// ---- Sector backdrop
bool HasBackdrop() { return GetCurrentBackground() != nullptr; }
// force is passed on as a bool, so any non-zero value forces.
bool CreateBackdrop(int sector, int force) { return CreateCurrentBackground(sector, force != 0); }
void BackdropStorm(bool on, bool immediate)
{
    if (Background* bg = GetCurrentBackground()) {
        if (on)
            bg->StartStorm(immediate);
        else
            bg->StopStorm(immediate);
    }
}
void BackdropFog(float nearDistance, float farDistance, const float colour[3])
{
    if (Background* bg = GetCurrentBackground())
        bg->SetFogInfo({colour[0], colour[1], colour[2]}, nearDistance, farDistance);
}
void ReleaseSharedBackdropTextures() { GetBackdropParts()->ReleaseBackdropTextures(); }
bool StormFlag() { return GetHUDSettings().storm; }

// ---- Option models
// The mouse and accelerometer lists are the input manager's, the others the
// client's own models.
namespace {

bool InputOptions(OptionKind kind, std::vector<InputOption>* out)
{
    InputManager* im = GetInputManager();
    // Only the two input-manager kinds are served. Any other kind, or a missing input manager,
    // gives false and leaves out untouched.
    if (!im || (kind != OptionKind::Mouse && kind != OptionKind::Accelerometer))
        return false;
    *out = kind == OptionKind::Mouse ? im->GetMouseOptions() : im->GetAccelerometerOptions();
    return true;
}

// Copies each option's name, choice labels and current value into one entry of a new model,
// keeping the list order.
OptionModel InputOptionModel(const std::vector<InputOption>& options)
{
    OptionModel model;
    for (const InputOption& o : options)
        model.entries.push_back({o.name, o.choices, o.value});
    return model;
}

bool ApplyInputOptions(lua_State* L, int index, OptionKind kind)
{
    std::vector<InputOption> options;
    if (!InputOptions(kind, &options) || !lua_istable(L, index))
        return false;
    // One value per option, in the same order as the manager's list, so the whole set is always
    // replaced.
    std::vector<int> values(options.size());
    for (size_t i = 0; i < options.size(); ++i) {
        // Lua arrays start at 1, so option i is read from element i + 1.
        lua_rawgeti(L, index, static_cast<int>(i + 1));
        // Anything but a choice number leaves its option as it is.
        double choice = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
        // Example with three choices: 2 becomes index 1, 2.7 also becomes index 1 after
        // truncation, and 0, 4 or nil keep the option's current value.
        values[i] = choice >= 1 && choice <= static_cast<double>(options[i].choices.size())
                        ? static_cast<int>(choice) - 1
                        : options[i].value;
        lua_pop(L, 1);
    }
    // InputOptions has already turned away a missing input manager, so im is used without a check.
    InputManager* im = GetInputManager();
    if (kind == OptionKind::Mouse)
        im->SetMouseOptions(values);
    else
        im->SetAccelerometerOptions(values);
    return true;
}

}  // namespace

bool PushOptionModelOfKind(lua_State* L, OptionKind kind)
{
    switch (kind) {
    // Audio can only be pushed. ApplyOptionModelOfKind sends Audio to ApplyInputOptions, which
    // rejects it and returns false.
    case OptionKind::Graphics: PushOptionModel(GetGraphicsOptionModel(), L); return true;
    case OptionKind::Game: PushOptionModel(GetGameOptionModel(), L); return true;
    case OptionKind::Audio: PushOptionModel(GetAudioOptionModel(), L); return true;
    default: break;
    }
    std::vector<InputOption> options;
    if (!InputOptions(kind, &options))
        return false;
    PushOptionModel(InputOptionModel(options), L);
    return true;
}

bool ApplyOptionModelOfKind(lua_State* L, int index, OptionKind kind)
{
    if (kind != OptionKind::Graphics && kind != OptionKind::Game)
        return ApplyInputOptions(L, index, kind);
    // The client's models read the array in argument 1.
    if (index != 1 || !lua_istable(L, 1))
        return false;
    if (kind == OptionKind::Graphics) {
        OptionModel& model = GetGraphicsOptionModel();
        ReadOptionModel(model, L);
        ApplyGraphicsOptionModel(model);
    } else {
        OptionModel& model = GetGameOptionModel();
        ReadOptionModel(model, L);
        ApplyGameOptionModel(model);
    }
    return true;
}

// ---- Mouse-cursor widget
bool HasMouseCursor() { return GetMouseCursor() != nullptr; }
void SetCursorNumber(int number)
{
    if (GMouse* cursor = GetMouseCursor())
        cursor->SetCursor(number);
}
void SetCursorTexture(const char* name)
{
    if (GMouse* cursor = GetMouseCursor())
        cursor->SetCustomImage(name);
}
void SetCursorIndexImage(int index, const char* image, float hx, float hy)
{
    const float hotspot[2] = {hx, hy};
    if (GMouse* cursor = GetMouseCursor())
        cursor->SetCursorImage(index, image, hotspot);
}
void SetCursorIndexColor(int index, float r, float g, float b, float a)
{
    const float rgba[4] = {r, g, b, a};
    if (GMouse* cursor = GetMouseCursor())
        cursor->SetCursorColor(index, rgba);
}
void SetCursorHotspot(float x, float y)
{
    if (GMouse* cursor = GetMouseCursor())
        cursor->SetHotSpot(x, y);
}
void SetCursorSize(float width, float height)
{
    if (GMouse* cursor = GetMouseCursor())
        cursor->SetSize(width, height);
}
void SetCursorVisible(bool visible)
{
    // The widget's visible field is written directly, as 1 or 0.
    if (GMouse* cursor = GetMouseCursor())
        cursor->m_visible = visible ? 1 : 0;
}
void GetCursorPosition(float* x, float* y)
{
    *x = *y = 0;
    if (GMouse* cursor = GetMouseCursor())
        cursor->GetPosition(x, y);
}
void SetCursorMoveScale(float scale)
{
    if (GMouse* cursor = GetMouseCursor())
        cursor->SetHeadScale(scale, scale);
}

// ---- Regions
namespace {

RegionList ListOf(RegionKind kind)
{
    switch (kind) {
    case RegionKind::Trackpad: return RegionList::Trackpad;
    case RegionKind::Forcepad: return RegionList::Forcepad;
    // Touch, and any value outside the enum, use the touch list.
    default: return RegionList::Touch;
    }
}

}  // namespace

int CreateInputRegion(RegionKind kind, const RegionArguments& a)
{
    InputManager* im = GetInputManager();
    if (!im)
        return 0;
    RegionSetup setup;
    setup.xCommand = a.xEvent;
    setup.yCommand = a.yEvent;
    setup.pressCommand = a.pressEvent;
    // flags[0] to flags[4] map in order to invertX, invertY, relativeX, relativeY and flag6.
    setup.invertX = a.flags[0];
    setup.invertY = a.flags[1];
    setup.relativeX = a.flags[2];
    setup.relativeY = a.flags[3];
    setup.flag6 = a.flags[4];
    setup.value = a.mode;
    setup.x0 = a.x;
    setup.y0 = a.y;
    // Corners come from position plus size: x 10 with width 50 gives x0 10 and x1 60.
    setup.x1 = a.x + a.width;
    setup.y1 = a.y + a.height;
    setup.order = a.order;
    // Returns the input manager's id for the new region; 0 when there is no input manager.
    return im->CreateRegion(ListOf(kind), setup);
}

void ResizeInputRegion(RegionKind kind, int id, float x, float y, float width, float height)
{
    if (InputManager* im = GetInputManager())
        im->ChangeRegionSize(ListOf(kind), id, x, y, x + width, y + height);
}

void DestroyInputRegion(RegionKind kind, int id)
{
    if (InputManager* im = GetInputManager())
        im->DestroyRegion(ListOf(kind), id);
}

void SetRegionDiscVisibility(int id, int visible)
{
    if (InputManager* im = GetInputManager())
        im->ChangeTouchRegionDiscVisibility(id, visible != 0);
}

// ---- Head flight, defaults, controllers
void SetHeadFlyMode(int mode)
{
    if (InputManager* im = GetInputManager())
        im->EnableHeadFlyMode(mode != 0);
}

int HeadFlyModeEnabled()
{
    InputManager* im = GetInputManager();
    // Also gives 0 when there is no input manager.
    return im && im->IsHeadFlyModeEnabled() ? 1 : 0;
}

void SetHeadFly(int which, const float values[3])
{
    InputManager* im = GetInputManager();
    if (!im)
        return;
    // Any non-zero which selects the dead zone.
    if (which == 0)
        im->SetHeadFlySensitivity(values[0], values[1], values[2]);
    else
        im->SetHeadFlyDeadzone(values[0], values[1], values[2]);
}

void GetHeadFly(int which, float values[3])
{
    InputManager* im = GetInputManager();
    if (!im) {
        // Zeroed when there is no input manager, so callers never read unset values.
        values[0] = values[1] = values[2] = 0;
        return;
    }
    if (which == 0)
        im->GetHeadFlySensitivity(values);
    else
        im->GetHeadFlyDeadzone(values);
}

// The defaults are not saved here; marking the bindings changed saves them
// with the next frame.
void LoadInputDefaults()
{
    if (InputManager* im = GetInputManager()) {
        im->LoadDefaults();
        SetBindingsChanged();
    }
}

void RescanControllers()
{
    if (InputManager* im = GetInputManager())
        im->RescanJoysticks();
}

void SetFixedWorldView(bool fixedWorld)
{
    SetFixedWorldFlag(fixedWorld);
    // The fixed-world orientation is recomputed from the camera's reference orientation right
    // after the flag changes.
    UpdateFixedWorldOrientation(GetCameraState().referenceOrientation);
}

// ---- Window-event layer
void SetWindowDpadMode(bool on) { SetDpadMode(on); }
