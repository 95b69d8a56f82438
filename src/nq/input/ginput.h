// The game-controller driver as the input manager sees it: the abstract
// driver, its controller records with axes, buttons and hats, and the
// process-wide driver pointer (null while no driver exists).
//
// Each axis, button and hat direction can hold bound console events, which
// the driver executes when a value changes (press 1001, release 0, an axis
// its value -1000..1000). The input manager binds and unbinds them here;
// the driver owns the records. Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class BaseEvent;
struct OptionModel;

constexpr int kMaxControllerAxes = 14;
constexpr int kMaxControllerButtons = 36;
constexpr int kMaxControllerHats = 4;

// One controller axis. The driver's axis class adds its calibration; the
// base answers "no calibration" (the getters return false and leave their
// outputs alone). Dead zone and saturation are set in percent of the half
// range (10 means 100 on the -1000..1000 scale) and read back the same way.
class GIAxisInfo {
public:
    virtual ~GIAxisInfo() = default;
    virtual void SetDeadZone(int, int) {}
    // Stores a dead zone read from the settings (profile loading).
    virtual void StoreDeadZone(int minimum, int maximum) { SetDeadZone(minimum, maximum); }
    virtual bool GetDeadZone(int*, int*) { return false; }
    virtual void SetSaturation(int, int) {}
    virtual bool GetSaturation(int*, int*) { return false; }
    virtual void SetCenter(int) {}
    virtual bool GetCenter(int*) { return false; }
    virtual int GetScaledValue() { return 0; }
    virtual const char* GetName() { return ""; }
    virtual void Reset() {}
    virtual int GetValue() { return static_cast<int>(value); }
    // The element's raw reading before scaling.
    virtual int GetRawValue() { return 0; }

    int kind = 0;              // 0 X, 1 Y, 2 Z, 3 RX, 4 RY, 5 RZ, 6 RU, 7 RV, 8-17 A-J
    long lastSentValue = 0;    // the value the bound event last received
    BaseEvent* event = nullptr;
    int invert = 0;
    long value = 0;            // -1000..1000 after dead zone and saturation
};

struct ControllerButton {
    int lastValue = 0;
    BaseEvent* press = nullptr;
    BaseEvent* release = nullptr;
    void* element = nullptr;
};

// Directions by index: 0 up, 1 right, 2 down, 3 left (bits 1, 2, 4, 8).
struct ControllerHat {
    int bits = 0;
    BaseEvent* press[4] = {};
    BaseEvent* release[4] = {};
    void* element = nullptr;
    void* device = nullptr;
};

struct ControllerRecord {
    char* name = nullptr;
    int enabled = 1;
    GIAxisInfo* axes[kMaxControllerAxes] = {};
    int axisCount = 0;
    ControllerButton buttons[kMaxControllerButtons];
    int buttonCount = 0;
    ControllerHat* hats[kMaxControllerHats] = {};
    int hatCount = 0;
    int buttonValues[kMaxControllerButtons] = {};
    int hatBits[kMaxControllerHats] = {};
    void* device = nullptr;
    int sliderCount = 0;
    // Response curves the scripts choose for the two sticks; kept for them,
    // applied by nothing.
    int16_t leftStickCurve = 0;
    int16_t rightStickCurve = 0;
};

// What GInput::Poll fills: axis values by kind 0-13, hat bits, buttons.
struct ControllerState {
    int64_t axes[kMaxControllerAxes];
    int32_t hats[kMaxControllerHats];
    uint8_t buttons[kMaxControllerButtons];
};

class GInput {
public:
    virtual ~GInput() = default;
    virtual int Init() = 0;
    virtual int Shutdown() = 0;
    virtual int GetNumJoysticks() = 0;
    virtual const char* GetJoystickName(int index) = 0;
    virtual ControllerRecord* GetJoystick(int index) = 0;
    // 1 polled; 0 for no record, a disabled one or one without an open
    // device. With a scaled record the poll is silent (no event runs).
    virtual int Poll(ControllerRecord* record, ControllerState* values, ControllerState* scaled) = 0;
    virtual void CenterAxes(ControllerRecord* record) = 0;
    virtual int GetButtonKey(ControllerRecord* record, int button) = 0;
    virtual OptionModel* GetAxisList() = 0;
    virtual void SetAxisList(OptionModel* list) = 0;
    virtual int DevicesChanged() = 0;
};

// The process-wide driver; null until the driver publishes itself.
GInput* GetGInput();
void SetGInput(GInput* driver);

// A controller name as a settings section (profiles are keyed by it):
// brackets, CR, LF and control characters dropped, cut to the buffer (size
// above 0). Returns out.
char* ControllerSectionName(const char* name, char* out, size_t size);

// The axis of a kind on a controller, or null.
GIAxisInfo* FindControllerAxis(ControllerRecord* record, int kind);
