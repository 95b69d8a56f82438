// The input manager: actions, the bind list, firing bindings, action values
// and the key ramp.
//
// A binding ties one input code to a console event:
//
//   keyboard, mouse buttons,    bind list (InputBind records in the order
//   extra keys, other sensors   they were made)
//   MOUSEX, MOUSEY, ACCELX-Z    five axis slots holding one event each
//   controller inputs           the controller driver's records (ginput.h)
//
// A "+name" command gets a release event: the "-name" event when one
// exists, else itself, so a "+name" action receives 1001 on press and 0 on
// release; any other command runs once on press. Binding an unknown command
// leaves the input unbound (while bindings load, the text is kept for the
// next save).
//
// Action value: the state an action was last run with; one-shot actions
// (names without '+', index up to 38) reset to 0 when read. With "doKeyRamp"
// a held digital action reads 2 x the ms held, 2 at first, 1000 from 500 ms.
#include "nq/input/inputmanager.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "nq/input/ginput.h"
#include "nq/input/inputmanagerint.h"
#include "nq/kernel/gamelog.h"
#include "nq/kernel/nqmalloc.h"
#include "nq/net/eventloop.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"
#include "nq/supervisor/supervisorhooks.h"

namespace {

// Set by Init and cleared by the destructor only when it still points at the dying manager.
// LiveManager compares command arguments against it, so commands registered by an earlier manager
// do nothing.
InputManager* g_instance = nullptr;
// A millisecond clock. Init seeds it from the engine time, InputEvent::Execute stamps press and
// release times with it, and RampValue measures how long a key has been held against it.
uint32_t g_inputClock = 0;
InputConsoleValues g_consoleValues;
// Each hook is checked for null before it is called, so any of them may be left unset.
InputClientHooks g_hooks;
// UpdateDesiredSpeedFromInput keeps this within 0..1.
float g_desiredSpeed = 0.0f;
// One shared record that GetBindForInputCode fills for sensor codes that have an axis slot. Each
// such call overwrites it, so a pointer it returned is only good until the next call.
InputBind g_sensorScratch;

// The command iterator of FindNextBindForCommand.
struct BindIterator {
    // The search text, copied with snprintf and so cut to 255 characters. Comparisons against it
    // ignore case.
    char command[256] = {};
    // The next bind-list index to test. The list is always searched before any controller.
    size_t bindIndex = 0;
    // The controller being searched. The loop increment in NextControllerBind also resets button
    // and hatStep when it moves on to the next controller.
    int controller = 0;
    int button = 0;   // buttons first, then hats * 4 + direction
    // Runs from 0 to hats * 4. Dividing by 4 gives the hat, and the remainder indexes
    // kHatReportOrder.
    int hatStep = 0;
};
// There is a single iterator for the whole process, so only one command search can be in progress.
// Starting a new one discards the old one.
BindIterator g_iterator;

// index picks the slot in the manager's actions array. display is null for actions that have no
// display name.
struct ActionRow {
    InputAction index;
    const char* name;
    const char* display;
};
// In creation order.
const ActionRow kActions[] = {
    {kActionNone, "NONE", "NONE"},
    {kActionTurnLeft, "+TurnLeft", "Turn Left"},
    {kActionTurnRight, "+TurnRight", "Turn Right"},
    {kActionTurnUp, "+TurnUp", "Turn Up"},
    {kActionTurnDown, "+TurnDown", "Turn Down"},
    {kActionStrafeLeft, "+StrafeLeft", "Strafe Left"},
    {kActionStrafeRight, "+StrafeRight", "Strafe Right"},
    {kActionStrafeUp, "+StrafeUp", "Strafe Up"},
    {kActionStrafeDown, "+StrafeDown", "Strafe Down"},
    {kActionRotateCW, "+RotateCW", "Rotate CW"},
    {kActionRotateCCW, "+RotateCCW", "Rotate CCW"},
    {kActionAccelerate, "+Accelerate", "Accelerate"},
    {kActionDecelerate, "+Decelerate", "Decelerate"},
    {kActionTurbo, "+Turbo", "Turbo"},
    {kActionBrakes, "+Brakes", "Brakes"},
    {kActionShoot2, "+Shoot2", "Fire Primary Weapon"},
    {kActionShoot1, "+Shoot1", "Fire Missile"},
    {kActionShoot3, "+Shoot3", "Drop Mine"},
    {kActionViewToggle, "ViewToggle", "Toggle View"},
    {kActionCameraToggle, "CameraToggle", "Toggle Camera"},
    {kActionLookX, "+LookX", nullptr},
    {kActionLookY, "+LookY", nullptr},
    {kActionLookPress, "+LookPress", nullptr},
    {kActionDisplayShipPos, "DisplayShipPos", nullptr},
    {kActionTurn, "Turn", nullptr},
    {kActionPitch, "Pitch", nullptr},
    {kActionRoll, "Roll", nullptr},
    {kActionAccel, "Accel", nullptr},
    {kActionAccelTouch, "AccelTouch", nullptr},
    {kActionStrafeLR, "StrafeLR", nullptr},
    {kActionStrafeUD, "StrafeUD", nullptr},
    {kActionHeadFlightTurn, "HeadFlightTurn", nullptr},
    {kActionHeadFlightPitch, "HeadFlightPitch", nullptr},
    {kActionHeadFlightRoll, "HeadFlightRoll", nullptr},
};
// Changing the number of rows in kActions means changing this count too.
static_assert(sizeof kActions / sizeof kActions[0] == 34);

// Ignores case, and returns false when either side is null, so an unbound slot never matches a
// command.
bool SameName(const BaseEvent* e, const char* name) { return e && name && strcasecmp(e->name, name) == 0; }

// The axis slot of a code, or -1.
int AxisSlotOf(InputCode code)
{
    // Only the low 16 bits are tested, and only single-axis codes map to a slot. Mouse 0x02 gives
    // the X slot and 0x04 gives the Y slot, while a combined 0x06 gives -1. For sensors, AccelZ
    // (low part 3) maps to kSlotAccelX + 2, which relies on the three Accel slots being
    // consecutive.
    uint32_t low = code & 0xFFFF;
    if (IsMouseCode(code) && (low == 2 || low == 4))
        return low == 2 ? InputManager::kSlotMouseX : InputManager::kSlotMouseY;
    if (IsSensorCode(code) && low >= 1 && low <= 3)
        return InputManager::kSlotAccelX + static_cast<int>(low) - 1;
    return -1;
}

// The argument of a command registered by the manager, when it is still the
// live instance (commands outlive their manager in the console's list).
InputManager* LiveManager(void* argument)
{
    // The console keeps the commands after their manager is gone. Comparing the argument with
    // g_instance makes a stale command a no-op.
    return argument && argument == g_instance ? g_instance : nullptr;
}

// The key ramp of a held digital action.
int RampValue(const InputEvent* action)
{
    // The subtraction is unsigned, so the result stays correct when the clock wraps. For example,
    // a press at 1000 read at 1120 gives 120 ms held and a value of 240; 499 ms gives 998, and
    // from 500 ms on the value is 1000.
    uint32_t held = g_inputClock - static_cast<uint32_t>(action->pressTime);
    if (held > 499)
        return 1000;
    // A press read in the same millisecond still returns 2, never 0, so a held action always reads
    // as active.
    return held == 0 ? 2 : static_cast<int>(2 * held);
}

int ClampAnalog(long v) { return static_cast<int>(std::clamp(v, -1000L, 1000L)); }

// ---- console commands ----

void BindCommand(ConsoleWords words, void* argument)
{
    // No words lists every binding, and more than two words prints the usage. An unknown key name
    // returns without a message. With one word, Bind gets null and reports the key's current
    // binding; an empty second word removes the binding.
    InputManager* im = LiveManager(argument);
    if (!im)
        return;
    int n = CountConsoleWords(words);
    if (n == 0) {
        ListInputBinds(im);
        return;
    }
    if (n > 2) {
        LogOrPrintf("Usage: bind <key> [command]");
        return;
    }
    InputCode code = InputNameToCode(words[0]);
    if (code == 0)
        return;
    im->Bind(code, n == 2 ? words[1] : nullptr);
}

// A whole decimal number, or false.
bool ParseWholeNumber(const char* text, long* out)
{
    // strtol skips leading whitespace, so " 3" is accepted. Empty text, a lone "-", trailing
    // characters such as "3x" and out-of-range values are all rejected.
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (*end != '\0' || errno == ERANGE)
        return false;
    *out = v;
    return true;
}

// Category 3 lists only the bindings. Category 0 lists the console's events and then the bindings.
// Any other number lists only the console's events for that category.
void PrintCommand(ConsoleWords words, void* argument)
{
    InputManager* im = LiveManager(argument);
    if (!im)
        return;
    long category = 0;
    if (CountConsoleWords(words) != 1 || !ParseWholeNumber(words[0], &category)) {
        LogOrPrintf("Usage: print <category>");
        return;
    }
    if (category != 3 && TheCommandConsole)
        TheCommandConsole->ListEvents(static_cast<int>(category));
    if (category == 0 || category == 3)
        ListInputBinds(im);
}

// Runs each named script in the order given, and stops if the console goes away.
void LoadCommand(ConsoleWords words, void* argument)
{
    if (!LiveManager(argument))
        return;
    int n = CountConsoleWords(words);
    if (n == 0) {
        LogOrPrintf("Usage: load [script.txt] <script2.txt> ...");
        return;
    }
    for (int i = 0; i < n && TheCommandConsole; ++i)
        TheCommandConsole->ExecFile(words[i]);
}

// "+MLook" and "-MLook" form a press and release pair. A key bound to "+MLook" therefore turns
// mouse look on while held and off on release, through FindReleaseTwin.
void MouseLookOn(ConsoleWords, void* argument)
{
    if (InputManager* im = LiveManager(argument))
        im->SetMouseLookMode(true);
}

void MouseLookOff(ConsoleWords, void* argument)
{
    if (InputManager* im = LiveManager(argument))
        im->SetMouseLookMode(false);
}

void MouseLookToggle(ConsoleWords, void* argument)
{
    if (InputManager* im = LiveManager(argument))
        im->SetMouseLookMode(!im->GetMouseLookMode());
}

struct CommandRow {
    const char* name;
    ConsoleFunction function;
};
// RegisterCommands registers each row with the manager as its argument, which is what LiveManager
// checks.
const CommandRow kCommands[] = {
    {"bind", BindCommand},          {"print", PrintCommand},   {"load", LoadCommand},
    {"+MLook", MouseLookOn},        {"-MLook", MouseLookOff},  {"MLookToggle", MouseLookToggle},
};

}  // namespace

// ---- shared helpers ----

BaseEvent* FindConsoleEvent(const char* name)
{
    // Returns null when there is no name or no console.
    if (!name || !TheCommandConsole)
        return nullptr;
    return TheCommandConsole->Find(name);
}

// Only applies to a found "+" command. For example, "+Shoot2" first looks up "-Shoot2"; when no
// such event exists, the press event itself is returned, so it gets value 0 on release. Other
// commands get a null release, and ExecuteBinding then does nothing when the input is released.
// command must not be null.
BaseEvent* FindReleaseTwin(const char* command, BaseEvent* press)
{
    if (!press || command[0] != '+')
        return nullptr;
    std::string twin = command;
    twin[0] = '-';
    BaseEvent* release = FindConsoleEvent(twin.c_str());
    return release ? release : press;
}

// Used in messages, where an unbound slot shows as "nothing".
const char* EventName(const BaseEvent* e) { return e ? e->name : "nothing"; }

// Passes an empty word list, so InputEvent::Execute stores the value itself. A null event is
// ignored.
void ExecuteWithValue(BaseEvent* e, int value)
{
    static char* noArguments[1] = {nullptr};
    if (e)
        e->Execute(value, noArguments);
}

// ---- process-wide state ----

InputManager* GetInputManager() { return g_instance; }
uint32_t GetInputClock() { return g_inputClock; }
void SetInputClock(uint32_t ms) { g_inputClock = ms; }
InputConsoleValues& GetInputConsoleValues() { return g_consoleValues; }
InputClientHooks& GetInputClientHooks() { return g_hooks; }
float GetDesiredSpeed() { return g_desiredSpeed; }
void SetDesiredSpeed(float speed) { g_desiredSpeed = speed; }

// ---- actions ----

InputEvent::InputEvent(const char* eventName, InputAction index, const char* display)
    : BaseEvent(eventName), action(index), displayName(NQStrDup(display))
{
    // Marks this event as an input action rather than a plain console event.
    kind = kEventInputAction;
}

InputEvent::~InputEvent() { NQFree(displayName); }

// pressTime changes only when the state goes from 0 to pressed, and not when the press comes in
// the same millisecond as the last release; in that case the key ramp carries on from the earlier
// press. releaseTime is stamped only when the state goes from nonzero to 0. With words, the stored
// state comes from the first word, so "1500" stores 1000 and "abc" stores 0; value then only
// affects the time stamps.
void InputEvent::Execute(int value, ConsoleWords words)
{
    int now = static_cast<int>(g_inputClock);
    if (value == kInputPressed && state == 0) {
        if (now != releaseTime)
            pressTime = now;
    } else if (value == 0 && state != 0) {
        releaseTime = now;
    }
    if (CountConsoleWords(words) == 0) {
        state = value;
        return;
    }
    // Out-of-range numbers saturate in strtol and are then clamped.
    state = ClampAnalog(strtol(words[0], nullptr, 10));
}

// Uses the key-name row if there is one. A keyboard code without a row shows its low byte as a
// character, held in a static buffer that the next call overwrites. Any other code goes through
// InputCodeToName.
const char* GetBindKeyName(const InputBind* bind)
{
    static char single[2];
    if (!bind)
        return "(none)";
    if (bind->keyName)
        return bind->keyName;
    if (IsKeyboardCode(bind->code)) {
        single[0] = static_cast<char>(bind->code & 0xFF);
        single[1] = '\0';
        return single;
    }
    return InputCodeToName(bind->code);
}

// Prints in bind-list order. A keyboard code without a name row is printed as its quoted
// character.
void ListInputBinds(InputManager* manager)
{
    if (!manager)
        return;
    for (const auto& b : manager->GetBinds()) {
        const char* command = EventName(b->press);
        if (!b->keyName && IsKeyboardCode(b->code))
            LogOrPrintf("'%c'  %s", static_cast<char>(b->code & 0xFF), command);
        else
            LogOrPrintf("%s  %s", GetBindKeyName(b.get()), command);
    }
}

// ---- life cycle ----

InputManager::InputManager() : CmdTarget(nullptr) {}

InputManager::~InputManager()
{
    if (g_instance == this)
        g_instance = nullptr;
    binds.clear();
    for (auto& list : regions)
        list.clear();
    pendingBinds.clear();
}

// The clock is seeded first so that press times start from now. Both action arrays are emptied
// before CreateActions fills the action slots. RegisterCommands runs after g_instance is set, so
// LiveManager accepts the new commands.
void InputManager::Init()
{
    g_inputClock = GetEngineTimeMs();
    g_instance = this;
    std::fill(std::begin(actions), std::end(actions), nullptr);
    std::fill(std::begin(axisSlots), std::end(axisSlots), nullptr);
    ClearLookState();
    invertFlags = 0;
    accelSensitivity = 1.0f;
    centerAngleIndex = 2;
    customCenterAngle = -0.7853975f;
    mouseSensitivity = 3.0f;
    mouseLook = 0;
    headMouseLookMode = 0;
    accelerometerEnabled = 1;
    noneEvent = nullptr;
    noneLooked = false;
    LoadTouchEnvelope();
    std::fill(std::begin(headFlight), std::end(headFlight), nullptr);
    headFlightSuspended = 0;
    RegisterCommands();
    CreateActions();
}

void InputManager::RegisterCommands()
{
    for (const CommandRow& row : kCommands) {
        auto* command = new CommandFunc(row.name, row.function, this);
        if (TheCommandConsole)
            TheCommandConsole->Register(command);
    }
}

// Fills actions[row.index] for every row of kActions, which GetAction and GetActionValue later
// read.
void InputManager::CreateActions()
{
    for (const ActionRow& row : kActions) {
        auto* action = new InputEvent(row.name, row.index, row.display);
        actions[row.index] = action;
        if (TheCommandConsole)
            TheCommandConsole->Register(action);
    }
}

void InputManager::ClearLookState()
{
    mouseDX = mouseDY = 0;
    smoothX = smoothY = 0;
    mouseAxesActive = false;
}

// ---- binding ----

InputBind* InputManager::FindBind(InputCode code)
{
    // Returns the first match. BindListRecord reuses an existing record, so the list holds at most
    // one record per code.
    for (auto& b : binds)
        if (b->code == code)
            return b.get();
    return nullptr;
}

void InputManager::RemoveBind(InputCode code)
{
    std::erase_if(binds, [code](const std::unique_ptr<InputBind>& b) { return b->code == code; });
}

// Always logs the unknown command. The text is kept only while bindings are loading, and only if
// WritableCommand accepts it.
void InputManager::AddPending(const char* command, InputCode code)
{
    LogOrPrintf("bind: no such command '%s'", command);
    // Text a save could not write back is not kept.
    if (loadingBindings && WritableCommand(command))
        pendingBinds.push_back({command, code});
}

// A null command reports the current binding, an empty one removes it, and any other command sets
// it. A query keeps pending text, because only a non-null command clears it. Controller codes are
// dispatched first, then the five axis slots, then the bind list. Only the controller path can
// return 0.
int InputManager::Bind(InputCode code, const char* command)
{
    // A newer binding of the code replaces text kept for it, so a save never
    // writes an older unknown command after the live one.
    if (command)
        std::erase_if(pendingBinds, [code](const PendingBind& p) { return p.code == code; });
    if (IsControllerCode(code))
        return BindControllerInput(code, command);
    int slot = AxisSlotOf(code);
    if (slot >= 0)
        return BindAxisSlot(slot, command);
    if (!command) {
        InputBind* record = FindBind(code);
        LogOrPrintf("That key is currently bound to '%s'", EventName(record ? record->press : nullptr));
        return 1;
    }
    if (!command[0]) {
        RemoveBind(code);
        return 1;
    }
    BindListRecord(code, command);
    return 1;
}

// An empty command clears the slot. An unknown command also clears it and keeps the text under the
// slot's own code, so the order of kSlotCodes must match the slot order. For example, slot 3
// records AccelY.
int InputManager::BindAxisSlot(int slot, const char* command)
{
    if (!command) {
        LogOrPrintf("That key is currently bound to '%s'", EventName(axisSlots[slot]));
        return 1;
    }
    axisSlots[slot] = command[0] ? FindConsoleEvent(command) : nullptr;
    if (command[0] && !axisSlots[slot]) {
        static const InputCode kSlotCodes[kAxisSlotCount] = {InputCode::MouseX, InputCode::MouseY, InputCode::AccelX,
                                                             InputCode::AccelY, InputCode::AccelZ};
        AddPending(command, kSlotCodes[slot]);
    }
    return 1;
}

// An unknown command also removes any existing binding for the code. A record that already exists
// is updated in place, so it keeps its position in the list and in listings.
void InputManager::BindListRecord(InputCode code, const char* command)
{
    BaseEvent* press = FindConsoleEvent(command);
    if (!press) {
        AddPending(command, code);
        RemoveBind(code);
        return;
    }
    InputBind* record = FindBind(code);
    if (!record) {
        binds.push_back(std::make_unique<InputBind>());
        record = binds.back().get();
    }
    const InputKeyName* row = FindInputKeyNameByCode(code);
    record->press = press;
    record->release = FindReleaseTwin(command, press);
    record->keyName = row ? row->name : nullptr;
    record->code = code;
}

// A controller button's or hat direction's press/release pair: both old
// events are released first, so nothing stays held.
void InputManager::BindControllerPair(BaseEvent*& press, BaseEvent*& release, const char* command, InputCode code)
{
    // A query returns before anything is released.
    if (!command) {
        LogOrPrintf("That key is currently bound to '%s'", EventName(press));
        return;
    }
    ExecuteWithValue(press, 0);
    ExecuteWithValue(release, 0);
    press = release = nullptr;
    if (!command[0])
        return;
    press = FindConsoleEvent(command);
    if (!press)
        AddPending(command, code);
    else
        release = FindReleaseTwin(command, press);
}

// No driver, or no controllers, counts as handled and returns 1. An unknown controller, or a part
// that fits no button, hat or axis, returns 0. Hats are checked first because only parts 108-111
// have a direction of 0 or more; for example, part 0x10A gives hat 1 and direction 2, down. A
// button part of 100 or more, or beyond buttonCount, falls through to the axis lookup.
int InputManager::BindControllerInput(InputCode code, const char* command)
{
    GInput* driver = GetGInput();
    if (!driver || driver->GetNumJoysticks() <= 0)
        return 1;
    ControllerRecord* record = driver->GetJoystick(ControllerNumber(code));
    if (!record)
        return 0;
    int part = ControllerPart(code);
    int direction = ControllerHatDirection(code);
    int hat = ControllerHatNumber(code);
    if (direction >= 0 && hat < record->hatCount && hat < kMaxControllerHats && record->hats[hat]) {
        ControllerHat* h = record->hats[hat];
        BindControllerPair(h->press[direction], h->release[direction], command, code);
        return 1;
    }
    if (part < 100 && part < record->buttonCount && part < kMaxControllerButtons) {
        ControllerButton& b = record->buttons[part];
        BindControllerPair(b.press, b.release, command, code);
        return 1;
    }
    int kind = ControllerAxisKind(code);
    GIAxisInfo* axis = kind >= 0 ? FindControllerAxis(record, kind) : nullptr;
    if (!axis)
        return 0;
    if (!command) {
        LogOrPrintf("That key is currently bound to '%s'", EventName(axis->event));
        return 1;
    }
    // The old axis event is sent 0 before it is replaced, so its action does not stay deflected.
    ExecuteWithValue(axis->event, 0);
    axis->event = command[0] ? FindConsoleEvent(command) : nullptr;
    if (command[0] && !axis->event) {
        AddPending(command, code);
        return 1;
    }
    if (axis->event) {
        // The event takes the axis' value now, and the next poll sends it again.
        ExecuteWithValue(axis->event, static_cast<int>(axis->lastSentValue));
        axis->lastSentValue += 1;
    }
    return 1;
}

// Sensor codes that have an axis slot are answered from the slot through the scratch record; every
// other code is looked up in the bind list. A nonzero value picks the press event and 0 picks the
// release event. Returns false when there is no record, no event, or the "NONE" action, which is
// looked up once and then cached.
bool InputManager::ExecuteBinding(InputCode code, int value)
{
    InputBind* record = (IsSensorCode(code) && AxisSlotOf(code) >= 0) ? GetBindForInputCode(code) : FindBind(code);
    if (!record)
        return false;
    if (!noneLooked) {
        noneEvent = FindConsoleEvent("NONE");
        noneLooked = true;
    }
    BaseEvent* e = value != 0 ? record->press : record->release;
    if (!e || e == noneEvent)
        return false;
    e->Execute(value, noArguments);
    return true;
}

InputBind* InputManager::GetBindForInputCode(InputCode code)
{
    int slot = AxisSlotOf(code);
    if (!IsSensorCode(code) || slot < 0)
        return FindBind(code);
    const InputKeyName* row = FindInputKeyNameByCode(code);
    g_sensorScratch.press = axisSlots[slot];
    g_sensorScratch.release = nullptr;
    g_sensorScratch.keyName = row ? row->name : nullptr;
    g_sensorScratch.code = code;
    return &g_sensorScratch;
}

InputEvent* InputManager::GetAction(int index)
{
    return index >= 0 && index < kInputActionCount ? actions[index] : nullptr;
}

// A one-shot action (no '+' in its name, index up to kActionDisplayShipPos) is reset to 0 by this
// read, so only the first read after it fires sees it. The ramp applies only when the stored value
// is exactly kInputPressed; analog values such as 450 are returned unchanged.
int InputManager::GetActionValue(int index)
{
    InputEvent* action = GetAction(index);
    if (!action)
        return 0;
    int value = action->state;
    if (action->name[0] != '+' && index <= kActionDisplayShipPos)
        action->state = 0;
    if (value == kInputPressed && g_consoleValues.doKeyRamp != 0)
        return RampValue(action);
    return value;
}

// ---- finding and clearing bindings ----

namespace {

// Hat directions in reporting order: up, down, left, right.
const int kHatReportOrder[4] = {0, 2, 3, 1};

// Resumes from the iterator, so each call returns the next match. Only press events are compared.
// A button match returns part b. A hat match returns (hat << 8) | (108 + dir); for example, hat 1
// left gives 0x16F. Controller results carry no key name.
bool NextControllerBind(GInput* driver, InputManager::BindLookup* out)
{
    int count = driver ? driver->GetNumJoysticks() : 0;
    for (; g_iterator.controller < count; ++g_iterator.controller, g_iterator.button = 0, g_iterator.hatStep = 0) {
        ControllerRecord* r = driver->GetJoystick(g_iterator.controller);
        if (!r)
            continue;
        int buttons = std::min(r->buttonCount, kMaxControllerButtons);
        while (g_iterator.button < buttons) {
            int b = g_iterator.button++;
            if (SameName(r->buttons[b].press, g_iterator.command)) {
                *out = {nullptr, MakeControllerCode(g_iterator.controller, b)};
                return true;
            }
        }
        int hats = std::min(r->hatCount, kMaxControllerHats);
        while (g_iterator.hatStep < hats * 4) {
            int step = g_iterator.hatStep++;
            int hat = step / 4, dir = kHatReportOrder[step % 4];
            if (r->hats[hat] && SameName(r->hats[hat]->press[dir], g_iterator.command)) {
                *out = {nullptr, MakeControllerCode(g_iterator.controller, (hat << 8) | (InputCode::ControllerHatUp + dir))};
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// A non-null command starts a new search and null continues the last one. Bind-list records are
// reported first, then controller buttons and hats. Axis slots and controller axes are never
// reported. Once every source has been searched, further null calls return false until a new
// search starts.
bool InputManager::FindNextBindForCommand(const char* command, BindLookup* out)
{
    if (command) {
        g_iterator = BindIterator();
        snprintf(g_iterator.command, sizeof g_iterator.command, "%s", command);
    }
    while (g_iterator.bindIndex < binds.size()) {
        InputBind* b = binds[g_iterator.bindIndex++].get();
        if (SameName(b->press, g_iterator.command)) {
            *out = {b->keyName, b->code};
            return true;
        }
    }
    return NextControllerBind(GetGInput(), out);
}

namespace {

template <typename Fn>
void ForEachController(Fn fn)
{
    GInput* driver = GetGInput();
    int count = driver ? driver->GetNumJoysticks() : 0;
    for (int c = 0; c < count; ++c)
        if (ControllerRecord* r = driver->GetJoystick(c))
            fn(r);
}

void ClearPair(BaseEvent*& press, BaseEvent*& release)
{
    press = nullptr;
    release = nullptr;
}

}  // namespace

// Matches press events ignoring case, and clears each matching press together with its release.
// Kept pending text is left as it is.
void InputManager::UnbindCommand(const char* command)
{
    if (!command)
        return;
    std::erase_if(binds, [command](const std::unique_ptr<InputBind>& b) { return SameName(b->press, command); });
    for (BaseEvent*& slot : axisSlots)
        if (SameName(slot, command))
            slot = nullptr;
    ForEachController([command](ControllerRecord* r) {
        for (int i = 0; i < std::min(r->axisCount, kMaxControllerAxes); ++i)
            if (r->axes[i] && SameName(r->axes[i]->event, command))
                r->axes[i]->event = nullptr;
        for (int i = 0; i < std::min(r->buttonCount, kMaxControllerButtons); ++i)
            if (SameName(r->buttons[i].press, command))
                ClearPair(r->buttons[i].press, r->buttons[i].release);
        for (int h = 0; h < std::min(r->hatCount, kMaxControllerHats); ++h)
            for (int d = 0; r->hats[h] && d < 4; ++d)
                if (SameName(r->hats[h]->press[d], command))
                    ClearPair(r->hats[h]->press[d], r->hats[h]->release[d]);
    });
}

// Besides dropping every event, this zeroes each button's stored value and each hat's bits. Kept
// pending text is not cleared.
void InputManager::ClearAllBinds()
{
    binds.clear();
    std::fill(std::begin(axisSlots), std::end(axisSlots), nullptr);
    ForEachController([](ControllerRecord* r) {
        for (int i = 0; i < std::min(r->axisCount, kMaxControllerAxes); ++i)
            if (r->axes[i])
                r->axes[i]->event = nullptr;
        for (int i = 0; i < std::min(r->buttonCount, kMaxControllerButtons); ++i) {
            ClearPair(r->buttons[i].press, r->buttons[i].release);
            r->buttons[i].lastValue = 0;
        }
        for (int h = 0; h < std::min(r->hatCount, kMaxControllerHats); ++h) {
            if (!r->hats[h])
                continue;
            for (int d = 0; d < 4; ++d)
                ClearPair(r->hats[h]->press[d], r->hats[h]->release[d]);
            r->hats[h]->bits = 0;
        }
    });
}

// ---- command target ----

void InputManager::OnCommand(uint64_t, int, CmdArg, CmdArg) {}

int InputManager::OnChar(int, int) { return 1; }

// The key's low part is ORed with the key class, so Enter (13) becomes 0x1000000D. Key down maps
// to kInputPressed and key up maps to 0, which selects the release event. Modifiers are ignored,
// and 1 is returned whether or not a binding ran.
int InputManager::OnKey(int key, int down, uint32_t)
{
    ExecuteBinding(static_cast<uint32_t>(key) | InputCode::KeyClass, down ? kInputPressed : 0);
    return 1;
}

// ---- client steps ----

void UpdateDesiredSpeedFromInput()
{
    // ViewToggle is read before the flight checks, and CameraToggle is read only to reset it, so
    // both one-shot actions are used up each frame even when the speed does not change. Accelerate
    // wins when both directions are active. The step is 0.5 per second, so at d = 0.016 the speed
    // moves by 0.008 and a full 0 to 1 change takes 2 s. playerMoved is set even when clamping
    // leaves the speed unchanged, but the event fires only when the speed actually changes.
    InputManager* im = g_instance;
    if (!im || !g_hooks.PlayerShipActive || !g_hooks.PlayerShipActive())
        return;
    if (im->GetActionValue(kActionViewToggle) != 0 && g_hooks.ToggleCameraView)
        g_hooks.ToggleCameraView();
    im->GetActionValue(kActionCameraToggle);
    if (!g_consoleValues.flymodeflag || (g_hooks.ShipControlsSuspended && g_hooks.ShipControlsSuspended()))
        return;
    float d = g_hooks.FrameSeconds ? g_hooks.FrameSeconds() : 0.0f;
    int accel = im->GetActionValue(kActionAccel);
    int touch = im->GetActionValue(kActionAccelTouch);
    float step;
    if (im->GetActionValue(kActionAccelerate) != 0 || accel > 0 || touch > 0)
        step = 0.5f * d;
    else if (im->GetActionValue(kActionDecelerate) != 0 || accel < 0 || touch < 0)
        step = -0.5f * d;
    else
        return;
    float old = g_desiredSpeed;
    g_desiredSpeed = std::clamp(old + step, 0.0f, 1.0f);
    im->playerMoved = 1;
    if (g_desiredSpeed != old && g_hooks.FireEvent)
        g_hooks.FireEvent("DESIRED_SPEED_CHANGED");
}

// Turning input mode on takes focus only if the manager does not already have it. Turning it off
// clears focus and capture and then calls OnFocusLost, but only when the manager holds focus.
void SetInputMode(bool on)
{
    InputManager* im = g_instance;
    if (!im)
        return;
    if (on) {
        if (CmdTarget::focus != im)
            im->SetFocus();
    } else if (CmdTarget::focus == im) {
        CmdTarget::focus = nullptr;
        CmdTarget::capture = nullptr;
        im->OnFocusLost();
    }
}
