// A stand-in for the in-game UI driver: exactly the hooks the element core
// calls, recording each call, plus IupOpen / IupClose. Mapping gives an
// element a dummy widget; attribute getters answer from tables the test
// fills.
#ifndef TESTS_IUP_FAKEDRIVER_H
#define TESTS_IUP_FAKEDRIVER_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "iup/iup.h"

struct FakeDriver {
    std::set<Ihandle*> live;
    // "set NAME=VALUE" (value "(null)" for null), "map TYPE", "destroy TYPE",
    // "detach TYPE", "unmap TYPE", "idle", in call order.
    std::vector<std::string> calls;
    std::map<std::string, std::string> liveValues;     // qdGetAttribute by name
    std::map<std::string, std::string> defaultValues;  // qdGetDefaultAttribute by name
    Icallback idle = nullptr;

    void Reset();
    // Calls that start with prefix, in order.
    std::vector<std::string> Calls(const std::string& prefix) const;
};

extern FakeDriver gFakeDriver;

// Raises the callback named by e's attribute `attribute` the way the driver
// does (IupGetAttribute, then IupGetFunction); IUP_DEFAULT when none.
int FakeRaise(Ihandle* e, const char* attribute);

#endif
