// The weak defaults of what the UI driver uses of the client (see
// qdclient.h).
#include "iup/qdclient.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "iup/icpi.h"
#include "nq/nqiface/nqwndmanager.h"
#include "iup/qd.h"
#include "iup/qdwidgets.h"

// ---- The client ----------------------------------------------------------------------

// The client's display size class; this weak default serves programs
// without the client (the driver's tests), and the client's own definition
// replaces it when linked.
__attribute__((weak)) int GetDisplaySizeClass() { return 5; }

// The client's last pointer position; these weak defaults (the top-left
// corner) serve programs without the client's window-event routing.
__attribute__((weak)) float GetMouseX() { return 0; }
__attribute__((weak)) float GetMouseY() { return 0; }

// The client's immediate-mode drawing; these weak defaults draw nothing
// in programs without the client.
__attribute__((weak)) void SetImmediateColor(float, float, float, float) {}
__attribute__((weak)) void DrawImmediateTriangle(NQGL*, int, int, int, int, int, int) {}
__attribute__((weak)) void DrawImmediateRect(NQGL*, int, int, int, int) {}
__attribute__((weak)) void DrawImmediateLine(NQGL*, int, int, int, int) {}
