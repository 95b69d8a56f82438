// The push button, check box and radio button (see nqbutton.h).
#include "nq/nqiface/nqbutton.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "nq/kernel/nqmalloc.h"
#include "nq/nqiface/nqwndmanager.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/soundsource.h"
#include "nq/supervisor/supervisor.h"

namespace {

// Default target of GetInputStateFlags, so CMD_LONG_PRESS carries only kLongPressNow until the
// client repoints it.
uint32_t NoInputStateFlags() { return 0; }

// Flags passed with every state-image lookup in SetStateImage.
constexpr uint32_t kImageFlags = 0xe8000110;
// A bit in the modifier word: when set, StartLongPress fires at once instead of starting the
// timer, and it is always OR-ed into the CMD_LONG_PRESS argument.
constexpr uint32_t kLongPressNow = 0x1000000;
// The pointer must move more than this on either axis from the press point, while the button holds
// capture, before CMD_DRAG_START is sent.
constexpr float kDragDistance = 5;

// The key codes counted as confirm keys; on a WF_LONGPRESS button they start a long press in OnKey
// instead of clicking on key down.
bool IsConfirmKey(int key) { return key == 8032 || key == 7959; }

// Copies one RGBA colour of four floats.
void CopyColor(float* to, const float* from) { memcpy(to, from, 4 * sizeof(float)); }

}  // namespace

uint32_t (*GetInputStateFlags)() = NoInputStateFlags;

NQButton::NQButton(const char* caption, CmdTarget* owner, NQWnd* parent, const char* image)
    : NQWnd(owner, parent, WK_BUTTON), m_state{}, m_longpresstimer(0), m_textheight(8), m_glowborder(0),
      m_presspoint{0, 0}, m_border(2), m_hoverframecolor{1, 1, 1, 1}, m_framecolor{1, 1, 1, 1},
      m_hovertextcolor{0, 0.7f, 0.914f, 1}, m_textcolor{0, 0.65625f, 0.586f, 1},
      m_disabledtextcolor{0.5f, 0.5f, 0.5f, 1}, m_sound(nullptr), m_caption(nullptr), m_images{},
      m_frame(image ? image : "images/int_button.tga", this, this), m_offset3d{0, 0, -5}
{
    m_flags |= WF_FOCUSABLE | WF_SHOWN;
    m_pointertarget = 1;
    // Slot 0 takes the same image as the frame, so the normal look and the fallback for missing
    // state images match the frame from the start.
    Show(true);
    SetStateImage(0, image ? image : "images/int_button.tga");
    if (caption) {
        m_caption = new CTextDraw(this, this);
        m_caption->SetFontSize(8);
        m_caption->SetText(caption);
        m_caption->Show(true);
    }
    // Starts as "already dragging" so OnMouseMove sends no CMD_DRAG_START until a press clears the
    // flag.
    m_state.dragstarted = 1;
    // Matches the non-zero default offset {0, 0, -5}; PROP_3D_OFFSET recomputes the flag from the
    // new vector.
    m_state.offset3d = 1;
}

NQButton::~NQButton()
{
    PrepareDestruction();
    delete m_caption;
    m_caption = nullptr;
    // A null texture in each slot releases whatever the slot held through the supervisor.
    for (int slot = 0; slot < 6; ++slot)
        SetStateTexture(slot, nullptr);
    // Keeps CmdTarget::capture from being left pointing at this button.
    if (HoldsCapture())
        ReleaseCapture();
    DisableUpdates();
    // m_sound comes from NQStrDup in SetProperty, so it is freed with NQFree.
    NQFree(m_sound);
}

void NQButton::SetState(int state)
{
    if (state != m_state.state)
        m_state.state = int16_t(state & 7) << 13 >> 13;
}

int NQButton::GetState() { return m_state.state; }

void NQButton::SetStateTexture(int slot, NQTexture* texture)
{
    // Only slots 0 to 5 exist; other slots are ignored, and the given texture gets no reference.
    if (slot < 0 || slot >= 6)
        return;
    // The new reference is taken before the old one is released, so setting the texture a slot
    // already holds leaves its count where it was.
    if (texture)
        ++texture->refcount;
    if (m_images[slot] && CurrentSupervisor())
        CurrentSupervisor()->ReleaseTexture(m_images[slot]);
    m_images[slot] = texture;
}

void NQButton::SetStateImage(int slot, const char* name)
{
    NQTexture* texture = nullptr;
    // A null or empty name, or no supervisor, leaves texture null and clears the slot.
    if (name && *name && CurrentSupervisor())
        texture = CurrentSupervisor()->GetTexture(name, kImageFlags);
    SetStateTexture(slot, texture);
    if (texture)
        --texture->refcount;   // the lookup's reference is the one kept
}

void NQButton::SetTextColor(const float* rgba)
{
    CopyColor(m_hovertextcolor, rgba);
    CopyColor(m_textcolor, rgba);
}

// ---- caption ---------------------------------------------------------------

void NQButton::PlaceCaption()
{
    if (!m_caption)
        return;
    const float x = m_pos[0], y = m_pos[1], w = m_size[0], h = m_size[1];
    const float t = m_textheight, g = m_glowborder;
    // Style 1 puts the caption at the top; all other styles centre it vertically, e.g. height 24
    // and text height 8 give top = y + 8.
    float top = m_state.style == 1 ? y : y + (h - t) / 2;
    float left;
    // Check and radio styles put the caption right of the square box, whose side is the text
    // height.
    if (m_state.style != 0)
        left = x + t + 1 - 2 * g;
    else if (m_state.alignment == 0)
        left = x + (w - m_caption->GetTextWidth(-1)) / 2;
    else if (m_state.alignment == 1) {
        // Left alignment insets by one reference glyph's advance, scaled by the font's scale and
        // by m_border, plus the glow border.
        AFontSize size = m_caption->GetSizeChoice();
        float advance = 0;
        if (size.block) {
            int ch = size.block->lastchar < 120 ? 127 : 'x';
            advance = size.block->Glyph(unsigned(ch)).tracking;
        }
        left = x + advance * size.scale * m_border + g;
    } else
        left = x + (w - m_caption->GetTextWidth(-1)) - g;
    m_caption->SetPosition(left, top);
}

void NQButton::SetCaptionText(const char* text)
{
    if (!m_caption)
        return;
    // The hot key is read back through GetProperty, so a subclass override of PROP_HOTKEY decides
    // what is highlighted.
    int32_t hotkey = 0;
    GetProperty(PROP_HOTKEY, &hotkey);
    // A null text keeps the current caption and only recomputes the highlight, which is how
    // PROP_HOTKEY uses it.
    if (text)
        m_caption->SetText(text);
    m_caption->SetHighlightIndex(-1);
    // Only hot keys 1 to 255 are looked for: the first character matching case-insensitively is
    // underlined, e.g. hot key 's' on "Save" marks index 0.
    if (hotkey > 0 && hotkey < 256) {
        const char* shown = m_caption->GetText();
        for (int i = 0; shown[i]; ++i)
            if (LowerKey(static_cast<unsigned char>(shown[i])) == LowerKey(hotkey)) {
                m_caption->SetHighlightIndex(i);
                break;
            }
    }
    // The text width may have changed, so centred and right alignments need a new position.
    PlaceCaption();
}

void NQButton::SetCaptionAlignment(int alignment)
{
    // Stored as four signed bits: 0 to 7 as given, 8 to 15 read back as -8 to -1, which
    // PlaceCaption treats as right-aligned.
    m_state.alignment = int16_t(alignment & 15) << 12 >> 12;
    PlaceCaption();
}

void NQButton::SetFontSize(float size)
{
    if (m_caption) {
        m_caption->SetFontSize(size);
        AFontSize choice = m_caption->GetSizeChoice();
        // Text height follows the chosen font block's glyph height times its scale; without a
        // block the requested size is used.
        m_textheight = choice.block ? choice.block->h * choice.scale : size;
    } else
        m_textheight = size;
    PlaceCaption();
    if (m_state.style != 0)
        m_frame.SetSize(m_textheight, m_textheight);
}

void NQButton::SetFont(const char* name)
{
    if (!m_caption)
        return;
    m_caption->SetFont(name);
    // Re-applying the caption's size makes m_textheight and the layout follow the new font's glyph
    // block.
    SetFontSize(m_caption->m_fontsize);
}

void NQButton::SetFontSnap(int snap)
{
    if (m_caption)
        m_caption->SetSnap(snap != 0);
}

void NQButton::SetUnderlineColor(const float* rgba)
{
    if (m_caption)
        m_caption->SetHighlightColor(rgba);
}

void NQButton::SetBorder(float border)
{
    m_border = border;
    PlaceCaption();
}

// ---- geometry --------------------------------------------------------------

void NQButton::SetPosition(float x, float y)
{
    const float g = m_glowborder;
    // Coordinates are the inner rectangle; the stored position is moved out by the glow border. A
    // call that would not change it returns at once, which is why PROP_ORIENTATION nudges m_pos
    // first.
    if (m_pos[0] == x - g && m_pos[1] == y - g)
        return;
    NQWnd::SetPosition(x - g, y - g);
    // A check or radio box is centred vertically and floored to whole units, e.g. outer height 20
    // and text height 8 give frameY = y + 6.
    float frameY = m_state.style != 0 ? m_pos[1] + std::floor((m_size[1] - m_textheight) / 2) : m_pos[1];
    m_frame.SetPosition(m_pos[0], frameY);
    if (m_hover) {
        // The owner's handler of the hover leaving may delete this button.
        CmdTargetWatch self(this);
        NQWndManager::ClearHover();
        if (!self.Alive())
            return;
    }
    PlaceCaption();
}

void NQButton::SetSize(float width, float height)
{
    const float g = m_glowborder;
    // Stored size grows by the glow border on both sides, e.g. width 100 with border 4 stores 108.
    NQWnd::SetSize(width + 2 * g, height + 2 * g);
    if (m_state.style != 0) {
        m_frame.SetSize(m_textheight, m_textheight);
        m_frame.SetPosition(m_pos[0], m_pos[1] + std::floor((m_size[1] - m_textheight) / 2));
    } else {
        m_frame.SetPosition(m_pos[0], m_pos[1]);
        m_frame.SetSize(m_size[0], m_size[1]);
    }
    PlaceCaption();
}

void NQButton::GetPosition(float* x, float* y)
{
    *x = m_pos[0] + m_glowborder;
    *y = m_pos[1] + m_glowborder;
}

void NQButton::GetSize(float* width, float* height)
{
    *width = m_size[0] - 2 * m_glowborder;
    *height = m_size[1] - 2 * m_glowborder;
}

void NQButton::SetGlowBorder(float border)
{
    // The inner rectangle is read with the old border and set again with the new one, so it stays
    // put while the stored outer rectangle grows or shrinks; e.g. inner position (10, 10) going
    // from border 0 to 4 stores (6, 6).
    const float old = m_glowborder;
    m_glowborder = border;
    const float x = m_pos[0] + old, y = m_pos[1] + old, w = m_size[0] - 2 * old, h = m_size[1] - 2 * old;
    SetPosition(x, y);
    SetSize(w, h);
}

void NQButton::ResizeFrameToImage()
{
    if (!m_images[0])
        return;
    // Segment sizes become the normal image's pixel size; re-applying the current size makes the
    // frame lay its slices out again. Without a normal image nothing changes.
    m_frame.m_segment[0] = float(m_images[0]->width);
    m_frame.m_segment[1] = float(m_images[0]->height);
    m_frame.SetSize(m_frame.m_size[0], m_frame.m_size[1]);
}

void NQButton::SetSegments(float left, float top, float right, float bottom)
{
    // The frame takes left, right, top, bottom, so the arguments are reordered.
    m_frame.SetSegments(left, right, top, bottom);
    ResizeFrameToImage();
}

void NQButton::SetUV(float u0, float v0, float u1, float v1) { m_frame.SetUV(u0, v0, u1, v1); }

// ---- properties ------------------------------------------------------------

void NQButton::SetProperty(int code, const void* value)
{
    const auto asInt = [value] { return *static_cast<const int32_t*>(value); };
    const auto asColor = [value] { return static_cast<const WndFloats*>(value)->values; };
    switch (code) {
    case PROP_ORIENTATION: {
        const int32_t v = asInt();
        // Bits 8 to 10 of the value are the frame style and the low seven bits the frame's
        // orientation, e.g. 0x201 gives a radio button with orientation 1.
        m_state.style = uint16_t((v >> 8) & 7);
        if (m_state.style != 0) {
            if (m_caption)
                m_caption->SetWordWrap(true);
            m_frame.SetSegments(0, 1, 0, 1);
        } else {
            m_frame.SetSegments(0.5f, 0.5f, 0.5f, 0.5f);
            ResizeFrameToImage();
        }
        const int32_t orientation = v & 0x7f;
        m_frame.SetProperty(PROP_ORIENTATION, &orientation);
        // Any changed style starts unchecked.
        SetState(0);
        float x, y, w, h;
        // Reading the inner rectangle and setting it again re-lays the frame and caption for the
        // new style.
        GetPosition(&x, &y);
        GetSize(&w, &h);
        m_pos[0] += 1;   // SetPosition does nothing when the position stays
        SetPosition(x, y);
        SetSize(w, h);
        return;
    }
    case PROP_FORECOLOR:
        SetTextColor(asColor());
        return;
    case PROP_BACKCOLOR:
        CopyColor(m_framecolor, asColor());
        // The hover frame colour follows the normal one until PROP_HOVER_COLOR sets it on its own.
        if (!m_state.hoverset)
            CopyColor(m_hoverframecolor, asColor());
        return;
    case PROP_TEXT:
    case PROP_VALUE:
        SetCaptionText(*static_cast<const char* const*>(value));
        return;
    case PROP_IMAGE:
    case PROP_IMAGE_PRESSED:
    case PROP_IMAGE_DISABLED:
    case PROP_IMAGE_HOT:
    case PROP_IMAGE_CHECKED:
    case PROP_IMAGE_CHECKED_DISABLED:
        // The slot is the code's distance from PROP_IMAGE, so these six codes must run in the
        // order normal, pressed, disabled, hover, checked, checked-disabled.
        SetStateImage(code - PROP_IMAGE, *static_cast<const char* const*>(value));
        return;
    case PROP_HOTKEY:
        NQWnd::SetProperty(code, value);
        // Re-marks the caption character for the new hot key.
        SetCaptionText(nullptr);
        return;
    case PROP_SELECTED:
        SetState(asInt());
        return;
    case PROP_FONTSIZE:
        SetFontSize(*static_cast<const float*>(value));
        return;
    case PROP_FONT:
        SetFont(*static_cast<const char* const*>(value));
        return;
    case PROP_SOUND: {
        const char* name = *static_cast<const char* const*>(value);
        NQFree(m_sound);
        // A null name restores the default click sound in PlayClickSound; an empty name plays
        // nothing.
        m_sound = name ? NQStrDup(name) : nullptr;
        return;
    }
    case PROP_3D_OFFSET: {
        const float* v = static_cast<const WndFloats*>(value)->values;
        memcpy(m_offset3d, v, sizeof m_offset3d);
        // The offset is applied in Draw only when some component is non-zero.
        m_state.offset3d = v[0] != 0 || v[1] != 0 || v[2] != 0;
        return;
    }
    case PROP_UNDERLINE_COLOR:
        SetUnderlineColor(asColor());
        return;
    case PROP_HOVER_COLOR:
        CopyColor(m_hoverframecolor, asColor());
        m_state.hoverset = 1;
        return;
    case PROP_SEGMENT_MODE:
    case PROP_MATERIAL_FLAGS:
        m_frame.SetProperty(code, value);
        return;
    default:
        NQWnd::SetProperty(code, value);
    }
}

int NQButton::GetProperty(int code, void* out)
{
    switch (code) {
    case PROP_ORIENTATION:
        *static_cast<int32_t*>(out) = (m_state.style << 8) | (m_state.style == 0 && m_images[0] ? 0x80 : 0);
        return PT_INT;
    case PROP_FORECOLOR:
        // Returns the hover text colour, which PROP_FORECOLOR sets together with the normal one.
        CopyColor(static_cast<WndFloats*>(out)->values, m_hovertextcolor);
        return PT_RECORD;
    case PROP_BACKCOLOR:
        return m_frame.GetProperty(code, out);
    case PROP_TEXT:
        if (!m_caption)
            return NQWnd::GetProperty(code, out);
        *static_cast<const char**>(out) = m_caption->GetText();
        return PT_STRING;
    case PROP_SELECTED:
        *static_cast<int32_t*>(out) = GetState();
        return PT_INT;
    case PROP_SOUND:
        *static_cast<const char**>(out) = m_sound;
        return PT_STRING;
    default:
        return NQWnd::GetProperty(code, out);
    }
}

// ---- input -----------------------------------------------------------------

void NQButton::PlayClickSound()
{
    const char* name = m_sound ? m_sound : "androidclick";
    if (!*name || !CurrentSupervisor())
        return;
    // The handle is released at once and not kept by the button.
    if (NQSoundHandle* handle = CurrentSupervisor()->StartSound(name))
        ReleaseSoundHandle(handle);
}

void NQButton::Click(int64_t arg)
{
    PlayClickSound();
    // A radio button always goes on; other styles flip between 0 and 1.
    SetState(m_state.style == 2 ? 1 : 1 - GetState());
    Notify(CMD_CLICK, arg);
}

void NQButton::StartLongPress(uint32_t mods)
{
    // Animate(0) with a zero timer fires the long press at once; otherwise a timer of 1, counted
    // down by Animate's dt, starts and updates are turned on so Animate runs.
    if (mods & kLongPressNow) {
        m_longpresstimer = 0;
        Animate(0);
    } else {
        m_longpresstimer = 1;
        EnableUpdates();
    }
}

int NQButton::OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y)
{
    // Only the primary pointer button is handled here.
    if (!(buttons & MB_LEFT))
        return NQWnd::OnMouseButton(buttons, flags, x, y);
    // A disabled button, or an event outside the hit area, ends any press: capture, the long-press
    // updates and hover are all dropped, and the event is consumed.
    if ((m_flags & WF_DISABLED) || !HitTest(x, y)) {
        CmdTarget::ReleaseCapture();
        DisableUpdates();
        if (m_hover)
            NQWndManager::ClearHover();
        return 1;
    }
    if (buttons & MB_DOWN) {
        // With WF_NOCAPTURE no capture is taken, and the release later counts without it.
        if (!(m_flags & WF_NOCAPTURE))
            SetCapture();
        // A new press may start a drag and a long press again.
        m_state.dragstarted = 0;
        m_state.longfired = 0;
        m_presspoint[0] = x;
        m_presspoint[1] = y;
        // The owner's handlers (scripts among them) may delete this button.
        CmdTargetWatch self(this);
        Notify(CMD_PRESS, int64_t(buttons));
        if (self.Alive() && (m_flags & WF_LONGPRESS))
            StartLongPress(flags);
        return 1;
    }
    // A release counts only for the button holding capture, or for any button in no-capture mode.
    if (HoldsCapture() || (m_flags & WF_NOCAPTURE)) {
        CmdTargetWatch self(this);
        // Setting focus can run owner handlers, so the button is checked for deletion before going
        // on.
        CmdTarget::SetFocus();
        if (!self.Alive())
            return 1;
        CmdTarget::ReleaseCapture();
        DisableUpdates();
        // A release after the long press fired sends no click, and clears the flag for the next
        // press.
        if (m_state.longfired) {
            m_state.longfired = 0;
            return 1;
        }
        Click(int64_t(buttons));
    }
    return 1;
}

int NQButton::OnMouseMove(uint32_t, float x, float y)
{
    // Only the first movement beyond the drag distance, while captured, sends CMD_DRAG_START
    // during a press.
    if (!m_state.dragstarted && HoldsCapture() &&
        (std::fabs(x - m_presspoint[0]) > kDragDistance || std::fabs(y - m_presspoint[1]) > kDragDistance)) {
        m_state.dragstarted = 1;
        Notify(CMD_DRAG_START);
    }
    // Always unhandled, so movement is not consumed by the button.
    return 0;
}

void NQButton::Animate(float dt)
{
    if (m_longpresstimer > 0)
        m_longpresstimer -= dt;
    // Fires once per press: longfired stays set until the release or the next press clears it,
    // although the timer may go on being decremented.
    if (!m_state.longfired && m_longpresstimer <= 0) {
        m_state.longfired = 1;
        PlayClickSound();
        Notify(CMD_LONG_PRESS, int64_t(GetInputStateFlags() | kLongPressNow));
    }
}

int NQButton::OnKey(int key, int down, uint32_t mods)
{
    const bool focused = CmdTarget::focus == this;
    const bool usable = IsUsable();
    const bool isHotKey = m_hotkey != 0 && (key == m_hotkey || LowerKey(key) == LowerKey(m_hotkey));
    const bool confirm = IsConfirmKey(key);
    // A hot key works without focus; space, 13 and the confirm keys need focus. All of them need a
    // key down on a usable button.
    if (down && usable && (isHotKey || (focused && (key == ' ' || key == 13 || confirm)))) {
        PlayClickSound();
        // A radio button that is already on stays on; anything else flips.
        if (!(m_state.style == 2 && GetState() != 0))
            SetState(1 - GetState());
        if (HoldsCapture())
            CmdTarget::ReleaseCapture();
        DisableUpdates();
        CmdTargetWatch self(this);
        CmdTarget::SetFocus();
        if (!self.Alive())
            return 1;
        m_state.longfired = 0;
        // A confirm key on a WF_LONGPRESS button starts the long press instead of clicking; the
        // click, if any, comes on key up.
        if (confirm && (m_flags & WF_LONGPRESS))
            StartLongPress(mods);
        else
            Notify(CMD_CLICK, key);
        return 1;
    }
    // The key up of a confirm key sends a click only while the long-press timer is still running
    // and has not fired.
    if (!down && confirm && (m_flags & WF_LONGPRESS) && usable && focused) {
        if (HoldsCapture())
            CmdTarget::ReleaseCapture();
        DisableUpdates();
        if (m_state.longfired || m_longpresstimer <= 0)
            m_state.longfired = 0;
        else
            Click(key);
    }
    // Every key, handled or not, still reaches the base class.
    return NQWnd::OnKey(key, down, mods);
}

// The owner's handler of the hover command may delete this button.
void NQButton::OnMouseEnter()
{
    CmdTargetWatch self(this);
    NQWnd::OnMouseEnter();
    // Coming back over the button while it still holds capture restores the pressed look.
    if (self.Alive() && HoldsCapture())
        m_state.pressed = 1;
}

void NQButton::OnMouseLeave()
{
    CmdTargetWatch self(this);
    NQWnd::OnMouseLeave();
    // Leaving always drops the pressed look.
    if (self.Alive())
        m_state.pressed = 0;
}

// ---- drawing ---------------------------------------------------------------

void NQButton::DrawOverlay(NQGL* gl, NQTexture* overlay, int flags)
{
    m_frame.SetTexture(overlay);
    int32_t saved = 0;
    // The frame's material flags are restored only if they could be read back as an integer.
    const bool known = m_frame.GetProperty(PROP_MATERIAL_FLAGS, &saved) == PT_INT;
    m_frame.SetProperty(PROP_MATERIAL_FLAGS, &flags);
    // The frame keeps the overlay texture afterwards; Draw sets its texture back when it finishes.
    m_frame.Draw(gl);
    if (known)
        m_frame.SetProperty(PROP_MATERIAL_FLAGS, &saved);
}

void NQButton::Draw(NQGL* gl)
{
    const float x = m_pos[0], y = m_pos[1];
    // An empty clip rectangle draws nothing.
    if (m_clip[0] > m_clip[2] || m_clip[1] > m_clip[3])
        return;
    // Nothing is drawn unless the outer rectangle overlaps the clip rectangle.
    if (!(x < m_clip[2] && x + m_size[0] > m_clip[0] && y < m_clip[3] && y + m_size[1] > m_clip[1]))
        return;
    const bool on = GetState() != 0;
    const float* framecolor;
    const float* textcolor;
    NQTexture* base;
    NQTexture* overlay;
    NQTexture* hoverOverlay = nullptr;
    bool pushed = false;
    // Disabled buttons use a white frame, the grey text colour, the disabled image and, when on,
    // the checked-disabled overlay.
    if (m_flags & WF_DISABLED) {
        static const float white[4] = {1, 1, 1, 1};
        framecolor = white;
        textcolor = m_disabledtextcolor;
        base = m_images[2];
        overlay = on ? m_images[5] : nullptr;
    } else {
        // Focus gives the same hot look as hover.
        const bool hot = m_hover || CmdTarget::focus == this;
        framecolor = hot ? m_hoverframecolor : m_framecolor;
        textcolor = hot ? m_hovertextcolor : m_textcolor;
        base = m_images[m_state.pressed ? 1 : 0];
        overlay = on ? m_images[4] : nullptr;
        if (hot) {
            hoverOverlay = m_images[3];
            // The 3D offset applies only while render state 26 is non-zero; the push moves the
            // frame, overlays and caption together and is popped after the caption.
            if (m_state.offset3d && gl->GetState(26) != 0) {
                gl->PushMatrix();
                GVector offset{m_offset3d[0], m_offset3d[1], m_offset3d[2]};
                gl->Translate(&offset);
                pushed = true;
            }
        }
    }
    // A state without its own image falls back to the normal image.
    if (!base)
        base = m_images[0];
    WndFloats colour{const_cast<float*>(framecolor)};
    m_frame.SetProperty(PROP_FORECOLOR, &colour);
    m_frame.SetTexture(base);
    m_frame.Draw(gl);
    if (overlay)
        DrawOverlay(gl, overlay, 33);
    if (hoverOverlay)
        DrawOverlay(gl, hoverOverlay, 3);
    if (m_caption) {
        m_caption->SetColor(textcolor);
        m_caption->Draw(gl);
    }
    if (pushed)
        gl->PopMatrix();
    // Leaves the frame on the base texture after the overlays replaced it.
    m_frame.SetTexture(base ? base : m_images[0]);
}
