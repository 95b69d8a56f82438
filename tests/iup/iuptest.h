// A fixture with the element core open on the in-game UI driver. TearDown
// destroys every element the test left alive (roots first, so each subtree
// goes whole), closes the toolkit and frees the driver's registries, and
// puts the driver's fonts and metrics back to their start.
#ifndef TESTS_IUP_IUPTEST_H
#define TESTS_IUP_IUPTEST_H

#include <gtest/gtest.h>

#include <functional>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"
#include "iup/qdclient.h"
#include "nq/nqiface/afont.h"
#include "nq/nqiface/gdialog.h"
#include "../smallstack.h"

class IupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AFont::ResetRegistry();
        qdMetrics.fontsize = 16;
        qdCreateRegistries();
        IupOpen();
    }
    void TearDown() override
    {
        while (Ihandle* e = qdAnyLiveHandle()) {
            while (e->parent)
                e = e->parent;
            IupDestroy(e);
        }
        EXPECT_EQ(qdWndLookupSize(), 0u);
        IupClose();
        qdFreeRegistries();
    }
};

// Raises the callback named by e's attribute `attribute` the way the driver
// does (IupGetAttribute, then IupGetFunction); IUP_DEFAULT when none.
inline int RaiseCallback(Ihandle* e, const char* attribute)
{
    Icallback cb = IupGetFunction(IupGetAttribute(e, attribute));
    return cb ? cb(e) : IUP_DEFAULT;
}

#endif
