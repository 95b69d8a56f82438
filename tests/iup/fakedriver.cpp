/*
 * Provides the qd driver hooks and IupOpen/IupClose without a real toolkit, recording what the
 * core asks of it. Most hooks append a text line such as "map label" or "set NAME=value" to
 * gFakeDriver.calls, which tests filter with Calls. Live handles are kept in a set, attribute
 * values come from two maps the test fills, and mapping simply sets the element's handle to the
 * element itself. Reset clears the calls, both value maps and the idle callback but keeps the live
 * set.
 */
#include "fakedriver.h"

#include <cstring>

#include "iup/icpi.h"
#include "iup/iupdriver.h"

FakeDriver gFakeDriver;

void FakeDriver::Reset()
{
    calls.clear();
    liveValues.clear();
    defaultValues.clear();
    idle = nullptr;
}

// Keeps the recorded calls that start with prefix, in the order they were made; an empty prefix
// returns them all.
std::vector<std::string> FakeDriver::Calls(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

// Runs the callback registered under the name stored in the attribute; when there is none it
// returns IUP_DEFAULT.
int FakeRaise(Ihandle* e, const char* attribute)
{
    Icallback cb = IupGetFunction(IupGetAttribute(e, attribute));
    return cb ? cb(e) : IUP_DEFAULT;
}

namespace {

std::string TypeOf(Ihandle* e)
{
    return e ? IupGetType(e) : "(null)";
}

// Returns a pointer into the stored string, which stays valid while that map entry is unchanged,
// or nullptr for a name that is not there.
char* Lookup(std::map<std::string, std::string>& values, const char* name)
{
    auto it = values.find(name);
    return it == values.end() ? nullptr : it->second.data();
}

char gScreenSize[] = "640x480";

}  // namespace

void qdRegisterHandle(Ihandle* e) { gFakeDriver.live.insert(e); }
void qdUnregisterHandle(Ihandle* e) { gFakeDriver.live.erase(e); }
int qdIsValidHandle(Ihandle* e) { return gFakeDriver.live.count(e) ? 1 : 0; }

int qdMapElement(Ihandle* e)
{
    gFakeDriver.calls.push_back("map " + TypeOf(e));
    e->handle = e;  // any non-null widget
    return 0;
}

int qdMapWithParent(Ihandle* e, Ihandle*)
{
    return qdMapElement(e);
}

void qdDestroy(Ihandle* e)
{
    gFakeDriver.calls.push_back("destroy " + TypeOf(e));
    e->handle = nullptr;
}

void qdDetachButton(Ihandle* e)
{
    gFakeDriver.calls.push_back("detach " + TypeOf(e));
}

// Children are unmapped before their parent, and destroy is recorded only for elements that have a
// handle.
void qdUnmapTree(Ihandle* e)
{
    for (Ihandle* c = e->firstchild; c; c = c->brother)
        qdUnmapTree(c);
    if (e->handle)
        qdDestroy(e);
}

void qdSetAttribute(Ihandle* e, const char* name, const char* value)
{
    // A null element records nothing, and a null value is recorded as "(null)".
    if (e)
        gFakeDriver.calls.push_back(std::string("set ") + name + "=" + (value ? value : "(null)"));
}

char* qdGetAttribute(Ihandle*, const char* name) { return Lookup(gFakeDriver.liveValues, name); }
char* qdGetDefaultAttribute(Ihandle*, const char* name) { return Lookup(gFakeDriver.defaultValues, name); }

// Only buttons are restricted. Their ACTIONLOCKED can never be changed, and ACTION is refused only
// once the button's own ACTIONLOCKED is "YES" and it already has its own ACTION.
int qdAttributeChangeAllowed(Ihandle* e, const char* name)
{
    if (!iupIsType(e, IUP_TYPE_BUTTON))
        return 1;
    if (iupStrCmpNoCase(name, "ACTIONLOCKED") == 0)
        return 0;
    const char* locked = iupGetOwnEnv(e, "ACTIONLOCKED");
    return !(iupStrCmpNoCase(name, "ACTION") == 0 && locked && strcmp(locked, "YES") == 0 &&
             iupGetOwnEnv(e, "ACTION"));
}

char* qdGetGlobal(const char* name)
{
    return strcmp(name, "SCREENSIZE") == 0 ? gScreenSize : nullptr;
}

// Every element reports 10 by 20, and the call returns 3.
int qdGetSize(Ihandle*, int* width, int* height)
{
    *width = 10;
    *height = 20;
    return 3;
}

int qdSetNaturalSize(Ihandle* e) { return qdGetSize(e, &e->naturalwidth, &e->naturalheight); }

int qdSetCurrentSize(Ihandle* e, int width, int height)
{
    e->currentwidth = width;
    e->currentheight = height;
    return 0;
}

void qdSetPosition(Ihandle* e, int x, int y)
{
    e->posx = x;
    e->posy = y;
}

void IupSetIdle(Icallback function)
{
    gFakeDriver.calls.push_back("idle");
    gFakeDriver.idle = function;
}

void IupOpen()
{
    iupNopInit();
    iupNamesInit();
    iupFuncInit();
    iupLexControlsInit();
    iupCpiInit();
    iupGlobalEnvInit();
    // ENGLISH is set only when no language is set yet.
    if (IupGetLanguage()[0] == 0)
        IupSetLanguage("ENGLISH");
    IupSetGlobal("VERSION", "2.4.0");
    IupSetGlobal("DRIVER", "Quorvath");
}

void IupClose()
{
    iupGlobalEnvFinish();
    iupNamesFinish();
    iupLexControlsFinish();
    iupCpiFinish();
    iupFuncFinish();
}
