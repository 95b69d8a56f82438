// A controller driver for tests: controllers built from a few numbers, axes
// that keep their calibration, and a poll that reports what the test set.
#pragma once

#include <string>
#include <vector>

#include "nq/input/ginput.h"

// An axis that stores its calibration as the driver does (dead zone and
// saturation kept ten times finer than set).
class FakeAxis : public GIAxisInfo {
public:
    // Values are stored ten times larger and divided on read, so setting (3, 7) stores (30, 70)
    // and reads back (3, 7) exactly.
    void SetDeadZone(int lo, int hi) override { deadLo = lo * 10, deadHi = hi * 10; }
    bool GetDeadZone(int* lo, int* hi) override
    {
        *lo = deadLo / 10;
        *hi = deadHi / 10;
        return true;
    }
    void SetSaturation(int lo, int hi) override { satLo = lo * 10, satHi = hi * 10; }
    bool GetSaturation(int* lo, int* hi) override
    {
        *lo = satLo / 10;
        *hi = satHi / 10;
        return true;
    }
    void SetCenter(int c) override { center = c; }
    bool GetCenter(int* c) override
    {
        *c = center;
        return true;
    }
    const char* GetName() override { return name.c_str(); }
    int GetRawValue() override { return raw; }

    // The default saturation is stored as plus or minus 1000, so it reads back as plus or minus
    // 100.
    int deadLo = 0, deadHi = 0, satLo = -1000, satHi = 1000, center = 0, raw = 0;
    std::string name;
};

// One controller: a name, axis kinds, buttons and hats.
struct FakePad {
    // axes gets one entry per kind, but only the first kMaxControllerAxes are linked into the
    // record.
    FakePad(const char* padName, std::vector<int> kinds, int buttons, int hatCount)
        : name(padName), axes(kinds.size())
    {
        // The record points into name, axes and hats, so the pad must stay in place and axes must
        // never be resized; copying is deleted for that reason.
        record.name = name.data();
        for (size_t i = 0; i < kinds.size() && i < kMaxControllerAxes; ++i) {
            axes[i].kind = kinds[i];
            axes[i].name = "Axis " + std::to_string(i + 1);
            record.axes[i] = &axes[i];
        }
        record.axisCount = static_cast<int>(std::min<size_t>(kinds.size(), kMaxControllerAxes));
        record.buttonCount = buttons;
        record.hatCount = hatCount;
        // hatCount is kept as given even past kMaxControllerHats, but only that many hats are
        // linked.
        for (int h = 0; h < hatCount && h < kMaxControllerHats; ++h)
            record.hats[h] = &hats[h];
    }
    FakePad(const FakePad&) = delete;

    std::string name;
    std::vector<FakeAxis> axes;
    ControllerHat hats[kMaxControllerHats];
    ControllerRecord record;
    ControllerState state = {};  // what the next poll reports
};

class FakeGInput : public GInput {
public:
    // Init makes the pending pads current and empties pending, so pads added after Init appear
    // only at the next Init.
    int Init() override
    {
        ++inits;
        pads.swap(pending);
        pending.clear();
        return 1;
    }
    int Shutdown() override
    {
        ++shutdowns;
        return 1;
    }
    int GetNumJoysticks() override { return static_cast<int>(pads.size()); }
    const char* GetJoystickName(int i) override { return Valid(i) ? pads[i]->name.c_str() : nullptr; }
    ControllerRecord* GetJoystick(int i) override { return Valid(i) ? &pads[i]->record : nullptr; }
    // An unknown or disabled record returns 0 without counting the poll; a call with a scaled
    // output counts as silent.
    int Poll(ControllerRecord* r, ControllerState* values, ControllerState* scaled) override
    {
        FakePad* pad = Find(r);
        if (!pad || !r->enabled)
            return 0;
        ++(scaled ? silentPolls : polls);
        // Buttons go into the record itself and hat bits into the pad's linked hats, so the caller
        // sees them through the record.
        for (int b = 0; b < kMaxControllerButtons; ++b)
            r->buttonValues[b] = pad->state.buttons[b];
        for (int h = 0; h < r->hatCount; ++h)
            pad->hats[h].bits = pad->state.hats[h];
        if (values)
            *values = pad->state;
        if (scaled)
            *scaled = pad->state;
        return 1;
    }
    void CenterAxes(ControllerRecord*) override {}
    // Only buttons 0 to 3 have keys, taken from buttonKeys; higher buttons give 0.
    int GetButtonKey(ControllerRecord*, int button) override { return button < 4 ? buttonKeys[button] : 0; }
    OptionModel* GetAxisList() override { return nullptr; }
    void SetAxisList(OptionModel*) override {}
    int DevicesChanged() override { return devicesChanged; }

    bool Valid(int i) const { return i >= 0 && i < static_cast<int>(pads.size()); }
    // Find matches by record address, so only records handed out by GetJoystick are recognised.
    FakePad* Find(ControllerRecord* r)
    {
        for (FakePad* p : pads)
            if (&p->record == r)
                return p;
        return nullptr;
    }

    // The test owns the pads and must keep them alive while this driver refers to them.
    std::vector<FakePad*> pads;     // not owned
    std::vector<FakePad*> pending;  // what the next Init finds
    int buttonKeys[4] = {};
    int devicesChanged = 0;
    int inits = 0, shutdowns = 0, polls = 0, silentPolls = 0;
};
