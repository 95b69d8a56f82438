// The analog and pointer side of the input manager: the per-frame step, mouse
// look and its smoothing, focus gain and loss, the accelerometer and
// head-flight axes, and touch regions.
//
// Per frame (PollJoysticks), in order:
//   1 driver reports changed devices -> profiles saved, driver restarted,
//     profiles read, JOYSTICK_DETECTED / JOYSTICK_LOST
//   2 input disabled -> stop
//   3 input clock advanced, dt in ms
//   4 mouse axes: k = 0.1 ^ (dt / (50 + dt)); smoothed += (target - smoothed)
//     x (1 - k); MOUSEX/MOUSEY run with smoothed x 2000
//   5 touch regions held by a touch feed their x and y events (x 2000)
//   6 controllers: polled with events, or (gamepad driving the user
//     interface) controller 0 polled silently and its changed hat
//     directions and keyed buttons sent as keys
//
// A touch region is a virtual stick: a press centres the stick where the
// touch landed, moves add the normalised movement (-1 at x0/y0, +1 at
// x1/y1), curves 1-4 shape the stick, and smoothing follows the mouse's.
#include <algorithm>
#include <cmath>
#include <memory>

#include "nq/input/ginput.h"
#include "nq/input/inputmanager.h"
#include "nq/input/inputmanagerint.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"
#include "nq/kernel/raylib.h"
#include "nq/net/eventloop.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"
#include "nq/utils/envelope.h"

namespace {

constexpr const char* kTouchEnvelopeFile = "envelope/joystick.mot";
constexpr const char* kSettingsFile = "config.ini";
constexpr uint32_t kTouchBits = 0x3FF00;  // bits 8-17 of a pointer event

std::unique_ptr<NQEnvelope> g_touchEnvelope;

// The smoothing factor kept per frame of dt milliseconds.
float KeepFactor(float dt) { return std::pow(0.1f, dt / (50.0f + dt)); }

// One smoothing step; values that have all but died out become exactly 0.
float Smooth(float smoothed, float target, float keep)
{
    // Tiny leftovers are zeroed first so a value that has decayed toward 0 settles at exactly 0
    // instead of shrinking forever.
    if (std::fabs(smoothed) < 1e-10f)
        smoothed = 0;
    // Worked numbers: with dt 50 ms KeepFactor gives 0.1^0.5 ≈ 0.316, so from 0 toward a target of
    // 1 the value becomes 0.684 in one frame; with dt 0 keep is 1 and nothing moves; a very long
    // frame brings keep near 0.1, a 90% step.
    return smoothed + (target - smoothed) * (1 - keep);
}

// Touch index 1-9 for bits 9-17, 0 otherwise.
int TouchIndex(uint32_t flags)
{
    // Bit 9 gives index 1 and bit 17 index 9, and the lowest set bit wins; bit 8 alone gives index
    // 0, the slot shared with the mouse pointer.
    for (int bit = 9; bit <= 17; ++bit)
        if (flags & (1u << bit))
            return bit - 8;
    return 0;
}

// All four edges are inclusive; a rectangle with x1 below x0 or y1 below y0 contains no point.
bool Contains(const TouchRegion& r, float x, float y) { return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1; }

// Position inside the rectangle as fractions 0..1 (0 for an empty span).
float Fraction(float v, float v0, float v1) { return v1 != v0 ? (v - v0) / (v1 - v0) : 0.0f; }

// Does nothing without a current supervisor or renderer.
void CaptureMouse(int on)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (sv && sv->m_renderer)
        sv->m_renderer->CaptureMouse(on);
}

// The client hooks may still be null, so every touch call-out goes through this check.
void CallTouch(void (*hook)(int, float, float), int id, float u, float v)
{
    if (hook)
        hook(id, u, v);
}

// One counter serves all three region lists and ids are never reused, so an id names at most one
// region anywhere.
int g_nextRegionId = 0;

}  // namespace

NQEnvelope* GetTouchEnvelope() { return g_touchEnvelope.get(); }
void ReleaseTouchEnvelope() { g_touchEnvelope.reset(); }

// Replaces any earlier envelope once the file opens; curve-4 regions use the envelope, and without
// one their scale stays 1.
void InputManager::LoadTouchEnvelope()
{
    RaylibFile* file = rlfopen(kTouchEnvelopeFile, "rb", nullptr);
    if (!file)
        return;
    g_touchEnvelope = std::make_unique<NQEnvelope>(1, 0.0f, 1.0f, 0.0f);
    g_touchEnvelope->Read(file);
    rlfclose(file);
    // A file that yields no keys is discarded, so a broken file behaves like a missing one.
    if (g_touchEnvelope->Keys().empty()) {
        g_touchEnvelope.reset();
        LogOrPrintf("Failed to load sensitivity envelope for touch regions.\n");
        return;
    }
    LogOrPrintf("Loaded sensitivity envelope for touch regions.\n");
}

// ---- per frame ----

void InputManager::CheckDeviceChanges(GInput* driver)
{
    // Runs even while input is disabled, so devices plugged in meanwhile are still noticed.
    if (!driver || !driver->DevicesChanged())
        return;
    int change = RescanJoysticks();
    InputClientHooks& hooks = GetInputClientHooks();
    // The sign of the controller-count change picks the event; a change of 0, such as one pad
    // swapped for another, fires nothing.
    if (change != 0 && hooks.FireEvent)
        hooks.FireEvent(change > 0 ? "JOYSTICK_DETECTED" : "JOYSTICK_LOST");
}

void InputManager::PollJoysticks()
{
    CheckDeviceChanges(GetGInput());
    if (!inputEnabled)
        return;
    uint32_t now = GetEngineTimeMs();
    // Unsigned subtraction keeps dt right across a wrap of the millisecond counter. The clock is
    // not advanced while input is disabled, so the first frame after re-enabling sees the whole
    // gap and smooths with keep near 0.1.
    float dt = static_cast<float>(now - GetInputClock());
    SetInputClock(now);
    FeedMouseAxes(dt);
    FeedTouchRegions(dt);
    PollControllers();
}

// Mouse deltas arrive from OnMouseMove in screen heights. Worked example: a move of 0.01 with
// sensitivity 3 gives target 0.03; one 50 ms frame from rest smooths it to 0.0205, sent as 41.
void InputManager::FeedMouseAxes(float dt)
{
    if (CmdTarget::focus == this) {
        float targetX = mouseDX * mouseSensitivity * ((invertFlags & 1) ? -1.0f : 1.0f);
        float targetY = mouseDY * mouseSensitivity * ((invertFlags & 2) ? -1.0f : 1.0f);
        float keep = KeepFactor(dt);
        smoothX = Smooth(smoothX, targetX, keep);
        smoothY = Smooth(smoothY, targetY, keep);
        ExecuteWithValue(axisSlots[kSlotMouseX], static_cast<int>(smoothX * 2000));
        ExecuteWithValue(axisSlots[kSlotMouseY], static_cast<int>(smoothY * 2000));
        mouseAxesActive = true;
    } else if (mouseAxesActive) {
        ExecuteWithValue(axisSlots[kSlotMouseX], 0);
        ExecuteWithValue(axisSlots[kSlotMouseY], 0);
        mouseAxesActive = false;
    }
    // Deltas are consumed every frame, focused or not, so movement is never carried into a later
    // frame.
    mouseDX = mouseDY = 0;
}

// Only the touch list is fed per frame, and only regions that are both owned by a touch and
// pressed.
void InputManager::FeedTouchRegions(float dt)
{
    for (TouchRegion& r : regions[static_cast<int>(RegionList::Touch)]) {
        if (r.touchId == -1 || r.pressed != 1)
            continue;
        float x = 0, y = 0;
        ComputeTouchAxes(r, dt, &x, &y);
        ExecuteWithValue(r.xEvent, static_cast<int>(x * 2000));
        ExecuteWithValue(r.yEvent, static_cast<int>(y * 2000));
        // Relative axes drop the stick offset after each frame, so the next frame carries only the
        // movement made since; absolute axes keep the stick where it is.
        if (r.flags & 0x04)
            r.offsetX = 0;
        if (r.flags & 0x08)
            r.offsetY = 0;
    }
}

// Inversion comes before the curve. Curve 1 cubes each axis: 1 becomes 0.75, 0.5 becomes 0.094.
// Curve 2 scales by min(1,len)/max(1,len): (0.5,0) becomes (0.25,0) and (2,0) becomes (1,0). Curve
// 3 caps at the unit disc the same way, (2,0) again giving (1,0).
void InputManager::ComputeTouchAxes(TouchRegion& r, float dt, float* outX, float* outY)
{
    float vx = (r.flags & 0x10) ? -r.offsetX : r.offsetX;
    float vy = (r.flags & 0x20) ? -r.offsetY : r.offsetY;
    float len = std::sqrt(vx * vx + vy * vy);
    float scale = 1.0f;
    switch (r.curve) {
    case 1:
        vx = 0.75f * vx * vx * vx;
        vy = 0.75f * vy * vy * vy;
        break;
    case 2: scale = std::min(1.0f, len) / std::max(1.0f, len); break;
    case 3: scale = std::min(1.0f, 0.75f * len * len * len) / std::max(1.0f, len); break;
    case 4:
        if (g_touchEnvelope)
            scale = std::min(1.0f, g_touchEnvelope->Evaluate(len)) / std::max(1.0f, len);
        break;
    default: break;
    }
    // The clamp holds each axis to -1..1 whatever the curve, since curve 1 and curve 0 do not
    // limit the length.
    vx = std::clamp(vx * scale, -1.0f, 1.0f);
    vy = std::clamp(vy * scale, -1.0f, 1.0f);
    // Raw regions bypass smoothing and leave their smoothed values untouched.
    if (r.raw) {
        *outX = vx;
        *outY = vy;
        return;
    }
    float keep = KeepFactor(dt);
    r.smoothX = Smooth(r.smoothX, vx, keep);
    r.smoothY = Smooth(r.smoothY, vy, keep);
    *outX = r.smoothX;
    *outY = r.smoothY;
}

void InputManager::PollControllers()
{
    GInput* driver = GetGInput();
    if (!driver)
        return;
    InputClientHooks& hooks = GetInputClientHooks();
    bool pointerMode = hooks.GamepadPointerMode && hooks.GamepadPointerMode();
    // Interface mode is taken when the gamepad setting is on and either the manager lacks the
    // focus or the window layer's gamepad pointer mode is on.
    if (GetInputConsoleValues().useGamepadInUI != 0 && !(CmdTarget::focus == this && !pointerMode)) {
        PollControllersForInterface(driver);
        return;
    }
    int count = driver->GetNumJoysticks();
    for (int c = 0; c < count; ++c) {
        ControllerRecord* record = driver->GetJoystick(c);
        ControllerState values;
        driver->Poll(record, &values, nullptr);
        if (c != 0 || !record || !hooks.TrackGamepadChords)
            continue;
        // Only controller 0 reports buttons to the chord tracker, bounded by both its own button
        // count and the state array size; only the four listed key codes are passed, with 0x1000
        // added and their down state.
        for (int b = 0; b < std::min(record->buttonCount, kMaxControllerButtons); ++b) {
            int key = driver->GetButtonKey(record, b);
            if (key == 0x1F60 || key == 0x1F61 || key == 0x1F63 || key == 0x1F64)
                hooks.TrackGamepadChords(key | 0x1000, values.buttons[b] != 0);
        }
    }
}

// The gamepad drives the user interface: controller 0 is read silently and
// its changes become keys; the other controllers poll as usual.
void InputManager::PollControllersForInterface(GInput* driver)
{
    static const int kHatKeys[4] = {0x1F13, 0x1F16, 0x1F14, 0x1F15};  // up, right, down, left
    InputClientHooks& hooks = GetInputClientHooks();
    ControllerRecord* first = driver->GetJoystick(0);
    ControllerState values = {}, scaled = {};
    if (first && driver->Poll(first, &values, &scaled)) {
        if (first->hatCount > 0 && hooks.HandleKeyInput) {
            // XOR with the last state leaves only the hat directions that changed. Example: up
            // held (bit 0) then right (bit 1) gives changed 0b11, so up is sent released and right
            // pressed.
            int changed = values.hats[0] ^ firstControllerState.hats[0];
            for (int d = 0; d < 4; ++d)
                if (changed & (1 << d))
                    hooks.HandleKeyInput(kHatKeys[d], (values.hats[0] >> d) & 1, 0);
        }
        // Buttons are compared as pressed or not, so a change in an analog level alone sends no
        // key.
        for (int b = 0; b < kMaxControllerButtons; ++b) {
            if ((values.buttons[b] != 0) == (firstControllerState.buttons[b] != 0))
                continue;
            int key = driver->GetButtonKey(first, b);
            if (key != 0 && hooks.HandleKeyInput)
                hooks.HandleKeyInput(key == 27 ? key : key | 0x1000, values.buttons[b] != 0, 0);
        }
        // The baseline is stored only after a successful poll, so a failed poll keeps the previous
        // state for the next comparison.
        firstControllerState = values;
    }
    int count = driver->GetNumJoysticks();
    // The remaining controllers are still polled the normal way, with no scaled output.
    for (int c = 1; c < count; ++c) {
        ControllerState rest;
        driver->Poll(driver->GetJoystick(c), &rest, nullptr);
    }
}

// ---- mouse look, accelerometer, head flight ----

void InputManager::SetMouseLookMode(bool on)
{
    // The mode decides whether OnMouseMove adds deltas up within a frame or keeps only the latest.
    mouseLook = on ? 1 : 0;
    ClearLookState();
    LogOrPrintf(on ? "MouseLook On" : "MouseLook Off");
}

namespace {

const std::vector<const char*> kInvertChoices = {"normal", "inverted"};
const std::vector<const char*> kOrientationChoices = {"Flat (0 degrees)", "30 degrees", "45 degrees",
                                                      "60 degrees", "Upright (90 degrees)", "Custom"};
// The invert bit of each entry: mouse x and y, accelerometer x, y and z.
const uint32_t kMouseInvertBits[2] = {1, 2};
// Mouse bits 1 and 2 and accelerometer bits 4, 8 and 16 share invertFlags; choice 1 sets the bit.
const uint32_t kAccelInvertBits[3] = {4, 8, 16};
const char* const kAxisNames[3] = {"X Axis", "Y Axis", "Z Axis"};

// Takes choice i of values into the invert bit, when it is 0 or 1.
void ApplyInvert(uint32_t& flags, uint32_t bit, const std::vector<int>& values, size_t i)
{
    // Missing entries and values other than 0 or 1 are ignored, so a short vector changes only the
    // leading options.
    if (i >= values.size() || (values[i] != 0 && values[i] != 1))
        return;
    flags = values[i] ? (flags | bit) : (flags & ~bit);
}

}  // namespace

std::vector<InputOption> InputManager::GetMouseOptions() const
{
    std::vector<InputOption> options;
    for (int i = 0; i < 2; ++i)
        options.push_back({kAxisNames[i], kInvertChoices, (invertFlags & kMouseInvertBits[i]) ? 1 : 0});
    return options;
}

void InputManager::SetMouseOptions(const std::vector<int>& values)
{
    for (size_t i = 0; i < 2; ++i)
        ApplyInvert(invertFlags, kMouseInvertBits[i], values, i);
}

std::vector<InputOption> InputManager::GetAccelerometerOptions() const
{
    std::vector<InputOption> options;
    for (int i = 0; i < 3; ++i)
        options.push_back({kAxisNames[i], kInvertChoices, (invertFlags & kAccelInvertBits[i]) ? 1 : 0});
    options.push_back({"Default Orientation", kOrientationChoices, centerAngleIndex});
    return options;
}

void InputManager::SetAccelerometerOptions(const std::vector<int>& values)
{
    for (size_t i = 0; i < 3; ++i)
        ApplyInvert(invertFlags, kAccelInvertBits[i], values, i);
    // Entry 3 sets the orientation index only inside 0..5, the choice count.
    if (values.size() > 3 && values[3] >= 0 && values[3] < static_cast<int>(kOrientationChoices.size()))
        centerAngleIndex = values[3];
}

void InputManager::SetAccelerometerEnabled(bool on)
{
    // Zeroes the three sensor axes once, only on the change from enabled to disabled, so their
    // actions do not stay held.
    if (!on && accelerometerEnabled)
        for (int slot = kSlotAccelX; slot <= kSlotAccelZ; ++slot)
            ExecuteWithValue(axisSlots[slot], 0);
    accelerometerEnabled = on ? 1 : 0;
}

void InputManager::EnableHeadFlyMode(bool on)
{
    static const char* const kNames[3] = {"HeadFlightPitch", "HeadFlightTurn", "HeadFlightRoll"};
    for (int i = 0; i < 3; ++i) {
        if (on) {
            // Each name is looked up again on every enable; a missing event leaves its slot null,
            // and IsHeadFlyModeEnabled looks only at the pitch slot.
            headFlight[i] = FindConsoleEvent(kNames[i]);
        } else {
            // Each event is zeroed before it is dropped; a slot already null does nothing, so
            // turning off twice is harmless.
            ExecuteWithValue(headFlight[i], 0);
            headFlight[i] = nullptr;
        }
    }
}

void InputManager::SetHeadFlySensitivity(float x, float y, float z)
{
    static const char* const kKeys[3] = {"sensitivityX", "sensitivityY", "sensitivityZ"};
    headFlySensitivity[0] = x;
    headFlySensitivity[1] = y;
    headFlySensitivity[2] = z;
    for (int i = 0; i < 3; ++i)
        GetNQIniFuncs()->WriteInt("HeadFly", kKeys[i], static_cast<int>(headFlySensitivity[i] * 100), kSettingsFile);
}

void InputManager::GetHeadFlySensitivity(float out[3]) const { std::copy_n(headFlySensitivity, 3, out); }

void InputManager::SetHeadFlyDeadzone(float x, float y, float z)
{
    headFlyDeadzone[0] = x;
    headFlyDeadzone[1] = y;
    headFlyDeadzone[2] = z;
    // The y dead zone is kept but not saved.
    GetNQIniFuncs()->WriteInt("HeadFly", "deadzoneX", static_cast<int>(x * 1000), kSettingsFile);
    GetNQIniFuncs()->WriteInt("HeadFly", "deadzoneZ", static_cast<int>(z * 1000), kSettingsFile);
}

void InputManager::GetHeadFlyDeadzone(float out[3]) const { std::copy_n(headFlyDeadzone, 3, out); }

void InputManager::SetHeadFlightSuspended(bool on)
{
    headFlightSuspended = on ? 1 : 0;
    // Suspending zeroes the head-flight events once; resuming sends nothing, the next feed brings
    // new values.
    if (on)
        for (BaseEvent* e : headFlight)
            ExecuteWithValue(e, 0);
}

// ---- command target: pointer and focus ----

int InputManager::OnMouseButton(uint32_t buttons, uint32_t, float x, float y)
{
    // Bit 0 is the down flag. A press resets touchReleaseCount and each release counts it down to
    // 0; OnFocusLost raises it for touches it cut off.
    bool down = (buttons & 1) != 0;
    if (down)
        touchReleaseCount = 0;
    else if (touchReleaseCount != 0)
        --touchReleaseCount;
    // With touch bits set in touch mode the event goes to the regions and never to the bindings.
    if ((buttons & kTouchBits) && touchMode) {
        TouchButton(buttons, x, y);
        return 1;
    }
    // The down flag is masked out so press and release look up the same binding code; the value is
    // 1001 for a press and 0 for a release.
    ExecuteBinding(InputCode::MouseClass | (buttons & 0xFFFE), down ? kInputPressed : 0);
    return 1;
}

void InputManager::TouchButton(uint32_t buttons, float x, float y)
{
    int bits = static_cast<int>(buttons & kTouchBits);
    int index = TouchIndex(buttons);
    touchPoints[index][0] = x;
    touchPoints[index][1] = y;
    auto& touch = regions[static_cast<int>(RegionList::Touch)];
    // A press takes the first free region containing the point; lists are sorted by order, so of
    // overlapping regions the lowest order wins.
    if (buttons & 1) {
        for (TouchRegion& r : touch) {
            if (r.touchId == -1 && Contains(r, x, y)) {
                PressRegion(r, bits, true, kInputPressed, x, y);
                break;
            }
        }
        return;
    }
    // A release frees every region held with exactly these touch bits.
    for (TouchRegion& r : touch)
        if (r.touchId == bits)
            ReleaseRegion(r, true);
}

int InputManager::OnMouseMove(uint32_t flags, float dx, float dy)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (sv && sv->GetRendererCap7())
        dx += static_cast<float>(GetSupervisorHooks()->UIScreenWidth()) / 3.0f;
    // Touch mode keeps raw pixel deltas; TouchMove normalises them against each region's
    // rectangle.
    if (touchMode) {
        TouchMove(flags, dx, dy);
        return 1;
    }
    // Dividing by the UI height gives both axes the same unit, so a move across the full height is
    // 1 on either axis.
    float height = static_cast<float>(GetSupervisorHooks()->UIScreenHeight());
    if (height > 0) {
        dx /= height;
        dy /= height;
    }
    if (mouseLook) {
        mouseDX += dx;
        mouseDY += dy;
    } else {
        mouseDX = dx;
        mouseDY = dy;
    }
    return 1;
}

void InputManager::TouchMove(uint32_t flags, float dx, float dy)
{
    int bits = static_cast<int>(flags & kTouchBits);
    int index = TouchIndex(flags);
    touchPoints[index][0] += dx;
    touchPoints[index][1] += dy;
    // Only regions owned by this touch's exact bits follow the move.
    for (TouchRegion& r : regions[static_cast<int>(RegionList::Touch)]) {
        if (r.touchId != bits)
            continue;
        r.pointerX += dx;
        r.pointerY += dy;
        // A region still owned by the touch but not pressed is pressed again at the pointer
        // without re-centring the stick.
        if (!r.pressed)
            PressRegion(r, bits, false, kInputPressed, r.pointerX, r.pointerY);
        // Example: with x0 0 and x1 100, a pointer at 75 gives u 0.5; if lastX was 0 the offset
        // gains 0.5. The offset thus keeps the movement since the press, not the absolute
        // position.
        float u = 2 * Fraction(r.pointerX, r.x0, r.x1) - 1;
        float v = 2 * Fraction(r.pointerY, r.y0, r.y1) - 1;
        r.offsetX += u - r.lastX;
        r.offsetY += v - r.lastY;
        r.lastX = u;
        r.lastY = v;
    }
}

// Fractions run 0..1 across the rectangle; the press hook receives them as they are.
void InputManager::PressRegion(TouchRegion& r, int touchBits, bool newPress, int value, float x, float y)
{
    float fx = Fraction(x, r.x0, r.x1), fy = Fraction(y, r.y0, r.y1);
    if (newPress) {
        r.touchId = touchBits;
        r.pointerX = x;
        r.pointerY = y;
        // A new press puts the stick at the touch point: the centre gives 0, the x1 edge +1. lastX
        // starts equal to the offset, so the first move adds only the difference.
        r.lastX = r.offsetX = 2 * fx - 1;
        r.lastY = r.offsetY = 2 * fy - 1;
        r.flags |= 3;
    }
    r.pressed = 1;
    ExecuteWithValue(r.press, value);
    CallTouch(GetInputClientHooks().OnTouchPress, r.id, fx, fy);
}

void InputManager::ReleaseRegion(TouchRegion& r, bool clearId)
{
    // The owner is cleared even when the region is not pressed; the release events and the hook
    // run only once per press.
    if (clearId)
        r.touchId = -1;
    if (!r.pressed)
        return;
    r.pressed = 0;
    // Release, x and y are all zeroed so no axis stays deflected after the finger lifts.
    ExecuteWithValue(r.release, 0);
    ExecuteWithValue(r.xEvent, 0);
    ExecuteWithValue(r.yEvent, 0);
    CallTouch(GetInputClientHooks().OnTouchRelease, r.id, Fraction(r.pointerX, r.x0, r.x1),
              Fraction(r.pointerY, r.y0, r.y1));
}

// Taking the focus captures the mouse, clears mouse-look state and zeroes every region's
// smoothing, so sticks start from rest.
CmdTarget* InputManager::SetFocus()
{
    CmdTarget* previous = CmdTarget::SetFocus();
    CaptureMouse(1);
    SetCapture();
    ClearLookState();
    for (auto& list : regions)
        for (TouchRegion& r : list)
            r.smoothX = r.smoothY = 0;
    return previous;
}

void InputManager::OnFocusLost()
{
    ReleaseCapture();
    CaptureMouse(0);
    GInput* driver = GetGInput();
    // Reading controller 0 into the baseline now means buttons already held at the focus loss are
    // not later sent as new presses.
    if (driver && driver->GetNumJoysticks() > 0) {
        ControllerState scaled;
        driver->Poll(driver->GetJoystick(0), &firstControllerState, &scaled);
    }
    for (TouchRegion& r : regions[static_cast<int>(RegionList::Touch)]) {
        if (r.touchId == -1)
            continue;
        // In touch mode each region cut off here counts as a pending release; HasActiveTouches
        // stays true until that many releases arrive.
        if (touchMode)
            ++touchReleaseCount;
        ReleaseRegion(r, true);
    }
    for (RegionList list : {RegionList::Trackpad, RegionList::Forcepad})
        for (TouchRegion& r : regions[static_cast<int>(list)])
            if (r.touchId != -1)
                ReleaseRegion(r, true);
    // Sensor and head-flight axes are zeroed so no value stays applied while the focus is
    // elsewhere.
    for (int slot = kSlotAccelX; slot <= kSlotAccelZ; ++slot)
        ExecuteWithValue(axisSlots[slot], 0);
    for (BaseEvent* e : headFlight)
        ExecuteWithValue(e, 0);
    if (GetInputClientHooks().OnLoseFocus)
        GetInputClientHooks().OnLoseFocus();
}

// ---- regions ----

int InputManager::CreateRegion(RegionList list, const RegionSetup& setup)
{
    TouchRegion r;
    r.xEvent = FindConsoleEvent(setup.xCommand);
    r.yEvent = FindConsoleEvent(setup.yCommand);
    r.press = FindConsoleEvent(setup.pressCommand);
    // Only a press command gets a release twin; regions without one release nothing.
    r.release = setup.pressCommand ? FindReleaseTwin(setup.pressCommand, r.press) : nullptr;
    r.flags = static_cast<uint8_t>(setup.invertX << 4 | setup.invertY << 5 | setup.relativeX << 2 |
                                   setup.relativeY << 3 | setup.flag6 << 6);
    // Touch regions follow the default disc visibility, the other lists always start visible;
    // either way the disc needs both axis events.
    int visible = list == RegionList::Touch ? defaultDiscVisible : 1;
    if (visible && r.xEvent && r.yEvent)
        r.flags |= 0x80;
    r.x0 = setup.x0;
    r.y0 = setup.y0;
    r.x1 = setup.x1;
    r.y1 = setup.y1;
    r.order = setup.order;
    // The setup value packs two bytes: 0x0102 gives curve 2 with raw 1.
    r.curve = static_cast<uint8_t>(setup.value & 0xFF);
    r.raw = static_cast<uint8_t>((setup.value >> 8) & 0xFF);
    r.id = g_nextRegionId++;
    auto& target = regions[static_cast<int>(list)];
    // Inserting before the first greater order keeps the list sorted, with equal orders kept in
    // creation order.
    auto at = std::find_if(target.begin(), target.end(), [&](const TouchRegion& o) { return o.order > r.order; });
    target.insert(at, r);
    return r.id;
}

TouchRegion* InputManager::FindRegion(RegionList list, int id)
{
    for (TouchRegion& r : regions[static_cast<int>(list)])
        if (r.id == id)
            return &r;
    return nullptr;
}

// Only the rectangle changes; a held region keeps its current stick offset.
void InputManager::ChangeRegionSize(RegionList list, int id, float x0, float y0, float x1, float y1)
{
    if (TouchRegion* r = FindRegion(list, id)) {
        r->x0 = x0;
        r->y0 = y0;
        r->x1 = x1;
        r->y1 = y1;
    }
}

void InputManager::DestroyRegion(RegionList list, int id)
{
    auto& target = regions[static_cast<int>(list)];
    auto at = std::find_if(target.begin(), target.end(), [id](const TouchRegion& r) { return r.id == id; });
    if (at == target.end())
        return;
    // The release and both axes are zeroed without calling the release hook, and the release runs
    // even when the region was not pressed.
    ExecuteWithValue(at->release, 0);
    ExecuteWithValue(at->xEvent, 0);
    ExecuteWithValue(at->yEvent, 0);
    // Erasing shifts later regions, so pointers from FindRegion into this list are no longer
    // valid.
    target.erase(at);
}

void InputManager::ChangeTouchRegionDiscVisibility(int id, bool visible)
{
    // Bit 7 is cleared and set again only when visible and both axis events exist.
    auto apply = [visible](TouchRegion& r) {
        r.flags &= 0x7F;
        if (visible && r.xEvent && r.yEvent)
            r.flags |= 0x80;
    };
    if (id == -1) {
        // Id -1 sets the default for new touch regions and updates only the touch list.
        defaultDiscVisible = visible ? 1 : 0;
        for (TouchRegion& r : regions[static_cast<int>(RegionList::Touch)])
            apply(r);
        return;
    }
    // A specific id is searched in all three lists, since ids are unique across them.
    for (auto& list : regions)
        for (TouchRegion& r : list)
            if (r.id == id)
                apply(r);
}
