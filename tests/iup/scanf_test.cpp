// iup.Scanf and iup.GetText through a Lua state with the binding open. A
// scripted modal loop plays the player: it records the texts the form
// shows, types the answers it is given and presses OK or Cancel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "iup/iuplua5/iuplua.h"
#include "iupluatest.h"
#include "iuptest.h"
#include "nq/nqiface/cmdtarget.h"
#include "nq/nqiface/nqwnd.h"
#include "quorvath2/commonlua/luahost.h"

namespace {

// PlayForm appends one entry per text field, in tree order, holding its VALUE before any answer is
// typed ("(null)" when VALUE is null), then the first multiline editor's text; tests compare the
// whole vector, so order and count matter.
std::vector<std::string> gShown;     // the field texts as the form opened
// TITLE of every label in the form, in the same tree order as the fields.
std::vector<std::string> gPrompts;
// Entry i goes into text field i; entry 0 also goes into the first multiline editor, and fields
// past the end of the vector keep their text too.
std::vector<const char*> gAnswers;   // typed into the fields in order; null keeps a text
// Handle name of the button PlayForm clicks to end the form; SetUp resets it to the OK button, and
// cancel and GetText tests name other buttons.
const char* gPress = "iupDataEntryOkButton";
// Number of forms the modal loop was asked to play; a test expecting 0 proves the call refused
// before opening any dialog.
int gRuns = 0;

// Pre-order walk below e (e itself is never tested): each child is appended before its own
// descendants, and those before later siblings, so field i and label i come in the order the
// form's tree holds them.
void Collect(Ihandle* e, IupTypeIndex type, std::vector<Ihandle*>* out)
{
    for (Ihandle* c = e->firstchild; c; c = c->brother) {
        if (iupIsType(c, type))
            out->push_back(c);
        Collect(c, type, out);
    }
}

// Clicks by sending CMD_CLICK with the button window's id to its dialog's window, as a real click
// would; a failed ASSERT_NE only returns from Press, without clicking.
void Press(const char* name)
{
    Ihandle* button = IupGetHandle(name);
    ASSERT_NE(button, nullptr);
    Ihandle* dialog = IupGetDialog(button);
    static_cast<NQWnd*>(dialog->handle)->OnCommand(static_cast<NQWnd*>(button->handle)->id, CMD_CLICK);
}

void PlayForm()
{
    ++gRuns;
    Ihandle* dialog = iupDlgListFirst();
    std::vector<Ihandle*> fields, labels;
    Collect(dialog, IUP_TYPE_TEXT, &fields);
    Collect(dialog, IUP_TYPE_LABEL, &labels);
    // Prompts are read from labels, so a title line shows up here only if it becomes a label.
    for (Ihandle* l : labels)
        gPrompts.push_back(IupGetAttribute(l, "TITLE"));
    for (size_t i = 0; i < fields.size(); ++i) {
        // Read before storing an answer, so gShown records the initial, formatted text and not
        // what was typed.
        const char* value = IupGetAttribute(fields[i], "VALUE");
        gShown.push_back(value ? value : "(null)");
        // A missing or null answer leaves the shown text in place, which is how a test keeps one
        // field's initial value while typing into another.
        if (i < gAnswers.size() && gAnswers[i])
            IupStoreAttribute(fields[i], "VALUE", gAnswers[i]);
    }
    Ihandle* editor = nullptr;
    std::vector<Ihandle*> editors;
    Collect(dialog, IUP_TYPE_MULTILINE, &editors);
    // Only the first editor is played; GetText's text goes here, so its answer is gAnswers[0] and
    // its text follows any field texts in gShown.
    if (!editors.empty() && (editor = editors[0])) {
        gShown.push_back(IupGetAttribute(editor, "VALUE"));
        if (!gAnswers.empty() && gAnswers[0])
            IupStoreAttribute(editor, "VALUE", gAnswers[0]);
    }
    // Pressed last, after the answers are stored, so an OK reads the typed texts back.
    Press(gPress);
}

class ScanfTest : public IupTest {
protected:
    // Base setup runs first; the fixture globals are file statics that survive between tests, so
    // each is reset here before the loop is installed.
    void SetUp() override
    {
        IupTest::SetUp();
        // The scratch state is opened with a script defining an empty callbackhandler and a
        // DEFAULT global before the binding is registered on it.
        ASSERT_TRUE(scratch_.Open("function callbackhandler() end\n", "DEFAULT = -2\n"));
        L = scratch_.L;
        iuplua_open(L);
        gShown.clear();
        gPrompts.clear();
        gAnswers.clear();
        gPress = "iupDataEntryOkButton";
        gRuns = 0;
        // No end-frame hook is given; PlayForm ends the form itself by pressing a button.
        qdSetModalLoop(PlayForm, nullptr);
    }
    void TearDown() override
    {
        // The loop is removed before the base teardown, so dialogs of later tests are not driven
        // by PlayForm.
        qdSetModalLoop(nullptr, nullptr);
        IupTest::TearDown();
        scratch_.Close();
    }

    // Runs code; its results as "type:value" joined by ", ", or "error: ...".
    std::string Run(const std::string& code) { return IupLuaRun(L, code, IupLuaShowTyped); }

    // Borrowed from scratch_, and valid only between SetUp and TearDown.
    lua_State* L = nullptr;

private:
    // Owns the Lua state that L points at; TearDown closes it last.
    IupLuaScratch scratch_;
};

using Strings = std::vector<std::string>;

// The first format line is the title; each later line is a prompt, two numbers, then a conversion,
// and the arguments after the format fill the fields in order, here 3 into A and "x" into B.
TEST_F(ScanfTest, FieldsShowTheirValuesAndComeBackAsNumbersAndTexts)
{
    EXPECT_EQ(Run(R"(return iup.Scanf("Pilot\nA:%5.5%d\nB:%10.10%s\n", 3, "x"))"), "number:3, string:x");
    EXPECT_EQ(gShown, (Strings{"3", "x"}));
    EXPECT_EQ(gPrompts, (Strings{"A:", "B:"}));
}

TEST_F(ScanfTest, FormsWithoutAFieldShowNothing)
{
    struct Case {
        const char* call;
        const char* result;
        int fields;   // shown; -1: no dialog
    };
    // The fourth case drops only its unterminated last line and still plays a one-field form,
    // while the fifth, ending in \r\n, opens no form at all.
    const Case cases[] = {
        {R"(return iup.Scanf("Title only\n", 1))", "", -1},
        {R"(return iup.Scanf("", 1))", "", -1},
        {R"(return iup.Scanf(12))", "", -1},
        // The last line has no newline: it is no field.
        {R"(return iup.Scanf("T\nA:%5.5%d\nB:%10.10%s", 3, "x"))", "number:3", 1},
        {R"(return iup.Scanf("T\nA:%5.5%d\nB:%10.10%s\r\n", 3, "x"))", "", -1},
        // A line without a percent sign cancels the whole call.
        {R"(return iup.Scanf("T\nA:%5.5%d\nno field here\n", 3))", "", -1},
        {R"(return iup.Scanf("T\nno field here\nA:%5.5%d\n", 3))", "", -1},
    };
    // The fixture resets the globals once per test, so each case clears gShown and gRuns itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        gShown.clear();
        gRuns = 0;
        EXPECT_EQ(Run(c.call), c.result);
        // fields = -1 demands that no form ran; any other value demands exactly one run.
        EXPECT_EQ(gRuns, c.fields < 0 ? 0 : 1);
        if (c.fields >= 0) {
            EXPECT_EQ(gShown.size(), static_cast<size_t>(c.fields));
        }
    }
}

// A non-text format raises a Lua error whose message has no position prefix, unlike GetText's
// argument error.
TEST_F(ScanfTest, NonTextFormatIsAnErrorWithoutPosition)
{
    EXPECT_EQ(Run("return iup.Scanf({})"), "error: IupScanf: incorrect arguments to function");
    EXPECT_EQ(Run("return iup.Scanf()"), "error: IupScanf: incorrect arguments to function");
}

// Each conversion text that is not exactly one allowed conversion stops
// the call before anything is shown.
TEST_F(ScanfTest, RefusedFieldLines)
{
    // Refusals cover the two numbers before the conversion as well as the conversion itself, e.g.
    // %0.5, %5.0, %-5.5 and %5%d, besides flags, length modifiers and extra text after the
    // conversion.
    const char* const lines[] = {
        "A:%5.5%n",         "A:%5.5%*d",         "A:%5.5%d%d",       "A:%5.5%%d",        "A:%5.5%hhd",
        "A:%5.5%lld",       "A:%5.5%Ld",         "A:%5.5%hf",        "A:%5.5%ls",        "A:%5.5%#d",
        "A:%5.5%0s",        "A:%5.5%+s",         "A:%5.5%q",         "A:%5.5%",          "A:%5.5%p",
        "A:%5.5%c",         "A:%5.5%d ",         "A:%5.5% d%s",      "A:%5.5%.*f",       "A:%5.5%1$d",
        "A:%0.5%d",         "A:%5.0%d",          "A:%32768.5%d",     "A:%-5.5%d",        "A:%5.5x%d",
        "A:%5%d",           "A:%5.%d",           "A:% 5.5%d",        "A:%5.5%99999d",    "A:%5.5%.99999f",
        "A:%5.5%--------------------------------d",  "A:%5.5%I64d",     "A:%5.5%zd",        "A:%5.5%jd",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        gRuns = 0;
        // The C++ text "\\n" puts a \n escape inside a single-quoted Lua string, so Lua sees real
        // newlines; 7 is the only field's initial value.
        std::string code = "return iup.Scanf('T\\n" + std::string(line) + "\\n', 7)";
        EXPECT_EQ(Run(code), "");
        EXPECT_EQ(gRuns, 0);
    }
}

// The initial text is cut to the first number: %2.2%d shows "12" of 12345, but %30.9%ld still
// shows all 20 characters of the clamped -1e30. Plain %f goes through single precision (0.1 shows
// 0.1000000015, 1e300 shows inf), while l and L keep double.
TEST_F(ScanfTest, InitialTextsAreFormattedAndCutToTheField)
{
    struct Case {
        const char* line;
        const char* value;   // Lua expression
        const char* shown;
    };
    const Case cases[] = {
        {"%5.5%d", "42", "42"},
        {"%2.2%d", "12345", "12"},
        {"%8.8%+05d", "7", "+0007"},
        {"%8.8%-4d", "7", "7   "},
        {"%8.8%x", "255", "ff"},
        {"%8.8%#X", "255", "0XFF"},
        {"%8.8%#o", "8", "010"},
        {"%10.10%u", "-1", "4294967295"},
        {"%8.8%hd", "1e10", "32767"},
        {"%8.8%hu", "-1", "65535"},
        {"%30.9%ld", "-1e30", "-9223372036854775808"},
        {"%8.8%d", "0/0", "0"},
        {"%12.12%.3e", "1234.6", "1.235e+03"},
        {"%12.12%.10f", "0.1", "0.1000000015"},
        {"%12.12%.10lf", "0.1", "0.1000000000"},
        {"%12.12%.10Lf", "0.1", "0.1000000000"},
        {"%12.12%g", "1e300", "inf"},
        {"%3.3%s", "'abcdef'", "abc"},
        {"%9.9%5s", "'ab'", "   ab"},
        {"%9.9%.2s", "'abcdef'", "ab"},
        {"%9.9%s", "12", "12"},
        {"%9.9%s", "nil", ""},
        {"%9.9%s", "{}", ""},
        {"%9.9%d", "'12'", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        gShown.clear();
        // Cancel, so no values come back and only the initial text is checked.
        gPress = "iupDataEntryCancelButton";
        std::string code = "return iup.Scanf('T\\nA:" + std::string(c.line) + "\\n', " + c.value + ")";
        EXPECT_EQ(Run(code), "");
        // One field, so exactly one shown text.
        EXPECT_EQ(gShown, (Strings{c.shown}));
    }
}

// The typed text is parsed by the field's own conversion: %d reads "010" as 10 and " 12abc" as 12;
// text outside the range (2147483648 for %d, 40000 for %hd) or with no number gives nil; and %f
// reads 0.1 with single precision.
TEST_F(ScanfTest, TypedTextsReadBackByTheConversion)
{
    struct Case {
        const char* line;
        const char* typed;
        const char* result;
    };
    const Case cases[] = {
        {"%8.8%x", "0x10", "number:16"},
        {"%8.8%x", "010", "number:8"},
        {"%8.8%i", "-0x1F", "number:-31"},
        {"%8.8%d", "010", "number:10"},
        {"%8.8%d", " 12abc", "number:12"},
        {"%8.8%d", "abc", "nil:nil"},
        {"%8.8%d", "", "nil:nil"},
        {"%12.12%d", "2147483648", "nil:nil"},
        {"%12.12%d", "-2147483648", "number:-2147483648"},
        {"%8.8%hd", "40000", "nil:nil"},
        {"%8.8%hd", "-32768", "number:-32768"},
        {"%20.20%ld", "4000000000", "number:4000000000"},
        {"%8.8%u", "-5", "number:-5"},
        {"%20.20%f", "0.1", "number:0.10000000149012"},
        {"%20.20%lf", "0.1", "number:0.1"},
        {"%20.20%Lg", "2.5e3", "number:2500"},
        {"%20.20%g", "x", "nil:nil"},
        {"%20.20%s", "  spaced  ", "string:  spaced  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " " + c.typed);
        // One answer, typed into the sole field over its initial 0.
        gAnswers = {c.typed};
        std::string code = "return iup.Scanf('T\\nA:" + std::string(c.line) + "\\n', 0)";
        EXPECT_EQ(Run(code), c.result);
    }
}

// The first call only counts results, 2, so an unparsed field yields nil in its own slot rather
// than being dropped; the null answer keeps B's initial "b".
TEST_F(ScanfTest, UnreadableFieldKeepsItsPlaceAmongTheValues)
{
    gAnswers = {"zz", nullptr};
    EXPECT_EQ(Run(R"(return select('#', iup.Scanf("T\nA:%5.5%d\nB:%5.5%s\n", 1, "b")),
                         iup.Scanf("T\nA:%5.5%d\nB:%5.5%s\n", 1, "b"))"),
              "number:2, nil:nil, string:b");
}

// Cancel yields zero results, not nil, while gRuns shows a form did open.
TEST_F(ScanfTest, CancelledFormReturnsNothing)
{
    gPress = "iupDataEntryCancelButton";
    EXPECT_EQ(Run(R"(return select('#', iup.Scanf("T\nA:%5.5%d\n", 1)))"), "number:0");
    EXPECT_EQ(gRuns, 1);
}

// GetText shows its text in a multiline editor, so gShown holds "draft" and the answer replaces
// it; OK returns 1 and the text, Cancel only -1, and a table argument fails argument checking with
// a positioned error.
TEST_F(ScanfTest, GetTextAnswersTheStatusAndTheEditedText)
{
    gPress = "IupGetTextOkButton";
    gAnswers = {"edited"};
    EXPECT_EQ(Run(R"(return iup.GetText("Notes", "draft"))"), "number:1, string:edited");
    EXPECT_EQ(gShown, (Strings{"draft"}));
    gPress = "IupGetTextCancelButton";
    EXPECT_EQ(Run(R"(return iup.GetText(nil, 42))"), "number:-1");
    EXPECT_EQ(Run(R"(return iup.GetText({}))"), "error: test:1: bad argument #1 to 'GetText' (string expected, got table)");
}

}  // namespace
