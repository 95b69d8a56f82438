// The tab control's button (see nqbuttonseam.h).
#include "nq/nqiface/nqbuttonseam.h"

#include "nq/supervisor/supermat.h"

NQButton::NQButton(const char* caption, CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent, WK_BUTTON), m_selected(0), m_style(0)
{
    m_flags |= WF_FOCUSABLE;
    m_pointertarget = 1;
    // Both images start with no texture; PROP_IMAGE and PROP_IMAGE_PRESSED load them.
    for (NQSegmentedIcon*& image : m_images)
        image = new NQSegmentedIcon(nullptr, this, this);
    m_caption = new CTextDraw(caption, this, this, 0, 0, 0, 16);
    m_caption->SetAlignment(TA_CENTRE);
}

NQButton::~NQButton()
{
    delete m_caption;
    for (NQSegmentedIcon* image : m_images)
        delete image;
}

void NQButton::SetProperty(int code, const void* value)
{
    switch (code) {
    case PROP_IMAGE:
    case PROP_IMAGE_PRESSED: {
        // PROP_IMAGE picks slot 0 and PROP_IMAGE_PRESSED slot 1.
        NQSegmentedIcon* image = m_images[code == PROP_IMAGE_PRESSED];
        image->SetImage(*static_cast<const char* const*>(value));
        // The images are frames: a quarter of the texture on each side.
        NQTexture* t = image->m_material.texturemap;
        image->SetSegments(0.25f, 0.75f, 0.25f, 0.75f);
        // Segment sizes take the texture's pixel size, or 0 when no texture loaded.
        image->m_segment[0] = t ? float(t->width) : 0;
        image->m_segment[1] = t ? float(t->height) : 0;
        PlaceChildren();
        return;
    }
    case PROP_SELECTED:
        // Any non-zero value shows the selected image in Draw.
        m_selected = *static_cast<const int32_t*>(value);
        return;
    case PROP_ORIENTATION: {
        m_style = *static_cast<const int32_t*>(value);
        // Only the low three bits reach the images; the full word is kept for GetProperty.
        int32_t orientation = m_style & 7;
        for (NQSegmentedIcon* image : m_images)
            image->SetProperty(PROP_ORIENTATION, &orientation);
        return;
    }
    case PROP_MATERIAL_FLAGS:
        for (NQSegmentedIcon* image : m_images)
            image->SetProperty(code, value);
        return;
    case PROP_FONTSIZE:
        m_caption->SetProperty(code, value);
        PlaceChildren();
        return;
    case PROP_FORECOLOR:
        SetTextColor(static_cast<const WndFloats*>(value)->values);
        return;
    default:
        NQWnd::SetProperty(code, value);
    }
}

int NQButton::GetProperty(int code, void* out)
{
    if (code == PROP_SELECTED || code == PROP_ORIENTATION) {
        *static_cast<int32_t*>(out) = code == PROP_SELECTED ? m_selected : m_style;
        return PT_INT;
    }
    return NQWnd::GetProperty(code, out);
}

void NQButton::PlaceChildren()
{
    for (NQSegmentedIcon* image : m_images) {
        image->SetPosition(m_pos[0], m_pos[1]);
        image->SetSize(m_size[0], m_size[1]);
    }
    // The caption is centred vertically, e.g. height 30 with line height 16 gives y + 7.
    m_caption->SetPosition(m_pos[0], m_pos[1] + (m_size[1] - m_caption->GetLineHeight()) / 2);
}

void NQButton::SetPosition(float x, float y)
{
    NQWnd::SetPosition(x, y);
    PlaceChildren();
}

void NQButton::SetSize(float width, float height)
{
    NQWnd::SetSize(width, height);
    PlaceChildren();
}

int NQButton::OnMouseButton(uint32_t buttons, uint32_t, float, float)
{
    // Only events with bit 0x8 are handled; the click is sent on that event with no capture or hit
    // test.
    if (!(buttons & 0x8))
        return 0;
    Notify(CMD_CLICK, int64_t(buttons));
    return 1;
}

void NQButton::Draw(NQGL* gl)
{
    // Both images share one rectangle; only one of them is drawn.
    m_images[m_selected ? 1 : 0]->Draw(gl);
    m_caption->Draw(gl);
}
