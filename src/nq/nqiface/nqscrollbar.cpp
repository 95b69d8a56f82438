// The scroll bar (see nqscrollbar.h).
#include "nq/nqiface/nqscrollbar.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "nq/kernel/clock.h"
#include "nq/kernel/inifile.h"
#include "nq/nqiface/nqifaceclient.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Source path printed in the range-breach report from RangeAllowed.
constexpr const char* kSourcePath = "nq/nqiface/nqscrollbar";
constexpr uint32_t kPartTextureFlags = 0xe8000110;
constexpr uint32_t kQuadKind = 0x4005;
constexpr uint32_t kPartMaterialFlags = 45;
// Animate fires a held button's repeat once the timer reaches this delay, then subtracts only the
// interval. The first repeat comes at 0.38 s; the timer falls to 0.33 and each further repeat
// follows 0.05 s later.
constexpr float kRepeatDelay = 0.38000003f;
constexpr float kRepeatInterval = 0.05f;
// One fling step is 1/30 s. Animate applies at most one step per call and carries the remainder.
constexpr float kFlingStep = 0.033333335f;
// Length of each end cap of the track and thumb along the bar. RebuildQuads halves it for a thumb
// shorter than two caps.
constexpr float kCap = 8;

// Default skin file for each Part, in enum order. The constructor joins each one to the skin
// directory.
constexpr const char* kPartFiles[NQScrollBar::PART_COUNT] = {
    "scrollbar_background.png",  "scrollbar_button_up.png",     "scrollbar_button_down.png",
    "scrollbar_button.png",      "scrollbar_button_up_sel.png", "scrollbar_button_down_sel.png",
};

// Shared by every caller of the getter and setter below and tied to no bar.
float s_uiDefaultFontSize = 16;

// x in the low half, y in the high half of a command argument.
void Unpack(CmdArg arg, float* x, float* y)
{
    *x = std::bit_cast<float>(static_cast<uint32_t>(arg.bits));
    *y = std::bit_cast<float>(static_cast<uint32_t>(static_cast<uint64_t>(arg.bits) >> 32));
}

}  // namespace

float GetUIDefaultFontSize() { return s_uiDefaultFontSize; }
void SetUIDefaultFontSize(float size) { s_uiDefaultFontSize = size; }

// The buffer is emptied first, then the skin key is read with "images/station/" as the default.
// The result is used as a bare prefix, so a value without a trailing slash runs straight into the
// file name.
void GetSkinDirectory(char* buffer, unsigned size)
{
    buffer[0] = 0;
    GetNQIniFuncs()->GetString("Quorvath", "skin", "images/station/", buffer, size, NQSupervisor::SettingsFile());
}

NQScrollBar::NQScrollBar(CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent, WK_SCROLLBAR), m_positions{}, m_texcoords{}, m_flingvelocity(0), m_flingtime(0),
      m_dragreference(0), m_lastdragtime(0), m_orientation(0), m_trackstart(0), m_trackend(0), m_thumbstart(0),
      m_thumbend(0), m_tracklength(0), m_pressstate(0), m_grabvalue(0), m_grabposition(0), m_nobuttons(0),
      m_fraction(1), m_page(1), minpos(0), maxpos(0), m_value(0), m_hoverpart(0), m_repeattimer(0)
{
    // Each part material starts zeroed with white diffuse and the part flags, then loads its skin
    // image through SetPartImage.
    m_flags = WF_FOCUSABLE | WF_SHOWN;
    // A 901-byte skin path plus a file name fits the 1024-byte name buffer; snprintf truncates
    // anything longer.
    char skin[901];
    GetSkinDirectory(skin, sizeof skin);
    for (int part = 0; part < PART_COUNT; ++part) {
        NQMaterial& m = m_materials[part];
        memset(&m, 0, sizeof m);
        std::fill(m.diffuse, m.diffuse + 4, 1.0f);
        m.flags = kPartMaterialFlags;
        char name[1024];
        snprintf(name, sizeof name, "%s%s", skin, kPartFiles[part]);
        SetPartImage(part, name);
    }
    // Quads 0-2 use the track, 3 the first button, 4 the second and 5-7 the thumb; Draw later
    // switches quads 3 and 4 to the hot parts. Each quad points at its own row of m_positions and
    // m_texcoords, so rebuilding those arrays needs no change to the quads.
    static const int kQuadMaterial[8] = {TRACK, TRACK, TRACK, FIRST, SECOND, THUMB, THUMB, THUMB};
    for (int q = 0; q < 8; ++q) {
        memset(&m_quads[q], 0, sizeof m_quads[q]);
        m_quads[q].material = &m_materials[kQuadMaterial[q]];
        m_quads[q].kind = kQuadKind;
        m_quads[q].count = 4;
        m_quads[q].data.strip = {&m_positions[q][0][0], nullptr, &m_texcoords[q][0][0], nullptr};
    }
}

// Textures are released only while a supervisor exists. Capture is released here only for the
// button-repeat states 2 and 3.
NQScrollBar::~NQScrollBar()
{
    for (NQMaterial& m : m_materials)
        if (m.texturemap && CurrentSupervisor())
            CurrentSupervisor()->ReleaseTexture(m.texturemap);
    DisableUpdates();
    if (m_pressstate >= 2)
        ReleaseCapture();
}

void NQScrollBar::SetPartImage(int part, const char* name)
{
    // An out-of-range part is ignored. With a null or empty name, or no supervisor, the part loses
    // its old texture and ends up untextured.
    if (part < 0 || part >= PART_COUNT)
        return;
    NQSupervisor* sv = CurrentSupervisor();
    NQTexture* texture = name && *name && sv ? sv->GetTexture(name, kPartTextureFlags) : nullptr;
    NQMaterial& m = m_materials[part];
    if (m.texturemap && sv)
        sv->ReleaseTexture(m.texturemap);
    m.texturemap = texture;
}

// ---------------------------------------------------------------------------
// Range and value

bool NQScrollBar::RangeAllowed(float min, float max) const
{
    // Equal bounds are allowed; they give a fraction of 1 and a thumb that fills the track.
    if (max >= min)
        return true;
    // A script can ask for this through a canvas range; reported like a
    // breached invariant, but the bar keeps its range instead of stopping.
    printf("\nAssertion failed!\n%s:%u\nExpression: %s\n", kSourcePath, unsigned(__LINE__), "maxpos>=minpos");
    // Flushed so the report appears at once even when stdout is buffered.
    fflush(stdout);
    return false;
}

void NQScrollBar::Recompute()
{
    // A page not above zero (NaN included) or above maxpos becomes maxpos. For example, min 0, max
    // 100 and page 25 give fraction 0.25, while page 0 becomes 100 with fraction 1. The value is
    // reset to minpos without a command to the owner.
    if (m_page > maxpos || !(m_page > 0))
        m_page = maxpos;
    m_fraction = maxpos == minpos ? 1.0f : m_page / (maxpos - minpos);
    m_value = minpos;
    PlaceThumb();
}

void NQScrollBar::SetRange(float min, float max, float page)
{
    // A rejected range leaves bounds, page and value untouched.
    if (!RangeAllowed(min, max))
        return;
    minpos = min;
    maxpos = max;
    m_page = page;
    Recompute();
}

void NQScrollBar::SetPos(float value)
{
    // Out-of-range values are clamped rather than rejected, and the owner is not notified.
    m_value = std::clamp(value, minpos, maxpos);
    PlaceThumb();
}

// ---------------------------------------------------------------------------
// Geometry

void NQScrollBar::SetPosition(float x, float y)
{
    NQWnd::SetPosition(x, y);
    Layout(m_pos[0], m_pos[1], m_size[0], m_size[1]);
}

void NQScrollBar::SetSize(float width, float height)
{
    NQWnd::SetSize(width, height);
    Layout(m_pos[0], m_pos[1], m_size[0], m_size[1]);
}

void NQScrollBar::UpdateClipRects()
{
    RebuildQuads();
    NQWnd::UpdateClipRects();
}

void NQScrollBar::Layout(float x, float y, float w, float h)
{
    // The bar is vertical (0) only when strictly taller than wide. With buttons, each button takes
    // a square of the bar's thickness: a 16 x 200 bar at y 10 gets a track from 26 to 194. If that
    // leaves less than one thickness, the track becomes the middle third: 16 x 40 at y 10 gives
    // 23.3 to 36.7.
    m_orientation = w < h ? 0 : 1;
    const float start = m_orientation ? x : y, length = m_orientation ? w : h, thickness = m_orientation ? h : w;
    if (m_nobuttons == 1) {
        m_trackstart = start;
        m_trackend = start + length;
    } else {
        m_trackstart = start + thickness;
        m_trackend = start + length - thickness;
        if (m_trackend - m_trackstart < thickness) {
            m_trackstart = start + length / 3;
            m_trackend = start + length - length / 3;
        }
    }
    m_tracklength = m_trackend - m_trackstart;
    m_fraction = maxpos == minpos ? 1.0f : m_page / (maxpos - minpos);
    m_value = std::clamp(m_value, minpos, maxpos);
    PlaceThumb();
}

void NQScrollBar::PlaceThumb()
{
    // The thumb is m_fraction of the track long and slides over the rest. With track 26..194,
    // range 0..100, fraction 0.25 and value 50, it starts at 26 + 50 * 0.75 * 168 / 100 = 89 and
    // ends at 89 + 42 = 131.
    m_thumbstart = m_trackstart;
    if (m_fraction != 1 && maxpos != minpos)
        m_thumbstart += (m_value - minpos) * (1 - m_fraction) * m_tracklength / (maxpos - minpos);
    m_thumbend = m_thumbstart + m_fraction * m_tracklength;
    RebuildQuads();
}

// One quad from along0 to along1 across the whole bar, with the texture's
// along coordinate running from tex0 to tex1 (the image's v; a horizontal bar
// shows its images transposed).
void NQScrollBar::SetQuad(int index, float along0, float along1, float tex0, float tex1)
{
    // A vertical bar passes ClipQuad orientation code 0 with the texture across the width. A
    // horizontal one swaps tex0 and tex1 and passes code 2.
    if (m_orientation == 0) {
        const float rect[4] = {m_pos[0], along0, m_pos[0] + m_size[0], along1};
        const float tex[4] = {0, tex0, 1, tex1};
        ClipQuad(rect, tex, m_clip, 0, m_positions[index], m_texcoords[index]);
    } else {
        const float rect[4] = {along0, m_pos[1], along1, m_pos[1] + m_size[1]};
        const float tex[4] = {0, tex1, 1, tex0};
        ClipQuad(rect, tex, m_clip, 2, m_positions[index], m_texcoords[index]);
    }
}

void NQScrollBar::RebuildQuads()
{
    const float start = Along(m_pos[0], m_pos[1]), end = start + Along(m_size[0], m_size[1]);
    // The track is drawn as three quads: caps of kCap at each end show the image's two halves, and
    // the middle stretches only the texture row at 0.5. The button quads run from the bar ends to
    // the track ends.
    SetQuad(0, start, start + kCap, 0, 0.5f);
    SetQuad(1, start + kCap, end - kCap, 0.5f, 0.5f);
    SetQuad(2, end - kCap, end, 0.5f, 1);
    SetQuad(3, start, m_trackstart, 0, 1);
    SetQuad(4, m_trackend, end, 0, 1);
    // A thumb shorter than two caps splits its length between them: a 10-long thumb gets caps of 5
    // and an empty middle quad.
    const float cap = m_thumbend - m_thumbstart < 2 * kCap ? (m_thumbend - m_thumbstart) / 2 : kCap;
    SetQuad(5, m_thumbstart, m_thumbstart + cap, 0, 0.5f);
    SetQuad(6, m_thumbstart + cap, m_thumbend - cap, 0.5f, 0.5f);
    SetQuad(7, m_thumbend - cap, m_thumbend, 0.5f, 1);
}

void NQScrollBar::Draw(NQGL* gl)
{
    // Nothing is drawn when the clip rectangle is empty or inverted.
    if (!(m_clip[1] < m_clip[3]) || !(m_clip[0] < m_clip[2]))
        return;
    bool focused = focus == static_cast<CmdTarget*>(this);
    // With no button hovered, focus lights both buttons; hovering one lights only that one.
    bool firstHot = m_hoverpart == 1 || (m_hoverpart == 0 && focused);
    bool secondHot = m_hoverpart == 2 || (m_hoverpart == 0 && focused);
    m_quads[3].material = &m_materials[firstHot ? FIRST_HOT : FIRST];
    m_quads[4].material = &m_materials[secondHot ? SECOND_HOT : SECOND];
    for (int q = 0; q < 8; ++q) {
        if (m_nobuttons && (q == 3 || q == 4))
            continue;
        // A quad clipped away entirely comes back inverted: not drawn.
        const float(*p)[3] = m_positions[q];
        // Vertex 3 must lie right of and below vertex 0, so zero-length quads are skipped as well.
        if (!(p[3][0] > p[0][0]) || !(p[3][1] > p[0][1]))
            continue;
        gl->SetMaterial(m_quads[q].material->LoadTextures());
        gl->DrawPrimitive(&m_quads[q], 1);
    }
}

// ---------------------------------------------------------------------------
// Properties

void NQScrollBar::SetProperty(int code, const void* value)
{
    // Integer properties are read as int32 and converted to float, so fractions cannot be set
    // through them; only PROP_PAGE reads a float.
    auto intValue = [value] { return *static_cast<const int32_t*>(value); };
    switch (code) {
    case PROP_ORIENTATION:
        m_nobuttons = intValue();
        Layout(m_pos[0], m_pos[1], m_size[0], m_size[1]);
        return;
    case PROP_POS:
        SetPos(float(intValue()));
        return;
    case PROP_MIN:
        // Each bound is checked against the other current bound, and accepting either resets the
        // value to minpos through Recompute.
        if (RangeAllowed(float(intValue()), maxpos)) {
            minpos = float(intValue());
            Recompute();
        }
        return;
    case PROP_MAX:
        if (RangeAllowed(minpos, float(intValue()))) {
            maxpos = float(intValue());
            Recompute();
        }
        return;
    case PROP_PAGE:
        // The page is stored unchecked; Recompute clamps it and resets the value.
        m_page = *static_cast<const float*>(value);
        Recompute();
        return;
    case PROP_MATERIAL_FLAGS:
        for (NQMaterial& m : m_materials)
            m.flags = uint32_t(intValue()) | 0xc;
        return;
    default:
        break;
    }
    // Part images by code.
    static const struct {
        int code;
        Part part;
    } kImages[] = {{32, FIRST}, {42, FIRST}, {35, FIRST_HOT}, {45, FIRST_HOT}, {37, SECOND},
                   {47, SECOND}, {40, SECOND_HOT}, {50, SECOND_HOT}, {52, TRACK}, {53, THUMB}};
    for (const auto& image : kImages)
        if (image.code == code) {
            SetPartImage(image.part, *static_cast<const char* const*>(value));
            return;
        }
    NQWnd::SetProperty(code, value);
}

int NQScrollBar::GetProperty(int code, void* out)
{
    // Float fields are truncated toward zero, so a value of 2.7 reads back as 2.
    auto answerInt = [out](float v) {
        *static_cast<int32_t*>(out) = int32_t(v);
        return PT_INT;
    };
    switch (code) {
    case PROP_ORIENTATION:
        return answerInt(float(m_nobuttons));
    case PROP_POS:
        return answerInt(m_value);
    case PROP_MIN:
        return answerInt(minpos);
    case PROP_MAX:
        return answerInt(maxpos);
    case PROP_PAGE:
        *static_cast<float*>(out) = m_page;
        return PT_FLOAT;
    case PROP_SCROLL_STATE:
        // Reads 3 when the bar is wider than tall and 1 otherwise, so a square reads 1.
        return answerInt(m_size[0] > m_size[1] ? 3.0f : 1.0f);
    case PROP_MATERIAL_FLAGS:
        *static_cast<int32_t*>(out) = int32_t(m_materials[TRACK].flags);
        return PT_INT;
    default:
        return NQWnd::GetProperty(code, out);
    }
}

// ---------------------------------------------------------------------------
// Commands, keys and pointer

void NQScrollBar::OnCommand(uint64_t id, int code, CmdArg a, CmdArg b)
{
    // Thumb-drag commands go to TouchDrag and pan commands to the base; every other command is
    // dropped.
    if (code >= CMD_THUMB_GRAB && code <= CMD_THUMB_RELEASE)
        TouchDrag(code, a, b);
    else if (code >= CMD_PAN_BEGIN && code <= CMD_PAN_END)
        NQWnd::OnCommand(id, code, a, b);
}

void NQScrollBar::TouchDrag(int code, CmdArg a, CmdArg b)
{
    float ax, ay;
    Unpack(a, &ax, &ay);
    const float along = Along(ax, ay);
    // A grab only records the anchor value and finger position; nothing is sent.
    if (code == CMD_THUMB_GRAB) {
        m_grabvalue = m_value;
        m_dragreference = along;
        return;
    }
    // Every move or release stamps the time, even when the thumb fills the track and nothing
    // moves.
    m_lastdragtime = int32_t(EngineNowMs());
    if (m_fraction == 1)
        return;
    const float length = Along(m_size[0], m_size[1]);
    // Converts finger travel into value change, running against the finger. For a bar 200 long
    // with maxpos 100 and page 25, m = (300 / 100) * 25 / 200 = 0.375, so dragging 40 toward the
    // start raises the value by 15.
    const float m = ((length + maxpos) / maxpos) * m_page / length;
    float t = (m_dragreference - along) * m + m_grabvalue;
    // Past either bound the target is clamped and the anchor moves to the finger, so reversing
    // direction responds at once instead of first undoing the overshoot.
    if (t < minpos || t > maxpos) {
        t = t < minpos ? minpos : maxpos;
        m_grabvalue = t;
        m_dragreference = along;
    }
    CmdTargetWatch self(this);   // the owner's handler may delete this bar
    Notify(CMD_SCROLL_POS, t);
    // Only a release starts a fling, and only if the bar survived the owner's handler.
    if (code != CMD_THUMB_RELEASE || !self.Alive())
        return;
    float vx, vy;
    Unpack(b, &vx, &vy);
    // b carries the release velocity. Its along component times m, scaled by -100 and clamped to
    // ±400, becomes the per-step fling velocity.
    const float speed = Along(vx, vy) * m;
    if (speed != 0) {
        m_flingvelocity = std::clamp(speed * -100.0f, -400.0f, 400.0f);
        m_flingtime = 0;
        EnableUpdates();
    }
}

int NQScrollBar::OnKey(int key, int down, uint32_t mods)
{
    // Only key presses map to commands. Arrows across the bar's direction, and every release, fall
    // through to the base.
    if (down) {
        int command = 0;
        switch (key) {
        case InputCode::Home: command = CMD_HOME; break;
        case InputCode::End: command = CMD_END; break;
        case InputCode::PageUp: command = CMD_PAGE_UP; break;
        case InputCode::PageDown: command = CMD_PAGE_DOWN; break;
        case InputCode::UpArrow:
        case InputCode::DPadUp: command = IsHorizontal() ? 0 : CMD_LINE_UP; break;
        case InputCode::DownArrow:
        case InputCode::DPadDown: command = IsHorizontal() ? 0 : CMD_LINE_DOWN; break;
        case InputCode::LeftArrow:
        case InputCode::DPadLeft: command = IsHorizontal() ? CMD_LINE_UP : 0; break;
        case InputCode::RightArrow:
        case InputCode::DPadRight: command = IsHorizontal() ? CMD_LINE_DOWN : 0; break;
        default: break;
        }
        if (command) {
            Notify(command);
            return 1;
        }
    }
    return NQWnd::OnKey(key, down, mods);
}

void NQScrollBar::StopRepeat()
{
    m_pressstate = 0;
    ReleaseCapture();
    DisableUpdates();
}

int NQScrollBar::OnMouseButton(uint32_t buttons, uint32_t, float x, float y)
{
    // Non-left events return 0, leaving them unhandled.
    if (!(buttons & MB_LEFT))
        return 0;
    // A release ends whatever press is active; releasing the thumb reports the final value with
    // CMD_SCROLL_RELEASE.
    if (!(buttons & MB_DOWN)) {
        if (m_pressstate >= 2) {
            StopRepeat();
        } else if (m_pressstate == 1) {
            m_pressstate = 0;
            ReleaseCapture();
            Notify(CMD_SCROLL_RELEASE, m_value);
        }
        return 1;
    }
    // A press on a disabled bar or outside it is consumed and drops any capture.
    if ((m_flags & WF_DISABLED) || !HitTest(x, y)) {
        ReleaseCapture();
        return 1;
    }
    // Either of these button bits sends a page command instead of hitting a part.
    if (buttons & 0x80) {
        Notify(CMD_PAGE_UP);
        return 1;
    }
    if (buttons & 0x40) {
        Notify(CMD_PAGE_DOWN);
        return 1;
    }
    const float p = Along(x, y);
    // Hits are tested along the bar: up to the track start is the first button and past the track
    // end is the second. Inside the track, a hit before the thumb pages up, one after it pages
    // down, and one on the thumb grabs it.
    if (p <= m_trackstart || p > m_trackend) {
        bool first = p <= m_trackstart;
        CmdTargetWatch self(this);   // the owner's handler may delete this bar
        // The line command goes out once right away; Animate repeats it from a zeroed timer while
        // capture holds.
        Notify(first ? CMD_LINE_UP : CMD_LINE_DOWN);
        if (!self.Alive())
            return 1;
        EnableUpdates();
        SetCapture();
        m_repeattimer = 0;
        m_pressstate = first ? 2 : 3;
    } else if (p < m_thumbstart) {
        Notify(CMD_PAGE_UP);
    } else if (p > m_thumbend) {
        Notify(CMD_PAGE_DOWN);
    } else {
        SetCapture();
        m_pressstate = 1;
        m_grabposition = p;
        m_grabvalue = m_value;
    }
    return 1;
}

int NQScrollBar::OnMouseMove(uint32_t, float x, float y)
{
    const float p = Along(x, y);
    // While the thumb is held, the value follows the pointer over the travel left beside the
    // thumb. With track 168, thumb 42 (travel 126) and range 0..100, a 63-unit move adds 50. The
    // owner gets the clamped result and sets the value itself.
    if (m_pressstate == 1 && m_fraction != 1) {
        const float travel = m_tracklength - (m_thumbend - m_thumbstart);
        if (travel != 0) {
            float value = m_grabvalue + (maxpos - minpos) * (p - m_grabposition) / travel;
            Notify(CMD_SCROLL_POS, std::clamp(value, minpos, maxpos));
        }
        return 1;
    }
    // Otherwise only the hover part changes (1 first button, 2 second, 0 elsewhere), and the move
    // is left unhandled.
    m_hoverpart = p <= m_trackstart ? 1.0f : p > m_trackend ? 2.0f : 0.0f;
    return 0;
}

void NQScrollBar::OnMouseLeave()
{
    CmdTargetWatch self(this);
    NQWnd::OnMouseLeave();
    // The base handler may delete the bar, so the hover reset waits on the watch.
    if (self.Alive())
        m_hoverpart = 0;
}

void NQScrollBar::SetValueAndReport(float value)
{
    SetPos(value);
    // The owner receives the clamped value, not the requested one.
    Notify(CMD_SCROLL_POS, m_value);
}

void NQScrollBar::Animate(float seconds)
{
    // The fling takes priority over button repeat while its velocity is nonzero.
    if (m_flingvelocity != 0) {
        m_flingtime += seconds;
        if (m_flingtime < kFlingStep)
            return;
        m_flingtime -= kFlingStep;
        // Velocity decays before each step, so a 400 fling moves 320, then 256 and so on. It stops
        // at step 38, about 1.27 s, once below 0.1.
        m_flingvelocity *= 0.8f;
        if (m_flingvelocity > -0.1f && m_flingvelocity < 0.1f) {
            m_flingvelocity = 0;
            m_flingtime = 0;
            DisableUpdates();
            return;
        }
        SetValueAndReport(m_value + m_flingvelocity);
        return;
    }
    m_repeattimer += seconds;
    if (m_repeattimer < kRepeatDelay)
        return;
    m_repeattimer -= kRepeatInterval;
    // The timer advances on every call, but only press states 2 and 3 send a command when it
    // fires.
    if (m_pressstate == 3)
        Notify(CMD_LINE_DOWN);
    else if (m_pressstate == 2)
        Notify(CMD_LINE_UP);
}
