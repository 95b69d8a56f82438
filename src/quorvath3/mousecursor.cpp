// The client's mouse cursor (see mousecursor.h).
#include "quorvath3/mousecursor.h"

#include <iterator>

#include "iup/qd.h"
#include "nq/nqiface/gmouse.h"

namespace {

// One row per cursor number: the arrow's tip is its top-left pixel, the
// drag effects use the cross around its centre. Windows beyond 2000 x 1200
// take the large set.
const char* const kSmallCursors[] = {"images/cursors/arrow.png", "images/cursors/cross.png",
                                     "images/cursors/cross.png", "images/cursors/cross.png",
                                     "images/cursors/cross.png", nullptr};
const char* const kLargeCursors[] = {"images/cursors/arrow_large.png", "images/cursors/cross_large.png",
                                     "images/cursors/cross_large.png", "images/cursors/cross_large.png",
                                     "images/cursors/cross_large.png", nullptr};
const float kHotspots[] = {0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
static_assert(std::size(kHotspots) == 2 * (std::size(kSmallCursors) - 1));
static_assert(std::size(kSmallCursors) == std::size(kLargeCursors));

GMouse* g_cursor = nullptr;
bool g_mouseDriven = true;

}  // namespace

void CreateMouseCursor(int windowWidth, int windowHeight)
{
    DeleteMouseCursor();
    bool small = windowWidth < 2001 || windowHeight < 1201;
    g_cursor = new GMouse(small ? kSmallCursors : kLargeCursors, kHotspots);
    g_cursor->SetCursor(0);
    g_mouseDriven = true;
    qdSetDragCursor(g_cursor);
}

void DeleteMouseCursor()
{
    if (!g_cursor)
        return;
    qdSetDragCursor(nullptr);
    delete g_cursor;
    g_cursor = nullptr;
}

GMouse* GetMouseCursor() { return g_cursor; }
bool IsCursorMouseDriven() { return g_mouseDriven; }
void SetCursorMouseDriven(bool on) { g_mouseDriven = on; }

void DrawMouseCursor(NQGL* gl)
{
    if (g_cursor && gl)
        g_cursor->Draw(gl);
}
