// A fixture with the element core open on the fake driver. TearDown destroys
// every element the test left alive (roots first, so each subtree goes
// whole), closes the core, and checks that nothing stayed in the live set.
#ifndef TESTS_IUP_IUPTEST_H
#define TESTS_IUP_IUPTEST_H

#include <gtest/gtest.h>

#include "fakedriver.h"
#include "iup/iup.h"
#include "iup/iupdriver.h"

class IupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gFakeDriver.Reset();
        IupOpen();
    }
    void TearDown() override
    {
        while (!gFakeDriver.live.empty()) {
            Ihandle* e = *gFakeDriver.live.begin();
            while (e->parent)
                e = e->parent;
            IupDestroy(e);
        }
        IupClose();
    }
};

#endif
