// The game-controller driver: controller records over the HID device list,
// axis scaling, hat steps, buttons and their bound events, calibration keys.
//
// Axis scale: the element's value is scaled to s in -1000..1000; with a
// centre, the dead zone d0..d1 reads 0 and s runs linearly from the dead
// zone's edge to the saturation s0..s1 (±1000 beyond); without one (a
// slider) s runs linearly across s0..s1. Hat: the angle 0..36000 (0 up,
// clockwise) becomes direction bits 1 up, 2 right, 4 down, 8 left.
#include "nq/input/gmacinput.h"

#include <climits>

#include <cstdio>
#include <cstring>
#include <vector>

#include "nq/kernel/console.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"

namespace {

// Press events receive this value. It lies outside the -1000..1000 axis range, so a handler bound
// to both kinds of control can tell a press from an axis position.
constexpr int kPressValue = 1001;

void Execute(BaseEvent* event, int value)
{
    // Each event is run with an empty, null-terminated argument list. A null event means nothing
    // is bound, and it is skipped.
    static char* noArguments[1] = {nullptr};
    if (event)
        event->Execute(value, noArguments);
}

// The entries of r->axes are cast back to macGIAxisInfo; AddAxis is where they are created.
macGIAxisInfo* Axis(ControllerRecord* r, int i) { return static_cast<macGIAxisInfo*>(r->axes[i]); }
HIDElement* Element(void* e) { return static_cast<HIDElement*>(e); }

// The axis value of a scaled value s, before inversion.
long ScaleAxis(const macGIAxisInfo& a, long s)
{
    const long s0 = a.saturationMin, s1 = a.saturationMax, d0 = a.deadZoneMin, d1 = a.deadZoneMax;
    if (a.hasCenter) {
        if (s >= d0 && s <= d1)
            return 0;
        if (s <= s0)
            return -1000;
        if (s >= s1)
            return 1000;
        // Each side scales from its dead-zone edge to its saturation end. For example, with d1 =
        // 100 and s1 = 900, s = 500 gives (500 - 100) * 1000 / 800 = 500. The earlier returns
        // guarantee that both divisors are positive here.
        return s < d0 ? (s - d0) * 1000 / (d0 - s0) : (s - d1) * 1000 / (s1 - d1);
    }
    if (s <= s0)
        return -1000;
    if (s >= s1)
        return 1000;
    // A slider maps s0..s1 onto -1000..1000. For example, with s0 = -1000 and s1 = 1000, s = 0
    // gives 0 * 2000 / 2000 - 1000 = -1000, since the offset is measured from s0.
    return (s - s0) * 2000 / (s1 - s0) - 1000;
}

// Direction bits of a hat angle in hundredths of a degree.
int HatBits(long a)
{
    // A negative angle reads as centred, with no direction bits set.
    if (a < 0) return 0;
    if (a == 0) return 1;
    // Angles strictly between two cardinal directions set both neighbouring bits. For example,
    // 4500 gives 3 (up and right), and anything above 27000 gives 9 (up and left).
    if (a < 9000) return 3;
    if (a == 9000) return 2;
    if (a < 18000) return 6;
    if (a == 18000) return 4;
    if (a < 27000) return 12;
    if (a == 27000) return 8;
    return 9;
}

void UpdateAxis(macGIAxisInfo* a, bool silent)
{
    // scaledValue keeps the element's value before the dead zone, saturation and inversion are
    // applied. value keeps the final result.
    long s = HIDScaleValue(HIDGetElementValue(a->device, a->element), a->element);
    a->scaledValue = s;
    long v = ScaleAxis(*a, s);
    a->value = a->invert ? -v : v;
    // lastSentValue advances only on polls that are not silent. A silent poll therefore never
    // suppresses the event that the next normal poll sends for the same change.
    if (!silent && a->value != a->lastSentValue) {
        a->lastSentValue = a->value;
        Execute(a->event, static_cast<int>(a->value));
    }
}

int UpdateHat(ControllerHat* hat, bool silent)
{
    HIDElement* e = Element(hat->element);
    HIDDevice* d = static_cast<HIDDevice*>(hat->device);
    long raw = HIDGetElementValue(d, e);
    // A reading outside the element's logical range is the hat's null position and clears every
    // direction.
    int bits = raw < e->min || raw > e->max ? 0 : HatBits(HIDScaleValue(raw, e));
    // While silent, hat->bits is left unchanged, so the next normal poll still reports every
    // transition since the last event.
    if (!silent && bits != hat->bits) {
        int old = hat->bits;
        hat->bits = bits;
        // Each of the four directions is compared on its own. Moving from up (1) to up-right (3)
        // sends only the right press; moving on to right (2) sends only the up release.
        for (int dir = 0; dir < 4; ++dir) {
            int bit = 1 << dir;
            if ((old & bit) && !(bits & bit))
                Execute(hat->release[dir], 0);
            else if (!(old & bit) && (bits & bit))
                Execute(hat->press[dir], kPressValue);
        }
    }
    return bits;
}

int UpdateButton(ControllerButton* b, HIDDevice* d, bool silent)
{
    HIDElement* e = Element(b->element);
    int v = static_cast<int>(HIDScaleValue(HIDGetElementValue(d, e), e));
    if (!silent && v != b->lastValue) {
        b->lastValue = v;
        // Any nonzero scaled value counts as pressed. The press event gets kPressValue and the
        // release event gets 0.
        Execute(v ? b->press : b->release, v ? kPressValue : 0);
    }
    return v;
}

void FillState(ControllerRecord* r, ControllerState* state, bool scaledValues)
{
    for (int i = 0; i < r->axisCount; ++i) {
        macGIAxisInfo* a = Axis(r, i);
        // Axes are stored by their kind slot rather than by their position in the record. Kinds
        // outside the state's range are dropped.
        if (a->kind >= 0 && a->kind < kMaxControllerAxes)
            state->axes[a->kind] = scaledValues ? a->scaledValue : a->value;
    }
    for (int i = 0; i < r->hatCount; ++i)
        state->hats[i] = r->hatBits[i];
    for (int i = 0; i < r->buttonCount; ++i)
        state->buttons[i] = r->buttonValues[i] != 0;
}

char* CopyName(const std::string& name)
{
    // The copy is allocated with new[] and released with delete[] in FreeRecords.
    char* copy = new char[name.size() + 1];
    std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}

std::string Key(const macGIAxisInfo* a, const char* what)
{
    // Keys come from the element cookie, so they stay stable across runs. For example, cookie 17
    // with "min" gives "17_min".
    return std::to_string(a->element->cookie) + "_" + what;
}

}  // namespace

std::string ControllerSectionName(const char* deviceName)
{
    std::string name;
    for (const char* c = deviceName ? deviceName : ""; *c; ++c) {
        unsigned char u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7F || u == '[' || u == ']')
            continue;
        name += *c;
    }
    size_t begin = name.find_first_not_of(' '), end = name.find_last_not_of(' ');
    // When the name is all blanks, begin is npos and the name becomes empty. For example, "
    // [Pad]\n " becomes "Pad".
    name = begin == std::string::npos ? std::string() : name.substr(begin, end - begin + 1);
    return name.empty() ? "Controller" : name;
}

// ---- axis settings ----

void macGIAxisInfo::SetDeadZone(int min, int max)
{
    // The set value is stored ×10 on the -1000..1000 scale, so 5 becomes 50. The Get methods
    // divide by 10 to return it.
    deadZoneMin = min * 10;
    deadZoneMax = max * 10;
}

void macGIAxisInfo::StoreDeadZone(int min, int max) { SetDeadZone(min, max); }

bool macGIAxisInfo::GetDeadZone(int* min, int* max)
{
    if (min)
        *min = deadZoneMin / 10;
    if (max)
        *max = deadZoneMax / 10;
    return true;
}

void macGIAxisInfo::SetSaturation(int min, int max)
{
    saturationMin = min * 10;
    saturationMax = max * 10;
}

bool macGIAxisInfo::GetSaturation(int* min, int* max)
{
    if (min)
        *min = saturationMin / 10;
    if (max)
        *max = saturationMax / 10;
    return true;
}

void macGIAxisInfo::SetCenter(int v) { centerSetting = v; }

int macGIAxisInfo::GetRawValue()
{
    if (!element || !device)
        return 0;
    long raw = HIDGetElementValue(device, element);
    // The long reading is clamped into int range instead of being truncated.
    return raw < INT_MIN ? INT_MIN : raw > INT_MAX ? INT_MAX : static_cast<int>(raw);
}

bool macGIAxisInfo::GetCenter(int* v)
{
    if (v)
        *v = centerSetting;
    return true;
}

// ---- driver ----

GMacInput::~GMacInput()
{
    FreeRecords();
    // GInput is cleared only if it still points at this driver, so a driver published later is
    // left in place.
    if (GetGInput() == this)
        SetGInput(nullptr);
}

int GMacInput::Init()
{
    // Records from an earlier Init are dropped first, so a rescan can rebuild them from scratch.
    FreeRecords();
    if (!HIDBuildDeviceList(0, 0)) {
        LogOrPrintf("No joysticks found.\n");
        return 0;
    }
    const long devices = HIDCountDevices();
    // Having no devices is not a failure. The driver simply reports zero joysticks.
    if (devices == 0)
        return 1;
    // One slot is reserved per HID device, but only devices on usage page 1 with usage 0, 4, 5 or
    // 8 fill a slot. count_ is the number of slots actually filled.
    records_ = std::make_unique<ControllerRecord[]>(static_cast<size_t>(devices));
    for (HIDDevice* d = HIDGetFirstDevice(); d; d = HIDGetNextDevice(d)) {
        const bool controller = d->usagePage == 1 && (d->usage == 0 || d->usage == 4 || d->usage == 5 || d->usage == 8);
        if (controller && count_ < devices)
            BuildRecord(&records_[count_++], d);
    }
    // Calibration is read after every record exists, because ReadCalibration keys its sections on
    // the final, de-duplicated names.
    ReadCalibration();
    return 1;
}

int GMacInput::Shutdown()
{
    // The calibration is written before FreeRecords, because writing it reads the records and
    // their elements.
    WriteCalibration();
    FreeRecords();
    HIDReleaseDeviceList();
    return 1;
}

void GMacInput::FreeRecords()
{
    for (int c = 0; c < count_; ++c) {
        ControllerRecord& r = records_[c];
        for (int i = 0; i < r.axisCount; ++i)
            delete Axis(&r, i);
        for (int i = 0; i < r.hatCount; ++i)
            delete r.hats[i];
        delete[] r.name;
    }
    records_.reset();
    count_ = 0;
}

const char* GMacInput::GetJoystickName(int index)
{
    ControllerRecord* r = GetJoystick(index);
    return r ? r->name : nullptr;
}

ControllerRecord* GMacInput::GetJoystick(int index)
{
    return index >= 0 && index < count_ ? &records_[index] : nullptr;
}

void GMacInput::BuildRecord(ControllerRecord* r, HIDDevice* d)
{
    std::string base = ControllerSectionName(d->product), name = base;
    // Names already used by earlier records get a number appended: a second "Pad" becomes "Pad 2"
    // and a third becomes "Pad 3". This keeps each settings section distinct.
    for (int n = 2;; ++n) {
        bool taken = false;
        for (ControllerRecord* o = records_.get(); o < r; ++o)
            taken = taken || name == o->name;
        if (!taken)
            break;
        char numbered[kHIDTextSize + 16];
        std::snprintf(numbered, sizeof numbered, "%s %d", base.c_str(), n);
        name = numbered;
    }
    r->name = CopyName(name);
    r->device = d;
    r->enabled = 1;
    LogOrPrintf("Found %s '%s' (%ld:%ld).\n", HIDGetUsageName(d->usagePage, d->usage).c_str(), r->name,
                d->usagePage, d->usage);
    LogOrPrintf("Manufacturer: '%s'\n", d->manufacturer);
    LogOrPrintf("Serial number: '%s'\n", d->serial);
    LogOrPrintf("Transport: '%s'\n", d->transport);
    LogOrPrintf("VendorID:ProductID:Version: %ld:%ld:%ld\n", d->vendorID, d->productID, d->version);
    LogOrPrintf("LocID: '%ld'\n", d->locID);
    // The device is pumped before its elements are added, so AddAxis reads the current position as
    // each axis's raw centre.
    HIDPumpDevice(d);  // the current position, when the device has sent one
    for (HIDElement* e = HIDGetFirstDeviceElement(d, kHIDElementTypeInput); e;
         e = HIDGetNextDeviceElement(e, kHIDElementTypeInput))
        AddElement(r, d, e);
}

void GMacInput::AddElement(ControllerRecord* r, HIDDevice* d, HIDElement* e)
{
    LogOrPrintf(" Found element '%s' (usagePage:usage:type) (%ld:%ld:%s)\n", e->name, e->usagePage, e->usage,
                HIDGetTypeName(e->type).c_str());
    LogOrPrintf("  cookie = %ld\n", e->cookie);
    LogOrPrintf("  min/max = %ld/%ld\n", e->min, e->max);
    LogOrPrintf("  scaledmin/scaledmax = %ld/%ld\n", e->scaledMin, e->scaledMax);
    LogOrPrintf("  size = %ld\n", e->size);
    // Buttons beyond kMaxControllerButtons are ignored without any log message.
    if (e->usagePage == 9 && r->buttonCount < kMaxControllerButtons) {
        r->buttons[r->buttonCount++].element = e;
    } else if (e->usagePage == 1) {
        // Usages 48..53 become axis kinds 0..5, which have a centre. Sliders (54) have no centre:
        // the first takes kind 6 and each later one takes kind 7.
        if (e->usage >= 48 && e->usage <= 53)
            AddAxis(r, d, e, static_cast<int>(e->usage - 48), 1);
        else if (e->usage == 54)
            AddAxis(r, d, e, r->sliderCount++ == 0 ? 6 : 7, 0);
        else if (e->usage == 57 && r->hatCount < kMaxControllerHats) {
            auto* hat = new ControllerHat;
            hat->element = e;
            hat->device = d;
            const long steps = e->max - e->min + 1;
            e->userMin = 0;
            // userMax is one step short of a full turn, so the last position does not wrap back to
            // up. For example, eight positions give 36000 - 4500 = 31500.
            e->userMax = steps > 0 ? 36000 - 36000 / steps : 0;
            r->hats[r->hatCount++] = hat;
        }
    } else {
        LogOrPrintf("  usage page %ld is not supported.\n", e->usagePage);
    }
}

void GMacInput::AddAxis(ControllerRecord* r, HIDDevice* d, HIDElement* e, int kind, int hasCenter)
{
    // Axes past kMaxControllerAxes are not created.
    if (r->axisCount >= kMaxControllerAxes)
        return;
    auto* a = new macGIAxisInfo;
    a->kind = kind;
    a->hasCenter = hasCenter;
    a->element = e;
    a->device = d;
    a->elementCenter = static_cast<int>((e->min + e->max) / 2);
    e->userMin = -1000;
    e->userMax = 1000;
    long raw = HIDGetElementValue(d, e);
    a->rawCenter = static_cast<int>(raw);
    // The calibration range starts collapsed at the current reading.
    e->calMin = e->calMax = raw;
    r->axes[r->axisCount++] = a;
}

int GMacInput::Poll(ControllerRecord* r, ControllerState* values, ControllerState* scaled)
{
    if (!r || !r->enabled || !r->device)
        return 0;
    HIDDevice* d = static_cast<HIDDevice*>(r->device);
    HIDPumpDevice(d);
    // After pumping, a device that has lost its interface is treated as unavailable, and nothing
    // is updated.
    if (!d->interface)
        return 0;
    // Asking for scaled values makes the poll silent, so bound events fire only on polls that pass
    // no scaled state.
    const bool silent = scaled != nullptr;
    for (int i = 0; i < r->axisCount; ++i)
        UpdateAxis(Axis(r, i), silent);
    for (int i = 0; i < r->hatCount; ++i)
        r->hatBits[i] = UpdateHat(r->hats[i], silent);
    for (int i = 0; i < r->buttonCount; ++i)
        r->buttonValues[i] = UpdateButton(&r->buttons[i], d, silent);
    if (values) {
        // Both states are zeroed first, so any slots the controller lacks read 0.
        std::memset(values, 0, sizeof *values);
        FillState(r, values, false);
    }
    if (scaled) {
        std::memset(scaled, 0, sizeof *scaled);
        FillState(r, scaled, true);
    }
    return 1;
}

void GMacInput::CenterAxes(ControllerRecord* r)
{
    if (!r || !r->enabled || !r->device)
        return;
    HIDDevice* d = static_cast<HIDDevice*>(r->device);
    HIDPumpDevice(d);
    if (!d->interface)
        return;
    for (int i = 0; i < r->axisCount; ++i) {
        macGIAxisInfo* a = Axis(r, i);
        long raw = HIDGetElementValue(d, a->element);
        a->rawCenter = static_cast<int>(raw);
        // The current reading becomes the new centre, and the calibration range is collapsed back
        // onto it.
        a->element->calMin = a->element->calMax = raw;
    }
}

void GMacInput::ReadCalibration()
{
    for (int c = 0; c < count_; ++c) {
        ControllerRecord& r = records_[c];
        const IniSection section(r.name, settingsFile_.c_str());
        for (int i = 0; i < r.axisCount; ++i) {
            macGIAxisInfo* a = Axis(&r, i);
            a->hasCenter = section.GetInt(Key(a, "hascenter").c_str(), a->hasCenter);
            // When a key is missing, min and max fall back to the raw centre that AddAxis
            // captured.
            a->element->calMin = section.GetInt(Key(a, "min").c_str(), a->rawCenter);
            a->element->calMax = section.GetInt(Key(a, "max").c_str(), a->rawCenter);
        }
    }
}

void GMacInput::WriteCalibration()
{
    NQIniFuncsIF* ini = GetNQIniFuncs();
    const char* file = settingsFile_.c_str();
    for (int c = 0; c < count_; ++c) {
        ControllerRecord& r = records_[c];
        for (int i = 0; i < r.axisCount; ++i) {
            macGIAxisInfo* a = Axis(&r, i);
            // Keys are written into the section named after the record, which is the section
            // ReadCalibration opens.
            ini->WriteInt(r.name, Key(a, "hascenter").c_str(), a->hasCenter, file);
            ini->WriteInt(r.name, Key(a, "min").c_str(), static_cast<int>(a->element->calMin), file);
            ini->WriteInt(r.name, Key(a, "max").c_str(), static_cast<int>(a->element->calMax), file);
            ini->WriteInt(r.name, Key(a, "center").c_str(), a->rawCenter, file);
        }
    }
}

OptionModel* GMacInput::GetAxisList()
{
    static const char* const kEnabled[] = {"Disabled", "Enabled", nullptr};
    static const char* const kInverted[] = {"normal", "inverted", nullptr};
    static const char* const kNone[] = {"", nullptr};
    // The entries and the model are static. The returned pointer stays valid, and is rewritten by
    // the next call.
    static std::vector<OptionEntry> entries;
    static OptionModel model;
    entries.clear();
    if (count_ == 0) {
        entries.push_back({"No joysticks", kNone, 0});
    } else {
        // Only the first controller is listed: its enabled flag comes first, then one entry per
        // axis of kind 0..7.
        ControllerRecord& r = records_[0];
        entries.push_back({r.name, kEnabled, r.enabled});
        for (int i = 0; i < r.axisCount; ++i)
            if (Axis(&r, i)->kind <= 7)
                entries.push_back({Axis(&r, i)->GetName(), kInverted, Axis(&r, i)->invert});
    }
    model.entries = entries.data();
    model.count = static_cast<int32_t>(entries.size());
    return &model;
}

void GMacInput::SetAxisList(OptionModel* list)
{
    if (!list || !list->entries || list->count < 1 || count_ == 0)
        return;
    ControllerRecord& r = records_[0];
    r.enabled = list->entries[0].value;
    // Entries are read back in the same order that GetAxisList produced them, starting after the
    // enabled flag.
    int entry = 1;
    for (int i = 0; i < r.axisCount && entry < list->count; ++i)
        if (Axis(&r, i)->kind <= 7)
            Axis(&r, i)->invert = list->entries[entry++].value;
}

// ---- the process-wide driver ----

namespace {

struct PublishedDriver {
    // The member is constructed before this body runs, so the driver is published during static
    // initialisation, before main.
    PublishedDriver() { SetGInput(&driver); }
    GMacInput driver;
};
PublishedDriver g_published;

}  // namespace

// Named by the input library's link options so that every program that
// links the library keeps this file, and with it the published driver.
extern "C" void NQLinkGMacInput() {}
