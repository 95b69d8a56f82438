/*
 * Tests the callback registry, where functions are looked up by name and an "iup-default" entry
 * catches every other name except "iup-idle". They also test the element name registry, which
 * keeps forward entries (name to element) and one reverse entry per element (element to its latest
 * name), and the key name table. Each case runs on the IupTest fixture, which sets up and tears
 * down the toolkit around it.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "iuptest.h"

namespace {

// The three stubs have different bodies, so each registration can be told apart by the pointer
// that IupGetFunction returns.
int StubA(Ihandle*) { return 1; }
int StubB(Ihandle*) { return 2; }
int DefaultStub(Ihandle*) { return 99; }

using CallbackTest = IupTest;

TEST_F(CallbackTest, RegisteredNamesFallBackToTheDefaultExceptIdle)
{
    // IupSetFunction returns the function the name held before, or nullptr when the name is new.
    EXPECT_EQ(IupSetFunction("button_action", StubA), nullptr);
    EXPECT_EQ(IupGetFunction("button_action"), StubA);
    EXPECT_EQ(IupGetFunction("unregistered"), nullptr);
    // A lookup that finds nothing still records the name it was asked for.
    EXPECT_STREQ(iupGetLastFunctionName(), "unregistered");
    EXPECT_EQ(IupGetFunction(nullptr), nullptr);

    // Once "iup-default" is registered, unknown names resolve to it, but "iup-idle" does not (next
    // check).
    IupSetFunction("iup-default", DefaultStub);
    EXPECT_EQ(IupGetFunction("unregistered"), DefaultStub);
    EXPECT_EQ(IupGetFunction("iup-idle"), nullptr);

    EXPECT_EQ(IupSetFunction("button_action", StubB), StubA);
    // Clearing returns the old function. The name then counts as unregistered, so lookup falls
    // back to the default.
    EXPECT_EQ(IupSetFunction("button_action", nullptr), StubB);
    EXPECT_EQ(IupGetFunction("button_action"), DefaultStub);
}

TEST_F(CallbackTest, IdleRegistrationIsKeptButNothingRunsIt)
{
    // The game loop drives the interface: the driver's IupSetIdle ignores it.
    IupSetFunction("iup-idle", StubA);
    EXPECT_EQ(IupGetFunction("iup-idle"), StubA);
    // Both loop calls return 0 at once while the idle function stays registered.
    EXPECT_EQ(IupMainLoop(), 0);
    EXPECT_EQ(IupLoopStep(), 0);
    IupSetFunction("iup-idle", nullptr);
    EXPECT_EQ(IupGetFunction("iup-idle"), nullptr);
}

using NameTest = IupTest;

TEST_F(NameTest, ForwardAndReverseEntries)
{
    Ihandle* b = IupButton("Ok", nullptr);
    // The returned value is the element that held the name before, nullptr here.
    EXPECT_EQ(IupSetHandle("okbutton", b), nullptr);
    EXPECT_EQ(IupGetHandle("okbutton"), b);
    EXPECT_STREQ(IupGetName(b), "okbutton");

    // A second name takes over the reverse entry, and the first name still leads forward to b.
    IupSetHandle("second", b);
    EXPECT_STREQ(IupGetName(b), "second");
    EXPECT_EQ(IupGetHandle("okbutton"), b);
    EXPECT_EQ(IupGetHandle("second"), b);

    // Clearing the name held by the reverse entry leaves b with no name from IupGetName.
    EXPECT_EQ(IupSetHandle("second", nullptr), b);
    EXPECT_EQ(IupGetHandle("second"), nullptr);
    EXPECT_EQ(IupGetName(b), nullptr);
    EXPECT_EQ(IupSetHandle("never", nullptr), nullptr);
    EXPECT_EQ(IupGetHandle(nullptr), nullptr);
}

TEST_F(NameTest, DestroyingRemovesEveryNameAndKeepsOthersNames)
{
    Ihandle* a = IupButton("A", nullptr);
    Ihandle* b = IupButton("B", nullptr);
    IupSetHandle("shared", a);
    IupSetHandle("first", a);
    IupSetHandle("last", a);
    // Destroying a removes only the names that still lead to a, so "shared", now b's, survives.
    IupSetHandle("shared", b);  // a keeps its reverse entry "last"
    IupDestroy(a);
    EXPECT_EQ(IupGetHandle("first"), nullptr);
    EXPECT_EQ(IupGetHandle("last"), nullptr);
    EXPECT_EQ(IupGetHandle("shared"), b);
    EXPECT_STREQ(IupGetName(b), "shared");

    Ihandle* c = IupButton("C", nullptr);
    IupSetHandle("taken", c);
    // Only forward entries still pointing at the destroyed element are dropped, so "taken" keeps
    // leading to b.
    IupSetHandle("taken", b);  // c's reverse entry still says "taken"
    IupDestroy(c);
    EXPECT_EQ(IupGetHandle("taken"), b);
}

// Names set, moved between elements, cleared, and elements destroyed (their
// records reused by new ones) in a long mixed run: after every step each
// name leads where the last setting put it, and nowhere once its element is
// gone or the name was cleared.
TEST_F(NameTest, NamesStayRightThroughMixedChanges)
{
    const char* const kNames[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    constexpr int kNameCount = 8, kElementCount = 5;
    Ihandle* elements[kElementCount];
    for (Ihandle*& e : elements)
        e = IupLabel("x");
    // The model is the expected registry state, checked against the toolkit after every step.
    std::map<std::string, int> model;  // name -> index of its element
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, using the bits from 16 up, gives the same 3000
    // steps on every run.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 3000; ++step) {
        // op 0-5 sets a name (60%), 6-7 clears one (20%), and 8-9 destroys and replaces an element
        // (20%).
        uint32_t op = next(10);
        int name = static_cast<int>(next(kNameCount));
        int index = static_cast<int>(next(kElementCount));
        if (op < 6) {
            IupSetHandle(kNames[name], elements[index]);
            model[kNames[name]] = index;
        } else if (op < 8) {
            IupSetHandle(kNames[name], nullptr);
            model.erase(kNames[name]);
        } else {
            IupDestroy(elements[index]);
            elements[index] = IupLabel("x");
            // Every modelled name that led to the destroyed element is gone.
            for (auto it = model.begin(); it != model.end();)
                it = it->second == index ? model.erase(it) : std::next(it);
        }
        for (const char* n : kNames) {
            auto it = model.find(n);
            ASSERT_EQ(IupGetHandle(n), it == model.end() ? nullptr : elements[it->second])
                << "name " << n << " after step " << step;
        }
        // The buffer has one slot more than there are names, so the count is never cut short by
        // its size.
        char* all[kNameCount + 1];
        ASSERT_EQ(IupGetAllNames(all, kNameCount + 1), static_cast<int>(model.size())) << "step " << step;
    }
    for (Ihandle* e : elements)
        IupDestroy(e);
}

TEST_F(NameTest, ListingNamesAndDialogs)
{
    Ihandle* d = IupDialog(nullptr);
    Ihandle* l = IupLabel("x");
    IupSetHandle("dlg", d);
    IupSetHandle("lbl", l);
    // The last slot starts non-null, so the check below shows that a terminating nullptr is
    // written after the two names.
    char* names[3] = {nullptr, nullptr, reinterpret_cast<char*>(1)};
    EXPECT_EQ(IupGetAllNames(names, 3), 2);
    EXPECT_EQ(names[2], nullptr);
    // With room for one, only one name is returned.
    EXPECT_EQ(IupGetAllNames(names, 1), 1);
    // Only d is a dialog, so one name is listed and the next slot is cleared.
    EXPECT_EQ(IupGetAllDialogs(names, 3), 1);
    EXPECT_STREQ(names[0], "dlg");
    EXPECT_EQ(names[1], nullptr);
}

TEST(KeyTable, NamesAndCodes)
{
    struct {
        const char* name;
        int code;
    } cases[] = {{"K_cA", 1}, {"K_ESC", 27}, {"K_semicolon ", 59}, {"K_mZ", 300}, {"K_F12", 3951},
                 {"K_mF12", 396}, {"K_cMIDDLE", 399}, {"K_m9", 384}, {"K_sDEL", 467}, {"K_tilde", 126}};
    for (const auto& c : cases) {
        EXPECT_EQ(iupKeyNameToCode(c.name), c.code) << c.name;
        EXPECT_STREQ(iupKeyCodeToName(c.code), c.name) << c.code;
    }
    EXPECT_EQ(iupKeyNameToCode("K_semicolon"), 'K');
    EXPECT_STREQ(iupKeyCodeToName(96), "K_grave");
    EXPECT_STREQ(iupKeyCodeToName(200), "\xc8");

    int rows = 0;
    // The callback counts table rows through the data pointer.
    iupKeyForEach([](const char*, int, void* data) { ++*static_cast<int*>(data); }, &rows);
    EXPECT_EQ(rows, 259);
}

}  // namespace
