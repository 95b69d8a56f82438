// The predefined dialogs: message box, alarm, list chooser, data-entry form,
// text box and file chooser. Each call builds its own dialog, registers the
// shared callbacks by name, pops the dialog up modally (IupPopup returns
// when a callback closed it), reads the outcome attributes, destroys the
// dialog and returns.
//
//   dialog (TITLE, MINBOX/MAXBOX/RESIZE "NO", DEFAULTENTER, DEFAULTESC)
//     vbox MARGIN 10x10 GAP 5
//       content
//       fill SIZE=1x
//       hbox MARGIN 0x0: fill EXPAND=HORIZONTAL, OK, fill SIZE=1x, Cancel
//
// Only the registered callbacks and the list's double-selection memory
// outlive a call; the button names live as long as their dialog. A script
// may destroy the dialog while it is up: the call then reads nothing of it
// and answers as if it had been cancelled (the alarm: no button pressed).
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "iup/qdcallbackkinds.h"
#include "nq/kernel/gamelog.h"

namespace {

// Button and dialog sizes come from callers; products are clamped to int.
int ClampInt(long long v) { return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// Any language other than "ENGLISH" gets the "Confirma" and "Cancela" button labels.
bool English() { return strcmp(IupGetLanguage(), "ENGLISH") == 0; }
const char* OkLabel() { return English() ? "OK" : "Confirma"; }
const char* CancelLabel() { return English() ? "Cancel" : "Cancela"; }

// IupSetAttributes returns the element it was given, so a configured fill can be nested directly
// in a box constructor.
Ihandle* Fill(const char* attributes) { return IupSetAttributes(IupFill(), attributes); }

// The button is registered by name so that DEFAULTENTER and DEFAULTESC can refer to it. A later
// button given the same name replaces it in the registry.
Ihandle* NamedButton(const char* title, const char* action, const char* name)
{
    Ihandle* b = IupButton(title, action);
    IupSetHandle(name, b);
    return b;
}

// fill, OK, fill, Cancel; both buttons 50 characters wide.
Ihandle* ButtonRow(Ihandle* ok, Ihandle* cancel)
{
    IupSetAttribute(ok, "SIZE", "50x");
    IupSetAttribute(cancel, "SIZE", "50x");
    Ihandle* row = IupHbox(Fill("EXPAND=HORIZONTAL"), ok, Fill("SIZE=1x"), cancel, nullptr);
    IupSetAttribute(row, "MARGIN", "0x0");
    return row;
}

// The content over a spacer over the row, as a dialog.
Ihandle* OuterDialog(Ihandle* content, Ihandle* row)
{
    Ihandle* box = IupVbox(content, Fill("SIZE=1x"), row, nullptr);
    IupSetAttribute(box, "MARGIN", "10x10");
    IupSetAttribute(box, "GAP", "5");
    return IupDialog(box);
}

// A true `resize` makes the dialog non-resizable. The text box passes false so its EXPAND editor
// can grow. `enter` and `esc` are handle names given by NamedButton. A null title becomes an empty
// TITLE.
void SetCommon(Ihandle* dialog, const char* title, const char* enter, const char* esc, bool resize)
{
    IupStoreAttribute(dialog, "TITLE", title ? title : "");
    IupSetAttribute(dialog, "MINBOX", "NO");
    IupSetAttribute(dialog, "MAXBOX", "NO");
    if (resize)
        IupSetAttribute(dialog, "RESIZE", "NO");
    IupSetAttribute(dialog, "DEFAULTENTER", enter);
    IupSetAttribute(dialog, "DEFAULTESC", esc);
    IupSetAttribute(dialog, "PARENTDIALOG", IupGetGlobal("PARENTDIALOG"));
    IupSetAttribute(dialog, "ICON", IupGetGlobal("ICON"));
}

// The OK name is fixed, while each dialog passes its own cancel name. Both names are bound to the
// shared callbacks.
void RegisterOkCancel(const char* cancelName)
{
    qdSetFunction("iup_cb_ok", iupDlgOkCb);
    qdSetFunction(cancelName, iupDlgCancelCb);
}

// A null text is copied as an empty string. The caller frees the copy with free, and a null return
// means the allocation failed.
char* Copy(const char* text) { return strdup(text ? text : ""); }

// The double-selection memory of list dialogs: one pair for the program.
long (*gListClock)() = nullptr;
// One pair for the whole program, not reset per dialog. The same item number selected within the
// window in a later list dialog also counts as a double selection.
long gLastSelectTime = 0;
int gLastSelectItem = 0;

// Uses the clock set by iupListDialogSetClock, else clock(). The 499 threshold below is in units
// of whichever clock is in use.
long ListClock() { return gListClock ? gListClock() : static_cast<long>(clock()); }

}  // namespace

// ---- Shared callbacks ------------------------------------------------------------

int iupDlgOkCb(Ihandle* button)
{
    // IUP_CLOSE ends the IupPopup that is waiting. STATUS 1 is the OK outcome the dialog functions
    // read back.
    if (Ihandle* dialog = IupGetDialog(button))
        IupSetAttribute(dialog, "STATUS", "1");
    return IUP_CLOSE;
}

int iupDlgCancelCb(Ihandle* button)
{
    if (Ihandle* dialog = IupGetDialog(button))
        IupSetAttribute(dialog, "STATUS", "-1");
    return IUP_CLOSE;
}

// Copies the pressed button's number ("1" to "3") onto the dialog, where IupAlarm reads it after
// the popup.
int iupAlarmButtonCb(Ihandle* button)
{
    if (Ihandle* dialog = IupGetDialog(button))
        IupStoreAttribute(dialog, "_BUTTON_NUMBER", IupGetAttribute(button, "_BUTTON_NUMBER"));
    return IUP_CLOSE;
}

// A state of 0 is a deselection and is ignored. `item` is 1-based and stored 0-based; ClampInt
// keeps item - 1 from overflowing at INT_MIN.
int iupListDialogCb(Ihandle* list, char*, int item, int state)
{
    if (!state)
        return IUP_DEFAULT;
    if (Ihandle* dialog = IupGetDialog(list))
        IupSetfAttribute(dialog, "_LIST_NUMBER", "%d", ClampInt(static_cast<long long>(item) - 1));
    long now = ListClock();
    // Example: item 3 selected at clock 1000 and again at 1300 gives 300 <= 499, so the dialog
    // closes with _LIST_NUMBER 2. At 1600 it stays open, and 1600 becomes the new reference time.
    if (item == gLastSelectItem && now - gLastSelectTime <= 499)
        return IUP_CLOSE;
    gLastSelectTime = now;
    gLastSelectItem = item;
    return IUP_DEFAULT;
}

// Passing null goes back to clock().
void iupListDialogSetClock(long (*clock)()) { gListClock = clock; }

// ---- Message box -----------------------------------------------------------------

void IupMessagef(const char* title, const char* format, ...)
{
    // Text longer than 32766 characters is cut by vsnprintf. If the buffer cannot be allocated, no
    // message is shown at all.
    constexpr size_t kSize = 32767;
    std::unique_ptr<char[]> text(new (std::nothrow) char[kSize]);
    if (!text)
        return;
    if (!format) {
        IupMessage(title, "");
        return;
    }
    va_list args;
    va_start(args, format);
    vsnprintf(text.get(), kSize, format, args);
    va_end(args);
    IupMessage(title, text.get());
}

// ---- Alarm -------------------------------------------------------------------------

namespace {

// One centred label per line; a final empty line is dropped.
Ihandle* AlarmMessageBox(const char* message)
{
    // Example: "a\n\nb\n" gives labels "a", "" and "b". After the last '\n', *line is 0 and the
    // loop ends. An empty message gives an empty box.
    Ihandle* box = IupVbox(nullptr);
    IupSetAttribute(box, "MARGIN", "0x0");
    IupSetAttribute(box, "GAP", "0");
    IupSetAttribute(box, "ALIGNMENT", "ACENTER");
    const char* line = message;
    while (*line) {
        const char* end = strchr(line, '\n');
        std::string text = end ? std::string(line, end) : std::string(line);
        IupAppend(box, IupHbox(IupFill(), IupLabel(text.c_str()), IupFill(), nullptr));
        if (!end)
            break;
        line = end + 1;
    }
    return box;
}

// `action` is the callback name, `name` the handle name for default keys, and `number` the value
// IupAlarm returns.
struct AlarmButton {
    const char* action;
    const char* name;
    const char* number;
};
const AlarmButton kAlarmButtons[3] = {
    {"iup_cb_button1", "IupAlarmButton1", "1"},
    {"iup_cb_button2", "IupAlarmButton2", "2"},
    {"iup_cb_button3", "IupAlarmButton3", "3"},
};

// Gives every button the width of the widest, once the dialog is mapped.
void EqualButtonWidths(Ihandle* const* buttons)
{
    // Runs after IupMap, when the buttons have their natural sizes. Absent buttons are skipped. If
    // no width above 0 is found, nothing changes.
    int widest = 0;
    for (int i = 0; i < 3; ++i)
        if (buttons[i] && IupGetInt(buttons[i], "SIZE") > widest)
            widest = IupGetInt(buttons[i], "SIZE");
    if (widest <= 0)
        return;
    for (int i = 0; i < 3; ++i)
        if (buttons[i])
            IupSetfAttribute(buttons[i], "SIZE", "%dx", widest);
}

}  // namespace

int IupAlarm(const char* title, const char* message, const char* button1, const char* button2, const char* button3)
{
    // Returns 0 without a first button or when the message copy fails.
    if (!button1)
        return 0;
    char* copy = Copy(message);
    if (!copy)
        return 0;
    const char* titles[3] = {button1, button2, button3};
    Ihandle* buttons[3] = {nullptr, nullptr, nullptr};
    Ihandle* row = IupHbox(nullptr);
    const char* lastName = nullptr;
    // A null title skips only its own button. Titles "A", null, "C" give two buttons that return 1
    // and 3. A fill before each button and one after spread them evenly.
    for (int i = 0; i < 3; ++i) {
        if (!titles[i])
            continue;
        const AlarmButton& b = kAlarmButtons[i];
        buttons[i] = NamedButton(titles[i], b.action, b.name);
        IupSetAttribute(buttons[i], "_BUTTON_NUMBER", b.number);
        qdSetFunction(b.action, iupAlarmButtonCb);
        IupAppend(row, IupFill());
        IupAppend(row, buttons[i]);
        lastName = b.name;
    }
    IupAppend(row, IupFill());
    Ihandle* box = IupVbox(Fill("SIZE=1x"), AlarmMessageBox(copy), Fill("SIZE=1x"), row, nullptr);
    IupSetAttribute(box, "MARGIN", "10x10");
    IupSetAttribute(box, "GAP", "5");
    Ihandle* dialog = IupDialog(box);
    // Enter always presses button 1, and Esc presses the last button present.
    SetCommon(dialog, title, "IupAlarmButton1", lastName, true);
    IupMap(dialog);
    EqualButtonWidths(buttons);
    // Clears RASTERSIZE so the dialog's size is computed again with the widened buttons.
    IupSetAttribute(dialog, "RASTERSIZE", nullptr);
    QDWatch watch(dialog);
    IupPopup(dialog, -1, -1);
    int pressed = 0;
    if (watch.Alive()) {
        // 0 when the dialog closed without a button setting _BUTTON_NUMBER.
        pressed = IupGetInt(dialog, "_BUTTON_NUMBER");
        IupDestroy(dialog);
    }
    free(copy);
    return pressed;
}

// ---- List chooser ------------------------------------------------------------------

namespace {

constexpr int kMaxListItems = 999;

// Marks in: "+" for a non-zero mark, "-" for zero.
std::string MarksText(const int* marks, int n)
{
    // Example: marks {1, 0, 5} with n = 3 give "+-+".
    std::string text(static_cast<size_t>(n), '-');
    for (int i = 0; i < n; ++i)
        if (marks[i])
            text[static_cast<size_t>(i)] = '+';
    return text;
}

// Marks out: 1 where the list's VALUE holds '+', else 0 (also past its end).
void ReadMarks(Ihandle* list, int* marks, int n)
{
    // A null VALUE leaves the caller's marks unchanged. Example: VALUE "+-" with n = 3 gives 1, 0,
    // 0.
    const char* value = IupGetAttribute(list, "VALUE");
    if (!value)
        return;
    size_t length = strnlen(value, static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        marks[i] = static_cast<size_t>(i) < length && value[i] == '+' ? 1 : 0;
}

}  // namespace

int IupListDialog(int type, const char* title, int count, const char* const* items, int selected, int columns,
                  int lines, int* marks)
{
    // Example: a count of -4 or a null items array lists nothing, and a count of 1500 lists 999
    // items.
    int n = count < 0 || !items ? 0 : count > kMaxListItems ? kMaxListItems : count;
    Ihandle* list = IupList("iup_cb_lista");
    char name[16];
    for (int i = 1; i <= n; ++i) {
        snprintf(name, sizeof name, "%d", i);
        IupSetAttribute(list, name, items[i - 1]);
    }
    // Setting entry n + 1 to null ends the list after the last item. The buffer of 16 holds any
    // number up to "1000".
    snprintf(name, sizeof name, "%d", n + 1);
    IupSetAttribute(list, name, nullptr);

    RegisterOkCancel("iup_cb_cancela");
    Ihandle* ok = NamedButton(OkLabel(), "iup_cb_ok", "IupListOkButton");
    Ihandle* cancel = NamedButton(CancelLabel(), "iup_cb_cancela", "IupListCancelButton");
    Ihandle* dialog = OuterDialog(list, ButtonRow(ok, cancel));

    // Single selection. An out-of-range `selected` becomes 1. _LIST_NUMBER is preset 0-based, so
    // OK without a click returns the initial item.
    if (type == 1) {
        if (selected < 1 || selected > n)
            selected = 1;
        IupSetfAttribute(dialog, "_LIST_NUMBER", "%d", selected - 1);
        IupSetfAttribute(list, "VALUE", "%d", selected);
        qdSetFunction("iup_cb_lista", iupListDialogCb);
    } else if (type == 2 && marks) {
        IupSetAttribute(list, "MULTIPLE", "YES");
        IupStoreAttribute(list, "VALUE", MarksText(marks, n).c_str());
    }
    // Example: 5 lines give height 49, and 20 columns give width 100.
    int height = lines == 1 ? 16 : ClampInt(static_cast<long long>(lines) * 9 + 4);
    IupSetfAttribute(list, "SIZE", "%dx%d", ClampInt(static_cast<long long>(columns) * 5), height);
    SetCommon(dialog, title, "IupListOkButton", "IupListCancelButton", true);

    QDWatch watch(dialog);
    IupPopup(dialog, -1, -1);
    // A destroyed dialog returns -1 with `marks` untouched.
    if (!watch.Alive())
        return -1;
    if (type == 2 && marks)
        ReadMarks(list, marks, n);
    // STATUS is 1 for OK and -1 for cancel. With type 1, any status but -1 returns the 0-based
    // item; a close by double selection sets no STATUS and so does too.
    int result = IupGetInt(dialog, "STATUS");
    if (type == 1 && result != -1)
        result = IupGetInt(dialog, "_LIST_NUMBER");
    IupDestroy(dialog);
    return result;
}

// ---- Data-entry form ---------------------------------------------------------------

int iupDataEntry(int count, const int* maxchars, const int* visiblechars, const char* title,
                 const char* const* labels, char** values)
{
    // Returns -2 for an empty form or a missing array, before anything is built.
    if (count < 1 || !maxchars || !visiblechars || !labels || !values) {
        LogOrPrintf("iupDataEntry: refused a form of %d fields (it needs one field or more and all its arrays)\n", count);
        return -2;
    }
    std::unique_ptr<Ihandle*[]> fields(new (std::nothrow) Ihandle*[static_cast<size_t>(count)]);
    if (!fields)
        return -2;
    Ihandle* column = IupVbox(nullptr);
    for (int i = 0; i < count; ++i) {
        Ihandle* text = IupText("do_nothing");
        IupSetAttribute(text, "VALUE", values[i]);
        // Example: 10 visible characters give width 44. NC limits the characters that can be
        // typed.
        IupSetfAttribute(text, "SIZE", "%d", ClampInt(static_cast<long long>(visiblechars[i]) * 4 + 4));
        IupSetfAttribute(text, "NC", "%d", maxchars[i]);
        Ihandle* line = IupHbox(IupLabel(labels[i]), IupFill(), text, nullptr);
        IupSetAttribute(line, "MARGIN", "0x0");
        IupSetAttribute(line, "ALIGNMENT", "ACENTER");
        IupAppend(column, line);
        // The text elements are kept so their VALUE can be read after the popup, before
        // IupDestroy.
        fields[static_cast<size_t>(i)] = text;
    }
    RegisterOkCancel("iup_cb_cancel");
    Ihandle* ok = NamedButton(OkLabel(), "iup_cb_ok", "iupDataEntryOkButton");
    Ihandle* cancel = NamedButton(CancelLabel(), "iup_cb_cancel", "iupDataEntryCancelButton");
    Ihandle* dialog = OuterDialog(IupFrame(column), ButtonRow(ok, cancel));
    SetCommon(dialog, title, "iupDataEntryOkButton", "iupDataEntryCancelButton", true);

    QDWatch watch(dialog);
    IupPopup(dialog, -1, -1);
    // If the dialog was destroyed, every value becomes null and -1 is returned.
    if (!watch.Alive()) {
        for (int i = 0; i < count; ++i)
            values[i] = nullptr;
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const char* value = IupGetAttribute(fields[static_cast<size_t>(i)], "VALUE");
        // Each value is replaced on OK and on cancel alike. The copies come from strdup, and the
        // caller frees them with free.
        values[i] = value ? strdup(value) : nullptr;
    }
    int status = IupGetInt(dialog, "STATUS");
    IupDestroy(dialog);
    return status;
}

// ---- Text box ----------------------------------------------------------------------

int IupGetText(const char* title, const char* text, char** edited)
{
    Ihandle* editor = IupMultiLine("do_nothing");
    IupSetAttribute(editor, "EXPAND", "YES");
    IupSetAttribute(editor, "SIZE", "200x80");
    IupSetAttribute(editor, "VALUE", text);
    IupSetAttribute(editor, "FONT", "COURIER_NORMAL_12");
    RegisterOkCancel("iup_cb_cancela");
    Ihandle* ok = NamedButton(OkLabel(), "iup_cb_ok", "IupGetTextOkButton");
    Ihandle* cancel = NamedButton(CancelLabel(), "iup_cb_cancela", "IupGetTextCancelButton");
    Ihandle* dialog = OuterDialog(editor, ButtonRow(ok, cancel));
    // False keeps this dialog resizable, so the EXPAND editor can grow.
    SetCommon(dialog, title, "IupGetTextOkButton", "IupGetTextCancelButton", false);

    QDWatch watch(dialog);
    IupPopup(dialog, -1, -1);
    if (!watch.Alive())
        return -1;
    int status = IupGetInt(dialog, "STATUS");
    // The edited text is written only on OK and only when `edited` is non-null. The caller frees
    // it with free.
    if (status == 1 && edited)
        *edited = Copy(IupGetAttribute(editor, "VALUE"));
    IupDestroy(dialog);
    return status;
}

// ---- File chooser ------------------------------------------------------------------

int IupGetFile(char* file, size_t size)
{
    // -3 means an unusable buffer, and -2 means no chooser could be created.
    if (!file || size == 0)
        return -3;
    Ihandle* chooser = IupFileDlg();
    if (!chooser)
        return -2;
    // The directory keeps its separator (the last '/' or '\', never the
    // first character); without one the filter is "*.*".
    constexpr size_t kPartLimit = 4095;
    std::string path(file, strnlen(file, size));
    size_t cut = path.find_last_of("/\\");
    std::string directory, filter = "*.*";
    if (cut != std::string::npos && cut > 0) {
        directory = path.substr(0, cut + 1);
        filter = path.substr(cut + 1);
    }
    // Each part is cut to 4095 characters before being stored.
    directory.resize(std::min(directory.size(), kPartLimit));
    filter.resize(std::min(filter.size(), kPartLimit));
    IupStoreAttribute(chooser, "FILTER", filter.c_str());
    IupStoreAttribute(chooser, "DIRECTORY", directory.c_str());
    IupSetAttribute(chooser, "ALLOWNEW", "YES");
    IupSetAttribute(chooser, "NOCHANGEDIR", "YES");
    IupSetAttribute(chooser, "PARENTDIALOG", IupGetGlobal("PARENTDIALOG"));
    IupSetAttribute(chooser, "ICON", IupGetGlobal("ICON"));

    QDWatch watch(chooser);
    IupPopup(chooser, -1, -1);
    if (!watch.Alive())
        return -1;
    if (const char* value = IupGetAttribute(chooser, "VALUE")) {
        size_t length = strlen(value);
        // The path is copied with its terminator only when it fits. Otherwise `file` keeps its
        // input and the overflow is logged.
        if (length < size)
            memcpy(file, value, length + 1);
        else
            LogOrPrintf("IupGetFile: the chosen path of %zu bytes does not fit a buffer of %zu\n", length, size);
    }
    // The status is returned as the chooser reports it after the popup closes.
    int status = IupGetInt(chooser, "STATUS");
    IupDestroy(chooser);
    return status;
}
