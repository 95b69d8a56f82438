// Where the input manager keeps its bindings and settings.
//
//   "wgaf.cfg"             console script, written as:
//                            alias lines            (console, file made anew)
//                            bind "c" command       plain character keys
//                            bind '"' command       (the double quote itself)
//                            bind NAME command      named keys, mouse, sensors
//                            bind MOUSEX command    the five axis slots
//                            bind NAME command      pending binds (commands
//                                                   unknown while loading)
//                            set lines              (appended by the client)
//   "dat/wgaf.cfg.master"  the default script, run when "wgaf.cfg" is missing
//   "config.ini"           [Mouse] [Accel] [HeadFly] input settings, and one
//                          section per controller: enabled, binds, one key per
//                          controller input (JOYBUTTON0 ... JOYPOV4LEFT) and
//                          per axis <prefix>axisinvert/center/deadzone/
//                          mindeadzone/saturation/minsaturation
//   "dat/joyprofiles.ini"  read-only controller profiles, same keys; a value
//                          missing from "config.ini" comes from here, then
//                          from the built-in default
//
// Controller names come from devices: before one becomes a section name it
// loses brackets, CR, LF and control characters, so no device can open or
// close a section of its own. Nothing written to "wgaf.cfg" can run more than
// the one bind it stands for: a command that is not one plain word is quoted,
// and one that no quoting keeps whole is not written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "nq/input/ginput.h"
#include "nq/input/inputmanager.h"
#include "nq/input/inputmanagerint.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/inifile.h"
#include "nq/kernel/raylib.h"

namespace {

constexpr const char* kBindingsFile = "wgaf.cfg";
constexpr const char* kMasterBindings = "dat/wgaf.cfg.master";
constexpr const char* kSettingsFile = "config.ini";
constexpr const char* kProfileFile = "dat/joyprofiles.ini";
constexpr int kAxisKinds = 18;
constexpr size_t kSectionSize = 256;
constexpr unsigned kCommandSize = 256;  // 255 characters and the terminator

// Per axis kind: the settings-key prefix and the binding key.
struct AxisKeyRow {
    const char* prefix;
    const char* bindKey;
};
const AxisKeyRow kAxisKeys[kAxisKinds] = {
    {"x", "JOYX"},      {"y", "JOYY"},      {"z", "JOYZ"},      {"Rx", "JOYRX"},    {"Ry", "JOYRY"},
    {"Rz", "JOYRZ"},    {"Ru", "JOYRU"},    {"Rv", "JOYRV"},    {"A", "JOYAXISA"},  {"B", "JOYAXISB"},
    {"C", "JOYAXISC"},  {"D", "JOYAXISD"},  {"E", "JOYAXISE"},  {"F", "JOYAXISF"},  {"G", "JOYAXISG"},
    {"H", "JOYAXISH"},  {"I", "JOYAXISI"},  {"J", "JOYAXISJ"},
};

// Gamepad keys bound when the bind list has nothing for them.
struct GamepadDefault {
    const char* key;
    const char* command;
};
const GamepadDefault kGamepadDefaults[] = {
    {"DPadUp", "+StrafeUp"},  {"DPadDown", "+StrafeDown"}, {"DPadLeft", "RadarNextNearestEnemy"},
    {"DPadRight", "RadarNextFront"}, {"ThumbLeft", "+Turbo"}, {"ThumbRight", "+Brakes"},
    {"L1", "+Shoot2"},        {"R1", "+Shoot1"},           {"Start", "+zoom"},
    {"JoyButtonA", "FlyModeToggle"}, {"JoyButtonB", "Activate"}, {"JoyButtonX", "missionchat"},
    {"JoyButtonY", "say_channel"},
};

// The centre-angle presets in radians; choice 5 uses the custom angle.
const float kCenterAngles[6] = {0.0f, -0.5235984f, -0.7853975f, -1.0471967f, -1.5707951f, 0.0f};

int AngleToDegrees(float radians) { return static_cast<int>(std::floor(radians * 180.0f / 3.14159f + 0.5f)); }
float DegreesToAngle(int degrees) { return static_cast<float>(degrees) * 3.14159f / 180.0f; }

NQIniFuncsIF* Ini() { return GetNQIniFuncs(); }

const char* EventNameOrEmpty(const BaseEvent* e) { return e ? e->name : ""; }

std::string Key(const char* prefix, const char* suffix) { return std::string(prefix) + suffix; }

// A controller's section of the settings file over the same section of the
// profiles file, each read in one pass: a controller reads some 90 keys.
struct ControllerSettings {
    IniSection settings;
    IniSection profile;
};

// The settings' value, defaulting to the profile's value, defaulting to fallback.
int ProfileInt(const ControllerSettings& from, const std::string& key, int fallback)
{
    int profile = from.profile.GetInt(key.c_str(), fallback);
    return from.settings.GetInt(key.c_str(), profile);
}

void ProfileString(const ControllerSettings& from, const char* key, const char* fallback, char* out)
{
    char profile[kCommandSize];
    profile[0] = '\0';
    from.profile.GetString(key, fallback, profile, sizeof profile);
    out[0] = '\0';
    from.settings.GetString(key, profile, out, kCommandSize);
}

const char* ControllerName(GInput* driver, ControllerRecord* record, int index)
{
    const char* name = driver->GetJoystickName(index);
    if (!name)
        name = record->name;
    return name ? name : "";
}

// True when the character survives a console line's word splitting as part
// of one unquoted word.
bool PlainWordCharacter(unsigned char c) { return c > ' ' && c != 0x7F && c != '"' && c != '\'' && c != ';'; }

bool PlainWord(const char* text)
{
    if (!text || !*text)
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (!PlainWordCharacter(*p))
            return false;
    return true;
}

// A command as one word of a bind line: plain, or in double quotes; false
// when no form reads back as the same one word.
bool CommandWord(const char* command, std::string* out)
{
    if (!WritableCommand(command))
        return false;
    *out = PlainWord(command) ? std::string(command) : std::string("\"") + command + "\"";
    return true;
}

// A one-character key as the bindings file writes it; nothing for a
// character that cannot be written so that it reads back.
void WriteCharacterBind(FILE* out, unsigned char c, const std::string& command)
{
    if (c < ' ' || c == 0x7F)
        return;
    if (c == '"')
        fprintf(out, "bind '%c' %s\n", c, command.c_str());
    else
        fprintf(out, "bind \"%c\" %s\n", c, command.c_str());
}

void WriteNamedBind(FILE* out, const char* key, const std::string& command)
{
    if (PlainWord(key))
        fprintf(out, "bind %s %s\n", key, command.c_str());
}

}  // namespace

bool WritableCommand(const char* command)
{
    if (!command || !*command)
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(command); *p; ++p)
        if (*p < ' ' || *p == 0x7F || *p == '"')
            return false;
    return true;
}

char* ControllerSectionName(const char* name, char* out, size_t size)
{
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : ""); *p && n + 1 < size; ++p)
        if (*p >= ' ' && *p != 0x7F && *p != '[' && *p != ']')
            out[n++] = static_cast<char>(*p);
    out[n] = '\0';
    return out;
}

// ---- loading ----

int InputManager::LoadBindings(const char* file)
{
    const char* script = file ? file : kBindingsFile;
    if (RaylibFile* probe = rlfopen(script, "r", nullptr))
        rlfclose(probe);
    else
        script = kMasterBindings;
    loadingBindings = true;
    int result = TheCommandConsole ? TheCommandConsole->ExecFile(script) : 0;
    loadingBindings = false;
    if (result == 0) {
        Bind(0x10000060, "ConsoleToggle");
        Bind(0x1000001B, "Quit");
    }
    ReadControllerProfiles(kSettingsFile);
    ReadInputSettings(kSettingsFile);
    ClearLookState();
    for (auto& list : regions)
        for (TouchRegion& r : list)
            r.smoothX = r.smoothY = 0;
    return result;
}

void InputManager::ReadInputSettings(const char* file)
{
    static const struct {
        bool mouse;  // else [Accel]
        const char* key;
        uint32_t bit;
    } kInvertKeys[] = {{true, "xaxisinvert", 1},  {true, "yaxisinvert", 2}, {false, "xaxisinvert", 4},
                       {false, "yaxisinvert", 8}, {false, "zaxisinvert", 16}};
    const IniSection mouse("Mouse", file);
    const IniSection accel("Accel", file);
    invertFlags = 0;
    for (const auto& row : kInvertKeys)
        if ((row.mouse ? mouse : accel).GetInt(row.key, 0))
            invertFlags |= row.bit;
    mouseSensitivity = static_cast<float>(mouse.GetInt("sensitivity", 6)) * 0.5f;
    accelSensitivity = static_cast<float>(accel.GetInt("sensitivity", 100)) / 100.0f;
    int choice = accel.GetInt("centerangle", 2);
    centerAngleIndex = choice >= 0 && choice < 6 ? choice : 2;
    int degrees = accel.GetInt("centerangleCustom", AngleToDegrees(kCenterAngles[centerAngleIndex]));
    customCenterAngle = DegreesToAngle(degrees);
    mouseLook = mouse.GetInt("mlook", 1) != 0 ? 1 : 0;
}

int InputManager::LoadDefaults()
{
    ClearAllBinds();
    if (TheCommandConsole)
        TheCommandConsole->ExecFile(kMasterBindings);
    ReadControllerProfiles(kProfileFile);
    mouseLook = 1;
    ClearLookState();
    invertFlags = 0;
    mouseSensitivity = 3.0f;
    accelSensitivity = 1.0f;
    centerAngleIndex = 2;
    customCenterAngle = -0.7853975f;
    return 1;
}

// ---- controller profiles ----

void InputManager::ReadControllerProfiles(const char* file)
{
    GInput* driver = GetGInput();
    if (!driver)
        return;
    int count = driver->GetNumJoysticks();
    for (int i = 0; i < count; ++i)
        if (ControllerRecord* record = driver->GetJoystick(i))
            ReadControllerProfile(record, i, file);
    BindGamepadDefaults();
}

void InputManager::ReadControllerProfile(ControllerRecord* record, int index, const char* file)
{
    GInput* driver = GetGInput();
    const char* rawName = ControllerName(driver, record, index);
    char section[kSectionSize];
    ControllerSectionName(rawName, section, sizeof section);
    const ControllerSettings from{IniSection(section, file), IniSection(section, kProfileFile)};
    record->enabled = from.settings.GetInt("enabled", record->enabled) != 0 ? 1 : 0;
    bool manyAxes = record->axisCount >= 4;
    for (int a = 0; a < std::min(record->axisCount, kMaxControllerAxes); ++a) {
        GIAxisInfo* axis = record->axes[a];
        if (!axis || axis->kind < 0 || axis->kind >= kAxisKinds)
            continue;
        const char* prefix = kAxisKeys[axis->kind].prefix;
        int defaultInvert = manyAxes && axis->kind >= 1 && axis->kind <= 3 ? 1 : 0;
        axis->invert = ProfileInt(from, Key(prefix, "axisinvert"), defaultInvert) != 0 ? 1 : 0;
        axis->SetCenter(ProfileInt(from, Key(prefix, "axiscenter"), 0));
        int deadMax = ProfileInt(from, Key(prefix, "axisdeadzone"), 10);
        int deadMin = from.settings.GetInt(Key(prefix, "axismindeadzone").c_str(), -deadMax);
        axis->StoreDeadZone(deadMin, deadMax);
        int satMax = ProfileInt(from, Key(prefix, "axissaturation"), 95);
        int satMin = from.settings.GetInt(Key(prefix, "axisminsaturation").c_str(), -satMax);
        axis->SetSaturation(satMin, satMax);
    }
    // An XInput pad's buttons have no defaults of their own.
    bool xinput = strstr(rawName, "XInput Gamepad Controller") != nullptr;
    char command[kCommandSize];
    for (int row = 0; row < kJoystickInputNameCount; ++row) {
        const JoystickInputName& r = joystickInputNames[row];
        const char* fallback = manyAxes ? r.defaultManyAxes : r.defaultFewAxes;
        if ((xinput && row < 31) || !fallback)
            fallback = "";
        ProfileString(from, r.name, fallback, command);
        Bind(r.code | (static_cast<uint32_t>(index) << 12), command);
    }
    ProfileString(from, "binds", "", command);
    if (command[0] && command[0] != '-' && TheCommandConsole)
        TheCommandConsole->ExecFile(command);
}

// A key whose binding waits for its command (pending) keeps waiting: a default
// would replace the player's choice.
void InputManager::BindGamepadDefaults()
{
    auto unbound = [this](InputCode code) {
        return !FindBind(code) && std::none_of(pendingBinds.begin(), pendingBinds.end(),
                                               [code](const PendingBind& p) { return p.code == code; });
    };
    for (const GamepadDefault& d : kGamepadDefaults) {
        InputCode code = InputNameToCode(d.key);
        if (unbound(code))
            Bind(code, d.command);
    }
    InputCode buttonA = InputNameToCode("JoyButtonA");
    if (unbound(buttonA))
        Bind(buttonA, "+Shoot2");
}

void InputManager::WriteControllerProfiles(const char* file)
{
    GInput* driver = GetGInput();
    if (!driver)
        return;
    int count = driver->GetNumJoysticks();
    for (int i = 0; i < count; ++i) {
        ControllerRecord* record = driver->GetJoystick(i);
        if (!record)
            continue;
        char section[kSectionSize];
        ControllerSectionName(ControllerName(driver, record, i), section, sizeof section);
        Ini()->WriteInt(section, "enabled", record->enabled, file);
        Ini()->WriteString(section, "binds", "-", file);
        WriteControllerProfile(record, section, file);
    }
}

void InputManager::WriteControllerProfile(ControllerRecord* record, const char* section, const char* file)
{
    for (int a = 0; a < std::min(record->axisCount, kMaxControllerAxes); ++a) {
        GIAxisInfo* axis = record->axes[a];
        if (!axis || axis->kind < 0 || axis->kind >= kAxisKinds)
            continue;
        const AxisKeyRow& keys = kAxisKeys[axis->kind];
        Ini()->WriteString(section, keys.bindKey, axis->event ? axis->event->name : "", file);
        Ini()->WriteInt(section, Key(keys.prefix, "axisinvert").c_str(), axis->invert, file);
        int low = 0, high = 0;
        if (axis->GetCenter(&low))
            Ini()->WriteInt(section, Key(keys.prefix, "axiscenter").c_str(), low, file);
        if (axis->GetDeadZone(&low, &high)) {
            Ini()->WriteInt(section, Key(keys.prefix, "axismindeadzone").c_str(), low, file);
            Ini()->WriteInt(section, Key(keys.prefix, "axisdeadzone").c_str(), high, file);
        }
        if (axis->GetSaturation(&low, &high)) {
            Ini()->WriteInt(section, Key(keys.prefix, "axisminsaturation").c_str(), low, file);
            Ini()->WriteInt(section, Key(keys.prefix, "axissaturation").c_str(), high, file);
        }
    }
    char key[32];
    for (int b = 0; b < std::min(record->buttonCount, kMaxControllerButtons); ++b) {
        snprintf(key, sizeof key, "JOYBUTTON%d", b);
        Ini()->WriteString(section, key, EventNameOrEmpty(record->buttons[b].press), file);
    }
    static const char* const kDirections[4] = {"UP", "RIGHT", "DOWN", "LEFT"};
    for (int h = 0; h < std::min(record->hatCount, kMaxControllerHats); ++h) {
        for (int d = 0; d < 4 && record->hats[h]; ++d) {
            snprintf(key, sizeof key, "JOYPOV%d%s", h, kDirections[d]);
            Ini()->WriteString(section, key, EventNameOrEmpty(record->hats[h]->press[d]), file);
        }
    }
}

int InputManager::RescanJoysticks()
{
    GInput* driver = GetGInput();
    if (!driver)
        return 0;
    int before = driver->GetNumJoysticks();
    WriteControllerProfiles(kSettingsFile);
    driver->Shutdown();
    driver->Init();
    ReadControllerProfiles(kSettingsFile);
    return driver->GetNumJoysticks() - before;
}

// ---- saving ----

void InputManager::WriteInputSettings(const char* file)
{
    Ini()->WriteInt("Mouse", "xaxisinvert", (invertFlags & 1) ? 1 : 0, file);
    Ini()->WriteInt("Mouse", "yaxisinvert", (invertFlags & 2) ? 1 : 0, file);
    Ini()->WriteInt("Accel", "xaxisinvert", (invertFlags & 4) ? 1 : 0, file);
    Ini()->WriteInt("Accel", "yaxisinvert", (invertFlags & 8) ? 1 : 0, file);
    Ini()->WriteInt("Accel", "zaxisinvert", (invertFlags & 16) ? 1 : 0, file);
    Ini()->WriteInt("Accel", "sensitivity", static_cast<int>(accelSensitivity * 100), file);
    Ini()->WriteInt("Accel", "centerangle", centerAngleIndex, file);
    Ini()->WriteInt("Accel", "centerangleCustom", AngleToDegrees(customCenterAngle), file);
    Ini()->WriteInt("Mouse", "sensitivity", static_cast<int>(mouseSensitivity * 2), file);
    Ini()->WriteInt("Mouse", "mlook", mouseLook, file);
}

void InputManager::WriteBindLines(FILE* out)
{
    std::string command;
    for (const auto& b : binds) {
        if (!b->press)
            continue;
        const char* name = b->press->name;
        if (b->code == 0x20000020 && strcmp(name, "+VRLook") == 0)
            name = "+Shoot1";
        if (!CommandWord(name, &command))
            continue;
        if (!b->keyName && IsKeyboardCode(b->code) && (b->code & 0xFFFF) <= 0xFF)
            WriteCharacterBind(out, static_cast<unsigned char>(b->code & 0xFF), command);
        else
            WriteNamedBind(out, GetBindKeyName(b.get()), command);
    }
    static const char* const kSlotNames[kAxisSlotCount] = {"MOUSEX", "MOUSEY", "ACCELX", "ACCELY", "ACCELZ"};
    for (int slot = 0; slot < kAxisSlotCount; ++slot)
        if (axisSlots[slot] && CommandWord(axisSlots[slot]->name, &command))
            WriteNamedBind(out, kSlotNames[slot], command);
    for (const PendingBind& p : pendingBinds) {
        if (!CommandWord(p.command.c_str(), &command))
            continue;
        const char* name = InputCodeToName(p.code);
        if (IsKeyboardCode(p.code) && strlen(name) == 1)
            WriteCharacterBind(out, static_cast<unsigned char>(name[0]), command);
        else
            WriteNamedBind(out, name, command);
    }
    pendingBinds.clear();
}

int InputManager::SaveBindings(const char* file)
{
    const char* path = file ? file : kBindingsFile;
    // The aliases make the file anew; without them the bind lines do.
    bool aliases = TheCommandConsole && TheCommandConsole->SaveAliases(path);
    WriteControllerProfiles(kSettingsFile);
    WriteInputSettings(kSettingsFile);
    FILE* out = fopen(path, aliases ? "a" : "w");
    if (!out) {
        LogOrPrintf("Cannot open %s to save the key bindings.\n", path);
        return 0;
    }
    WriteBindLines(out);
    fclose(out);
    return 1;
}
