// The predefined dialogs, driven through a scripted modal loop: the script
// runs while the dialog is popped up, looks at what the dialog shows and
// clicks or selects through the dialog widget's owner commands, the way the
// widget kit reports them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "iuptest.h"
#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/nqwnd.h"

namespace {

// The script the scripted modal loop runs while a dialog is up. Each case sets it, and SetUp and
// TearDown clear it so no script leaks into the next test.
std::function<void()> gScript;
// Counts how often the modal loop was entered. Tests that expect 0 show that the call returned
// before any dialog was popped up.
int gRuns = 0;
// Set only by EndScript and never cleared there, so each case that checks it resets it first.
bool gEnded = false;
// The time FakeClock reports to the list dialog. Tests move it forward by hand to place selections
// closer or further apart in time.
long gNow = 0;

// Passed to qdSetModalLoop as the loop's body. It counts the entry, then runs the current script
// if one is set.
void RunScript()
{
    ++gRuns;
    if (gScript)
        gScript();
}
void EndScript() { gEnded = true; }
long FakeClock() { return gNow; }

// Absent attributes come back null. Mapping them to "(null)" lets them be compared as strings and
// keeps a null pointer out of std::string.
std::string Text(const char* value) { return value ? value : "(null)"; }

// The owner command a widget sends to its dialog for the element.
void Command(Ihandle* e, int code, int argument = 0)
{
    // The ASSERT macros return from this void function on failure, so a missing element or
    // unmapped widget stops the command instead of dereferencing null.
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->handle, nullptr);
    Ihandle* dialog = IupGetDialog(e);
    ASSERT_NE(dialog, nullptr);
    // The dialog's widget receives the command keyed by the element widget's id, which is how the
    // dialog tells which of its controls sent it.
    static_cast<NQWnd*>(dialog->handle)->OnCommand(static_cast<NQWnd*>(e->handle)->id, code, argument);
}

// The button is found by its global handle name. Such names exist only while their dialog does.
void Click(const char* buttonName) { Command(IupGetHandle(buttonName), CMD_CLICK); }

// The list row click: the list's selection becomes item, then its widget
// reports the click.
void Select(Ihandle* list, int item)
{
    // VALUE counts items from 1 while the row argument counts from 0. Item 2, for example, is
    // reported as row 1.
    IupSetfAttribute(list, "VALUE", "%d", item);
    Command(list, CMD_ROW_CLICK, item - 1);
}

// The elements of type in e's subtree, depth first.
void Collect(Ihandle* e, IupTypeIndex type, std::vector<Ihandle*>* out)
{
    // Only descendants are collected, never the root, and each child's subtree is visited before
    // its next sibling.
    for (Ihandle* c = e->firstchild; c; c = c->brother) {
        if (iupIsType(c, type))
            out->push_back(c);
        Collect(c, type, out);
    }
}

std::vector<Ihandle*> Find(Ihandle* root, IupTypeIndex type)
{
    std::vector<Ihandle*> out;
    Collect(root, type, &out);
    return out;
}

// The dialog being popped up (the newest).
Ihandle* Shown() { return iupDlgListFirst(); }

// Each test runs with the modal loop and the list dialog's clock replaced, and both are restored
// afterwards.
class PredialTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        gScript = nullptr;
        gRuns = 0;
        gEnded = false;
        // From here on, a popup runs RunScript instead of waiting for real input.
        qdSetModalLoop(RunScript, EndScript);
        // No earlier selection can pair with the first one of a test.
        iupListDialogSetClock(FakeClock);
        gNow = -1000000;
        // Calls the list callback once with no element while the clock reads -1000000, so whatever
        // it keeps as the last selection lies far before any time a script uses.
        iupListDialogCb(nullptr, nullptr, -1, 1);
        gNow = 1000;
    }
    void TearDown() override
    {
        // Removing the scripted loop and fake clock keeps later test suites off them. The language
        // is reset because one test here changes it.
        qdSetModalLoop(nullptr, nullptr);
        iupListDialogSetClock(nullptr);
        IupSetLanguage("ENGLISH");
        gScript = nullptr;
        IupTest::TearDown();
    }
};

// ---- Alarm ---------------------------------------------------------------------------

TEST_F(PredialTest, AlarmAnswersTheButtonPressedAndNamesEnterAndEscape)
{
    struct Case {
        const char* b2;
        const char* b3;
        const char* click;   // null: the dialog is closed another way
        int result;
        const char* esc;
    };
    // DEFAULTESC names the last button given, while DEFAULTENTER is always the first. Clicking
    // button 1 of two still answers 1, and hiding the dialog answers 0.
    const Case cases[] = {
        {nullptr, nullptr, "IupAlarmButton1", 1, "IupAlarmButton1"},
        {"No", nullptr, "IupAlarmButton2", 2, "IupAlarmButton2"},
        {"No", nullptr, "IupAlarmButton1", 1, "IupAlarmButton2"},
        {"No", "Later", "IupAlarmButton3", 3, "IupAlarmButton3"},
        {"No", "Later", nullptr, 0, "IupAlarmButton3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.click ? c.click : "hidden") + " of " + (c.b3 ? "3" : c.b2 ? "2" : "1"));
        std::string enter, esc, title;
        gEnded = false;
        // Values are read inside the script because the dialog and its handle names are gone once
        // IupAlarm returns.
        gScript = [&] {
            Ihandle* dialog = Shown();
            enter = Text(IupGetAttribute(dialog, "DEFAULTENTER"));
            esc = Text(IupGetAttribute(dialog, "DEFAULTESC"));
            title = Text(IupGetAttribute(dialog, "TITLE"));
            if (c.click)
                Click(c.click);
            else
                IupHide(dialog);
        };
        EXPECT_EQ(IupAlarm("Question", "Go on?", "Yes", c.b2, c.b3), c.result);
        EXPECT_TRUE(gEnded);
        EXPECT_EQ(enter, "IupAlarmButton1");
        EXPECT_EQ(esc, c.esc);
        EXPECT_EQ(title, "Question");
        // The names go with the dialog.
        EXPECT_EQ(IupGetHandle("IupAlarmButton1"), nullptr);
    }
}

TEST_F(PredialTest, AlarmShowsOneLabelPerLineAndTheGivenButtons)
{
    struct Case {
        const char* message;
        std::vector<std::string> lines;
    };
    // A trailing newline adds no empty label, but an inner blank line keeps one. An empty or null
    // message gives no labels at all.
    const Case cases[] = {
        {"one\ntwo\n", {"one", "two"}},
        {"a\n\nb", {"a", "", "b"}},
        {"single", {"single"}},
        {"", {}},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.message));
        std::vector<std::string> labels, buttons;
        gScript = [&] {
            for (Ihandle* l : Find(Shown(), IUP_TYPE_LABEL))
                labels.push_back(Text(IupGetAttribute(l, "TITLE")));
            for (Ihandle* b : Find(Shown(), IUP_TYPE_BUTTON))
                buttons.push_back(Text(IupGetAttribute(b, "TITLE")));
            Click("IupAlarmButton2");
        };
        EXPECT_EQ(IupAlarm(nullptr, c.message, "Yes", "No", nullptr), 2);
        EXPECT_EQ(labels, c.lines);
        EXPECT_EQ(buttons, (std::vector<std::string>{"Yes", "No"}));
    }
}

TEST_F(PredialTest, AlarmWithoutFirstButtonShowsNothing)
{
    // Without a first button the alarm answers 0 and never enters the modal loop.
    EXPECT_EQ(IupAlarm("t", "m", nullptr, "No", nullptr), 0);
    EXPECT_EQ(gRuns, 0);
}

// ---- List dialog ---------------------------------------------------------------------

const char* const kItems[] = {"alpha", "beta", "gamma"};

TEST_F(PredialTest, SingleSelectionListStartsClampedAndAnswersTheItemFromZero)
{
    struct Case {
        int selected;
        int pick;              // 0: none
        const char* button;    // null: closed another way
        int result;
        const char* startValue;
    };
    // Out-of-range starts are clamped to item 1, so 5, 0 and -4 all show "1". The answer counts
    // from 0: picking item 3 then OK gives 2, Cancel gives -1, and hiding answers the current
    // item, so start 3 gives 2.
    const Case cases[] = {
        {5, 3, "IupListOkButton", 2, "1"},
        {0, 0, "IupListOkButton", 0, "1"},
        {2, 0, "IupListOkButton", 1, "2"},
        {2, 3, "IupListCancelButton", -1, "2"},
        {3, 0, nullptr, 2, "3"},
        {-4, 2, nullptr, 1, "1"},
    };
    for (const Case& c : cases) {
        // Packs both numbers into one trace value; selected 5 with pick 3 shows as 503.
        SCOPED_TRACE(c.selected * 100 + c.pick);
        std::string value, number, size, items;
        gScript = [&] {
            Ihandle* list = Find(Shown(), IUP_TYPE_LIST).at(0);
            value = Text(IupGetAttribute(list, "VALUE"));
            // The dialog keeps the starting item from 0 here, so a start of "3" reads "2".
            number = Text(IupGetAttribute(Shown(), "_LIST_NUMBER"));
            size = Text(IupGetAttribute(list, "SIZE"));
            // Item "4" reads "(null)", which shows only the three given items were added.
            for (const char* n : {"1", "2", "3", "4"})
                items += Text(IupGetAttribute(list, n)) + " ";
            // Moves each case's first selection 100000 ticks past anything earlier, so it can
            // never pair with an older one.
            gNow += 100000;
            if (c.pick)
                Select(list, c.pick);
            if (c.button)
                Click(c.button);
            else
                IupHide(Shown());
        };
        EXPECT_EQ(IupListDialog(1, "Pick", 3, kItems, c.selected, 10, 4, nullptr), c.result);
        EXPECT_EQ(value, c.startValue);
        EXPECT_EQ(number, std::to_string(std::atoi(c.startValue) - 1));
        // The list asked for 10 columns and 4 lines shows as 50x40.
        EXPECT_EQ(size, "50x40");
        EXPECT_EQ(items, "alpha beta gamma (null) ");
    }
}

TEST_F(PredialTest, SameItemSelectedTwiceWithin499TicksClosesTheList)
{
    struct Case {
        long gap;
        int second;   // the item selected second
        bool closes;
    };
    // Pairs within 499 ticks of the same item close the list, 500 ticks is too late, and a
    // different item never closes it.
    const Case cases[] = {
        {0, 2, true}, {499, 2, true}, {500, 2, false}, {10, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gap) + " " + std::to_string(c.second));
        bool closedBySelection = false;
        gEnded = false;
        gScript = [&] {
            Ihandle* list = Find(Shown(), IUP_TYPE_LIST).at(0);
            gNow += 100000;
            Select(list, 2);
            // A single selection must not end the loop.
            EXPECT_FALSE(gEnded);
            gNow += c.gap;
            Select(list, c.second);
            closedBySelection = gEnded;
            // Cancel ends cases the selection left open, so the call answers -1.
            if (!gEnded)
                Click("IupListCancelButton");
        };
        // Closing by the double selection leaves STATUS absent: the item.
        EXPECT_EQ(IupListDialog(1, "Pick", 3, kItems, 1, 10, 1, nullptr), c.closes ? c.second - 1 : -1);
        EXPECT_EQ(closedBySelection, c.closes);
    }
}

TEST_F(PredialTest, MultipleSelectionListMarksGoInAndComeBack)
{
    struct Case {
        const char* chosen;   // the list's VALUE when the script ends; null: removed
        const char* button;
        std::vector<int> marks;
        int result;
    };
    // OK copies VALUE's "+" positions back into marks. A shorter string marks only the items it
    // covers, and Cancel leaves marks as they came in.
    const Case cases[] = {
        {"-++", "IupListOkButton", {0, 1, 1}, 1},
        {"+", "IupListOkButton", {1, 0, 0}, 1},
        {"+-+", "IupListCancelButton", {1, 0, 1}, -1},
        // Removing VALUE clears the widget's selection, which the list
        // then answers.
        {nullptr, "IupListOkButton", {0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.chosen));
        std::string multiple, value, size;
        gScript = [&] {
            Ihandle* list = Find(Shown(), IUP_TYPE_LIST).at(0);
            multiple = Text(IupGetAttribute(list, "MULTIPLE"));
            value = Text(IupGetAttribute(list, "VALUE"));
            size = Text(IupGetAttribute(list, "SIZE"));
            // Storing null removes VALUE rather than setting it.
            IupStoreAttribute(list, "VALUE", c.chosen);
            Click(c.button);
        };
        // Reset every case because the call writes into marks.
        int marks[3] = {1, 0, 1};
        // The 4-column, 1-line list shows as 20x16 and starts from marks {1, 0, 1}, which read as
        // "+-+".
        EXPECT_EQ(IupListDialog(2, "Pick", 3, kItems, 1, 4, 1, marks), c.result);
        EXPECT_EQ(multiple, "YES");
        EXPECT_EQ(value, "+-+");
        EXPECT_EQ(size, "20x16");
        EXPECT_EQ(std::vector<int>(marks, marks + 3), c.marks);
    }
}

TEST_F(PredialTest, ListCountIsCutAt999)
{
    // Every string is created before any c_str is taken, so no later growth moves the text the
    // item pointers refer to.
    std::vector<std::string> texts(1200);
    std::vector<const char*> items;
    for (size_t i = 0; i < texts.size(); ++i) {
        texts[i] = "item" + std::to_string(i + 1);
        items.push_back(texts[i].c_str());
    }
    std::string last, beyond;
    gScript = [&] {
        Ihandle* list = Find(Shown(), IUP_TYPE_LIST).at(0);
        last = Text(IupGetAttribute(list, "999"));
        beyond = Text(IupGetAttribute(list, "1000"));
        Click("IupListOkButton");
    };
    // Starting item 1200 lies past the 999 kept items, so the list starts at item 1 and OK answers
    // 0.
    EXPECT_EQ(IupListDialog(1, "Pick", 1200, items.data(), 1200, 10, 4, nullptr), 0);
    EXPECT_EQ(last, "item999");
    EXPECT_EQ(beyond, "(null)");
}

// ---- Button labels by language -----------------------------------------------------------

TEST_F(PredialTest, ButtonLabelsFollowTheLanguage)
{
    struct Case {
        const char* language;
        const char* ok;
        const char* cancel;
    };
    // Lowercase "english" gets the same labels as PORTUGUESE, so the name must match exactly.
    const Case cases[] = {
        {"ENGLISH", "OK", "Cancel"},
        {"PORTUGUESE", "Confirma", "Cancela"},
        {"english", "Confirma", "Cancela"},
    };
    struct Dialog {
        const char* okName;
        const char* cancelName;
        std::function<void()> run;
    };
    const Dialog dialogs[] = {
        {"IupListOkButton", "IupListCancelButton",
         [] { IupListDialog(1, "t", 3, kItems, 1, 5, 1, nullptr); }},
        {"IupGetTextOkButton", "IupGetTextCancelButton", [] { IupGetText("t", "x", nullptr); }},
        {"iupDataEntryOkButton", "iupDataEntryCancelButton",
         [] {
             const int max[] = {5}, visible[] = {5};
             const char* labels[] = {"A"};
             char initial[] = "v";
             char* values[] = {initial};
             // The call replaces values[0] with a new copy even when cancelled, so the copy is
             // freed here and the stack array is not.
             iupDataEntry(1, max, visible, "t", labels, values);
             free(values[0]);
         }},
    };
    for (const Case& c : cases) {
        for (const Dialog& d : dialogs) {
            SCOPED_TRACE(std::string(c.language) + " " + d.okName);
            // Set before each dialog is built. TearDown puts ENGLISH back.
            IupSetLanguage(c.language);
            std::string ok, cancel;
            gScript = [&] {
                ok = Text(IupGetAttribute(IupGetHandle(d.okName), "TITLE"));
                cancel = Text(IupGetAttribute(IupGetHandle(d.cancelName), "TITLE"));
                Click(d.cancelName);
            };
            d.run();
            EXPECT_EQ(ok, c.ok);
            EXPECT_EQ(cancel, c.cancel);
        }
    }
}

// ---- Data entry, text and file -------------------------------------------------------------

TEST_F(PredialTest, DataEntryReplacesEveryValueWithANewCopy)
{
    struct Case {
        const char* button;
        int status;
    };
    // Both buttons replace every value with a new copy. The edit to the second field is kept even
    // after Cancel.
    for (const Case& c : {Case{"iupDataEntryOkButton", 1}, Case{"iupDataEntryCancelButton", -1}}) {
        SCOPED_TRACE(c.button);
        const int max[] = {20, 3};
        const int visible[] = {10, 2};
        const char* labels[] = {"Name:", "Age:"};
        char name[] = "abc", age[] = "12";
        char* values[] = {name, age};
        std::vector<std::string> shown;
        gScript = [&] {
            for (Ihandle* t : Find(Shown(), IUP_TYPE_TEXT))
                shown.push_back(Text(IupGetAttribute(t, "VALUE")) + "|" + Text(IupGetAttribute(t, "SIZE")) + "|" +
                                Text(IupGetAttribute(t, "NC")));
            for (Ihandle* l : Find(Shown(), IUP_TYPE_LABEL))
                shown.push_back(Text(IupGetAttribute(l, "TITLE")));
            IupStoreAttribute(Find(Shown(), IUP_TYPE_TEXT).at(1), "VALUE", "42");
            Click(c.button);
        };
        EXPECT_EQ(iupDataEntry(2, max, visible, "Form", labels, values), c.status);
        // SIZE answers the mapped widget's size, as wide as asked for.
        EXPECT_EQ(shown, (std::vector<std::string>{"abc|44x18|20", "12|12x18|3", "Name:", "Age:"}));
        // The original arrays are left as they were; the results live in new heap copies that the
        // test frees.
        ASSERT_NE(values[0], name);
        ASSERT_NE(values[1], age);
        EXPECT_STREQ(values[0], "abc");
        EXPECT_STREQ(values[1], "42");
        EXPECT_STREQ(name, "abc");
        free(values[0]);
        free(values[1]);
    }
}

TEST_F(PredialTest, DataEntryRefusesAFormWithoutFields)
{
    const int max[] = {5};
    const char* labels[] = {"A"};
    char* values[] = {nullptr};
    // A count of zero or less, or a null values array, answers -2 before any dialog is shown.
    EXPECT_EQ(iupDataEntry(0, max, max, "t", labels, values), -2);
    EXPECT_EQ(iupDataEntry(-3, max, max, "t", labels, values), -2);
    EXPECT_EQ(iupDataEntry(1, max, max, "t", labels, nullptr), -2);
    EXPECT_EQ(gRuns, 0);
}

TEST_F(PredialTest, GetTextHandsBackANewCopyOnlyAfterOk)
{
    struct Case {
        const char* button;
        int status;
        const char* edited;
    };
    const Case cases[] = {
        {"IupGetTextOkButton", 1, "first line\nsecond"},
        {"IupGetTextCancelButton", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        std::string shown, font;
        gScript = [&] {
            Ihandle* editor = Find(Shown(), IUP_TYPE_MULTILINE).at(0);
            shown = Text(IupGetAttribute(editor, "VALUE"));
            font = Text(IupGetAttribute(editor, "FONT"));
            IupStoreAttribute(editor, "VALUE", "first line\nsecond");
            Click(c.button);
        };
        // Starts null, so after Cancel Text reads "(null)" unless the call wrote something.
        char* edited = nullptr;
        EXPECT_EQ(IupGetText("Notes", "draft", &edited), c.status);
        EXPECT_EQ(shown, "draft");
        EXPECT_EQ(font, "COURIER_NORMAL_12");
        EXPECT_EQ(Text(edited), Text(c.edited));
        free(edited);
    }
}

// The in-game file dialog is a plain element, not a dialog: the popup
// refuses it, so nothing is chosen and STATUS stays absent.
TEST_F(PredialTest, GetFileInTheGameChoosesNothing)
{
    char path[64] = "saves/pilot/*.sav";
    EXPECT_EQ(IupGetFile(path, sizeof path), 0);
    EXPECT_STREQ(path, "saves/pilot/*.sav");
    EXPECT_EQ(gRuns, 0);
    // A null buffer or zero size answers -3 without touching the buffer.
    EXPECT_EQ(IupGetFile(nullptr, 64), -3);
    EXPECT_EQ(IupGetFile(path, 0), -3);
    // A buffer without a terminator is read only within its size.
    char unterminated[4] = {'a', '/', 'b', 'c'};
    EXPECT_EQ(IupGetFile(unterminated, sizeof unterminated), 0);
    EXPECT_EQ(std::string(unterminated, 4), "a/bc");
}

// A script may destroy the dialog while it is up: the call reads nothing
// of it, does not destroy it again, and answers as if it was cancelled.
TEST_F(PredialTest, ADialogDestroyedWhileUpIsCancelled)
{
    // These outputs are checked only after every case has run, to show that no destroyed dialog
    // wrote anything back.
    char* values[2] = {nullptr, nullptr};
    char* edited = nullptr;
    int marks[3] = {1, 0, 1};
    const struct {
        const char* name;
        std::function<int()> run;
        int result;
    } cases[] = {
        {"alarm", [] { return IupAlarm("t", "m", "Yes", "No", nullptr); }, 0},
        {"single list",
         [] {
             const char* items[] = {"a", "b", "c"};
             return IupListDialog(1, "L", 3, items, 2, 10, 3, nullptr);
         },
         -1},
        {"multiple list",
         [&] {
             const char* items[] = {"a", "b", "c"};
             return IupListDialog(2, "L", 3, items, 1, 10, 3, marks);
         },
         -1},
        {"data entry",
         [&] {
             static const int max[2] = {10, 10};
             static const char* const labels[2] = {"x", "y"};
             char first[] = "one", second[] = "two";
             values[0] = first;
             values[1] = second;
             return iupDataEntry(2, max, max, "Form", labels, values);
         },
         -1},
        {"text box", [&] { return IupGetText("Notes", "draft", &edited); }, -1},
        {"message",
         [] {
             IupMessage("t", "line");
             return 0;
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        // Destroys the dialog on the first run. Counting runs shows the loop is not entered again
        // after that.
        gScript = [&] {
            ++runs;
            IupDestroy(Shown());
        };
        EXPECT_EQ(c.run(), c.result);
        EXPECT_EQ(runs, 1);
        // No handle is left alive, so nothing the dialog made outlived the call.
        EXPECT_EQ(qdAnyLiveHandle(), nullptr);
    }
    EXPECT_EQ(values[0], nullptr);
    EXPECT_EQ(values[1], nullptr);
    EXPECT_EQ(edited, nullptr);
    // Marks 0 and 2 keep their incoming 1s, so the multiple list wrote nothing back.
    EXPECT_EQ(marks[0], 1);
    EXPECT_EQ(marks[2], 1);
}

}  // namespace
