// The render-driver base: colour packing, handler registration and the state
// table. A driver plug-in compiles this file in as well, since it links no
// engine component.
#include "nq/supervisor/nqgl.h"

#include <cstdio>

// All handler slots start null. A colourDepth of 0 makes PackColour give its default answer
// 0xFFFFFFFF until a real depth is set.
NQGL::NQGL()
    : colourDepth(0),
      displayWidth(0),
      displayHeight(0),
      charHandler(nullptr),
      keyHandler(nullptr),
      mouseMoveHandler(nullptr),
      mouseButtonHandler(nullptr),
      displayChangeHandler(nullptr),
      driverEventHandler(nullptr),
      charData(nullptr),
      keyData(nullptr),
      mouseMoveData(nullptr),
      mouseButtonData(nullptr),
      displayChangeData(nullptr),
      driverEventData(nullptr)
{
}

NQGL::~NQGL() = default;

void NQGL::Flip() {}

// 0xRRGGBB to a pixel of the interface's own colour depth; the second
// argument is ignored.
uint32_t NQGL::PackColour(uint32_t c, int /*unused*/)
{
    // Each channel keeps only its top bits. In 16-bit mode, 0xFF8040 keeps 5 red, 6 green and 5
    // blue bits: 0xF800 | 0x400 | 0x8 = 0xFC08. The 15-bit case keeps 5 bits each, with red at
    // bits 10 to 14. An 8-bit depth answers 255 for any colour.
    switch (colourDepth) {
    case 8:
        return 255;
    case 15:
        return ((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F);
    case 16:
        return ((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F);
    case 24:
        return c & 0xFFFFFF;
    case 32:
        return c;
    default:
        return 0xFFFFFFFF;
    }
}

// A pixel of the given depth (not the member's) back to 0xRRGGBB.
uint32_t NQGL::UnpackColour(uint32_t v, int depth)
{
    // Each channel's bits are shifted back to the top of its byte, and the low bits become zero.
    // 0xFC08 at depth 16 gives 0xF80000 | 0x8000 | 0x40 = 0xF88040, so a round trip from 0xFF8040
    // loses the low bits.
    switch (depth) {
    case 8:
        // Depth 8 prints a fixed line to standard output and answers white.
        std::puts("uhh, yeah.");
        return 0xFFFFFF;
    case 15:
        return ((v << 9) & 0xF80000) | ((v << 6) & 0xF800) | ((v & 0x1F) << 3);
    case 16:
        return ((v << 8) & 0xF80000) | ((v << 5) & 0xFC00) | ((v & 0x1F) << 3);
    case 24:
    case 32:
        // Pixels of depth 24 and 32 are returned as given, with no mask on the top byte.
        return v;
    default:
        return 0xFFFFFFFF;
    }
}

void NQGL::SetCharHandler(NQGLCharHandler fn, void* data)
{
    // The function and its data are stored together, so a handler always receives the data it was
    // registered with; none of these setters takes `lock`.
    charHandler = fn;
    charData = data;
}

void NQGL::SetKeyHandler(NQGLKeyHandler fn, void* data)
{
    keyHandler = fn;
    keyData = data;
}

void NQGL::SetMouseMoveHandler(NQGLMouseMoveHandler fn, void* data)
{
    mouseMoveHandler = fn;
    mouseMoveData = data;
}

void NQGL::SetMouseButtonHandler(NQGLMouseButtonHandler fn, void* data)
{
    mouseButtonHandler = fn;
    mouseButtonData = data;
}

void NQGL::SetDisplayChangeHandler(NQGLDisplayChangeHandler fn, void* data)
{
    displayChangeHandler = fn;
    displayChangeData = data;
}

void NQGL::SetDriverEventHandler(NQGLDriverEventHandler fn, void* data)
{
    driverEventHandler = fn;
    driverEventData = data;
}

// The base answers 0 to every code and ignores the pointer.
int NQGL::Control(int /*code*/, void* /*pointer*/) { return 0; }

// ---------------------------------------------------------------------------
// State table

namespace {

// These states are read from the driver when a proxy binds and can also be changed with SetState.
constexpr uint8_t kDriverSet = NQGL_STATE_FROM_DRIVER | NQGL_STATE_SETTABLE;

}  // namespace

// The table has 25 entries in ascending id order, with 1, 3 and 16 absent. The lookup scans
// linearly, so the order is not needed to find an entry.
const NQGLStateInfo kNQGLStates[] = {
    {0, true, kDriverSet},
    {2, true, kDriverSet},
    {4, true, kDriverSet},
    {5, false, NQGL_STATE_FROM_DRIVER},
    {6, false, NQGL_STATE_REAL_DRIVER},
    {7, false, NQGL_STATE_FORWARDED},
    {8, false, NQGL_STATE_FROM_DRIVER},
    {9, false, NQGL_STATE_SETTABLE},
    {10, false, NQGL_STATE_SETTABLE},
    {11, false, NQGL_STATE_SETTABLE},
    {12, false, NQGL_STATE_SETTABLE},
    {13, false, NQGL_STATE_SETTABLE},
    {14, true, NQGL_STATE_SETTABLE},
    {15, true, kDriverSet},
    {17, true, NQGL_STATE_FROM_DRIVER},
    {18, true, NQGL_STATE_FROM_DRIVER},
    {19, true, NQGL_STATE_FROM_DRIVER},
    {20, true, NQGL_STATE_FROM_DRIVER},
    {21, true, NQGL_STATE_FROM_DRIVER},
    {22, false, NQGL_STATE_REAL_DRIVER},
    {23, false, NQGL_STATE_REAL_DRIVER},
    {24, false, NQGL_STATE_REAL_DRIVER},
    {25, false, NQGL_STATE_SETTABLE},
    {26, false, NQGL_STATE_SETTABLE},
    {27, false, NQGL_STATE_FROM_DRIVER},
};

// The count is derived from the array, so adding an entry keeps it correct.
const int kNQGLStateCount = static_cast<int>(sizeof kNQGLStates / sizeof kNQGLStates[0]);

// The first entry with a matching id wins. Any id without an entry, including 1, 3, 16 and
// negative ids, gives null.
const NQGLStateInfo* NQGLFindState(int id)
{
    for (const NQGLStateInfo& s : kNQGLStates)
        if (s.id == id)
            return &s;
    return nullptr;
}
