#include <gtest/gtest.h>

#include "iup/icpi.h"
#include "iuptest.h"

namespace {

using FocusTest = IupTest;

// A dialog around a vbox of three buttons, mapped.
struct ThreeButtons {
    Ihandle* a = IupButton("A", nullptr);
    Ihandle* b = IupButton("B", nullptr);
    Ihandle* c = IupButton("C", nullptr);
    Ihandle* box = IupVbox(a, b, c, nullptr);
    Ihandle* dialog = IupDialog(box);
    ThreeButtons() { IupShow(dialog); }
};

TEST_F(FocusTest, FieldsFollowTheTreeAndWrapWithinTheDialog)
{
    ThreeButtons d;
    EXPECT_EQ(IupNextField(d.a), d.b);
    EXPECT_EQ(IupGetFocus(), d.b);
    EXPECT_EQ(IupNextField(d.c), d.a);
    EXPECT_EQ(IupGetFocus(), d.a);
    EXPECT_EQ(IupPreviousField(d.a), d.c);
    EXPECT_EQ(IupGetFocus(), d.c);
    EXPECT_EQ(IupPreviousField(d.c), d.b);
    // A container's next field is its first one.
    EXPECT_EQ(IupNextField(d.box), d.a);
    EXPECT_EQ(iupFindFocusable(d.dialog), d.a);
    EXPECT_EQ(IupNextField(nullptr), nullptr);
    EXPECT_EQ(IupPreviousField(nullptr), nullptr);
    // A destroyed element no longer holds the focus.
    IupSetFocus(d.b);
    IupDestroy(d.dialog);
    EXPECT_EQ(IupGetFocus(), nullptr);
}

TEST_F(FocusTest, InactiveHiddenAndNonFieldElementsAreSkipped)
{
    Ihandle* label = IupLabel("L");
    Ihandle* first = IupText(nullptr);
    Ihandle* inactive = IupButton("off", nullptr);
    Ihandle* hidden = IupToggle("hidden", nullptr);
    Ihandle* last = IupList(nullptr);
    Ihandle* dialog = IupDialog(IupHbox(label, first, IupFill(), inactive, hidden, last, nullptr));
    IupSetAttribute(inactive, "ACTIVE", "NO");
    IupSetAttribute(hidden, "VISIBLE", "OFF");
    IupShow(dialog);

    EXPECT_EQ(iupIsFocusable(first), 1);
    EXPECT_EQ(iupIsFocusable(inactive), 0);
    EXPECT_EQ(iupIsFocusable(hidden), 0);
    EXPECT_EQ(iupIsFocusable(label), 0);
    EXPECT_EQ(IupNextField(first), last);
    EXPECT_EQ(IupNextField(last), first);
    EXPECT_EQ(IupPreviousField(first), last);

    // A label is not in the cycle: no previous field, the focus stays.
    EXPECT_EQ(IupGetFocus(), last);
    EXPECT_EQ(IupPreviousField(label), nullptr);
    EXPECT_EQ(IupGetFocus(), last);
    // Asked to focus an element that cannot take it, the focus moves on.
    EXPECT_EQ(IupSetFocus(label), nullptr);
    EXPECT_EQ(IupGetFocus(), first);
    EXPECT_EQ(IupSetFocus(last), first);
}

TEST_F(FocusTest, OnlyTheSelectedToggleOfARadioIsAField)
{
    Ihandle* one = IupToggle("1", nullptr);
    Ihandle* two = IupToggle("2", nullptr);
    Ihandle* three = IupToggle("3", nullptr);
    Ihandle* after = IupButton("after", nullptr);
    Ihandle* radio = IupRadio(IupVbox(one, two, three, nullptr));
    Ihandle* dialog = IupDialog(IupVbox(radio, after, nullptr));
    IupShow(dialog);
    IupSetAttribute(two, "VALUE", "ON");
    IupSetAttribute(one, "VALUE", "OFF");
    IupSetAttribute(three, "VALUE", "OFF");

    EXPECT_EQ(iupFindFocusable(radio), two);
    EXPECT_EQ(IupNextField(after), two);
    EXPECT_EQ(IupNextField(two), after);
    EXPECT_EQ(IupPreviousField(after), two);
}

TEST_F(FocusTest, NoFieldsNoAnswer)
{
    Ihandle* label = IupLabel("only");
    Ihandle* dialog = IupDialog(IupVbox(label, IupFill(), nullptr));
    Ihandle* unmapped = IupButton("later", nullptr);
    IupShow(dialog);
    Ihandle* before = IupGetFocus();
    EXPECT_EQ(IupNextField(label), nullptr);
    EXPECT_EQ(IupPreviousField(label), nullptr);
    // The focus stays where showing the dialog put it.
    EXPECT_EQ(IupGetFocus(), before);
    EXPECT_TRUE(before == nullptr || before == dialog);
    // An element that is not mapped is no field and takes no focus.
    EXPECT_EQ(iupIsFocusable(unmapped), 0);
    EXPECT_EQ(IupSetFocus(unmapped), nullptr);
    EXPECT_EQ(IupNextField(unmapped), nullptr);
}

// A matrix (a user element of the class registered as "matrix") can take
// the focus, which goes to its content list, but the walk never finds
// elements of the game's classes, so the field order passes it by. A tree
// (another game class) and a plain user element take no focus.
TEST_F(FocusTest, AMatrixCanTakeTheFocusButTheWalkPassesItBy)
{
    IupMatrixOpen();
    IupTreeOpen();
    Ihandle* matrix = IupMatrix(nullptr);
    Ihandle* before = IupButton("Before", nullptr);
    Ihandle* after = IupButton("After", nullptr);
    Ihandle* dialog = IupDialog(IupVbox(before, matrix, after, nullptr));
    ASSERT_EQ(matrix->iclass, iupCpiGetClass("matrix"));
    EXPECT_EQ(iupIsFocusable(matrix), 0);  // not mapped
    IupShow(dialog);
    ASSERT_NE(matrix->handle, nullptr);

    Ihandle* tree = IupUser();
    Ihandle* plain = IupUser();
    tree->iclass = iupCpiGetClass("tree");
    for (Ihandle* e : {tree, plain})
        e->handle = matrix->handle;
    EXPECT_EQ(iupIsFocusable(tree), 0);
    EXPECT_EQ(iupIsFocusable(plain), 0);
    for (Ihandle* e : {tree, plain})
        e->handle = nullptr;

    EXPECT_EQ(iupIsFocusable(matrix), 1);
    EXPECT_EQ(iupFindFocusable(matrix), nullptr);
    IupSetFocus(matrix);
    EXPECT_EQ(IupGetFocus(), matrix);
    EXPECT_EQ(IupNextField(before), after);
    EXPECT_EQ(IupNextField(matrix), after);

    IupSetAttribute(matrix, "ACTIVE", "NO");
    EXPECT_EQ(iupIsFocusable(matrix), 0);
    IupSetAttribute(matrix, "ACTIVE", "YES");
    IupSetAttribute(matrix, "VISIBLE", "OFF");
    EXPECT_EQ(iupIsFocusable(matrix), 0);
}

}  // namespace
