// The game-controller driver over the HID device layer: one controller
// record per joystick, game pad or multi-axis controller, with its axes
// scaled to -1000..1000 (dead zone, saturation, centre), hats as direction
// bits and buttons, each executing its bound console events on change.
//
// One driver object is made before main and published as the process-wide
// GInput; Init builds the records (GetGInput()->Init() at game start and on
// rescans), Shutdown saves the axes' calibration and drops them. Game
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "nq/input/ginput.h"
#include "nq/input/hiddevice.h"

// A list of named options with labelled choices, as the option dialogs and
// the axis list exchange them.
struct OptionEntry {
    const char* name;
    const char* const* choices;  // null-terminated
    int32_t value;               // 0-based index of the current choice
};
struct OptionModel {
    OptionEntry* entries;
    int32_t count;
};

// An axis of this driver: a HID element and its calibration. Dead zone and
// saturation are kept as the set value × 10, on the -1000..1000 scale.
class macGIAxisInfo : public GIAxisInfo {
public:
    void SetDeadZone(int min, int max) override;
    void StoreDeadZone(int min, int max) override;
    bool GetDeadZone(int* min, int* max) override;
    void SetSaturation(int min, int max) override;
    bool GetSaturation(int* min, int* max) override;
    void SetCenter(int value) override;
    bool GetCenter(int* value) override;
    int GetScaledValue() override { return static_cast<int>(scaledValue); }
    const char* GetName() override { return element ? element->name : ""; }
    void Reset() override {}
    int GetValue() override { return static_cast<int>(value); }
    // The element's current value as the device reports it.
    int GetRawValue() override;

    long scaledValue = 0;
    int centerSetting = 0;
    int rawCenter = 0;
    int saturationMin = -1000, saturationMax = 1000;
    int deadZoneMin = 0, deadZoneMax = 0;
    int elementCenter = 0;
    HIDElement* element = nullptr;
    HIDDevice* device = nullptr;
    int hasCenter = 1;
};

class GMacInput : public GInput {
public:
    GMacInput() = default;
    ~GMacInput() override;
    GMacInput(const GMacInput&) = delete;
    GMacInput& operator=(const GMacInput&) = delete;

    int Init() override;
    int Shutdown() override;
    int GetNumJoysticks() override { return count_; }
    const char* GetJoystickName(int index) override;
    ControllerRecord* GetJoystick(int index) override;
    int Poll(ControllerRecord* record, ControllerState* values, ControllerState* scaled) override;
    void CenterAxes(ControllerRecord* record) override;
    int GetButtonKey(ControllerRecord*, int) override { return 0; }
    OptionModel* GetAxisList() override;
    void SetAxisList(OptionModel* list) override;
    // True once controllers came or went since Init, so the input manager
    // rescans (Shutdown, then Init).
    int DevicesChanged() override { return HIDDevicesChanged() ? 1 : 0; }

    // The settings file of the calibration keys ("config.ini").
    void SetSettingsFile(const std::string& file) { settingsFile_ = file; }

private:
    void BuildRecord(ControllerRecord* record, HIDDevice* device);
    void AddElement(ControllerRecord* record, HIDDevice* device, HIDElement* element);
    void AddAxis(ControllerRecord* record, HIDDevice* device, HIDElement* element, int kind, int hasCenter);
    void ReadCalibration();
    void WriteCalibration();
    void FreeRecords();

    int count_ = 0;
    std::unique_ptr<ControllerRecord[]> records_;
    std::string settingsFile_ = "config.ini";
};

// The controller name a device gives, made safe as a settings section:
// brackets, line breaks and control characters dropped, blanks trimmed.
std::string ControllerSectionName(const char* deviceName);
