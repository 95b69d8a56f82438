// Image and static-text widgets (see nqicon.h).
#include "nq/nqiface/nqicon.h"

#include <cstdio>
#include <cstring>

#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"

namespace {

constexpr uint32_t kQuadKind = 16389;

}  // namespace

NQIcon::NQIcon(const char* image, CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent, WK_ICON), m_positions{}, m_texcoords{}, m_orientation(0), m_drawflat(0),
      m_uv{0, 0, 1, 1}
{
    // Zeroing both structures first leaves every field not set below at zero; the diffuse colour
    // is then set to opaque white so a texture is drawn with its own colours.
    memset(&m_material, 0, sizeof m_material);
    memset(&m_primitive, 0, sizeof m_primitive);
    m_material.diffuse[0] = m_material.diffuse[1] = m_material.diffuse[2] = m_material.diffuse[3] = 1;
    m_material.flags = 12;
    m_primitive.material = &m_material;
    m_primitive.kind = kQuadKind;
    m_primitive.count = 4;
    // The primitive reads its positions and texture coordinates straight from this icon's own
    // arrays, so whatever RebuildQuad writes there is what the next Draw submits.
    m_primitive.data.strip = {&m_positions[0][0], nullptr, &m_texcoords[0][0], nullptr};
    m_flags = WF_SHOWN;
    m_pointertarget = 0;
    // This uses the base SetSize rather than the override; the quad is built once at the end,
    // after the texture lookup.
    NQWnd::SetSize(32, 32);
    if (image && CurrentSupervisor())
        m_material.texturemap = CurrentSupervisor()->GetTexture(image, 0xe8000110);
    RebuildQuad();
}

NQIcon::~NQIcon() { SetTexture(nullptr); }

void NQIcon::SetTexture(NQTexture* texture)
{
    SetMaterialTexture(m_material, texture);
}

void NQIcon::SetImage(const char* name, uint32_t flags)
{
    NQTexture* old = m_material.texturemap;
    NQTexture* texture = nullptr;
    NQSupervisor* sv = CurrentSupervisor();
    // A name that begins with 'c' is first parsed as numbers after the 'c'. One number sets
    // m_drawflat, three set the RGB diffuse colour, and any other match count falls through to an
    // ordinary texture lookup of the whole name. In both numeric cases the texture is cleared.
    if (name && name[0] == 'c') {
        int r = 0, g = 0, b = 0;
        int count = sscanf(name + 1, "%d,%d,%d", &r, &g, &b);
        if (count == 1)
            m_drawflat = r;
        else if (count == 3) {
            // This scales a 0-255 channel to 0-1: 255 gives about 1.0 and 128 about 0.502. Alpha
            // is left as it was.
            m_material.diffuse[0] = float(r) * 0.003921569f;
            m_material.diffuse[1] = float(g) * 0.003921569f;
            m_material.diffuse[2] = float(b) * 0.003921569f;
        } else if (sv)
            texture = sv->GetTexture(name, flags | 0x100);
    } else if (name && *name && sv)
        texture = sv->GetTexture(name, flags | 0x500);
    m_material.texturemap = texture;   // the lookup's reference is the one kept
    // The old texture is released only after the new lookup, so naming the same image again takes
    // a new reference before the previous one goes.
    if (old && sv)
        sv->ReleaseTexture(old);
}

void NQIcon::SetUV(float u0, float v0, float u1, float v1)
{
    m_uv[0] = u0;
    m_uv[1] = v0;
    m_uv[2] = u1;
    m_uv[3] = v1;
    RebuildQuad();
}

void NQIcon::SetOrientation(int orientation)
{
    // Only the low seven bits are kept. Setting a value equal to the current one skips the
    // rebuild.
    if ((orientation & 0x7f) == m_orientation)
        return;
    m_orientation = orientation & 0x7f;
    RebuildQuad();
}

void NQIcon::RebuildQuad()
{
    const float rect[4] = {m_pos[0], m_pos[1], m_pos[0] + m_size[0], m_pos[1] + m_size[1]};
    // The window rectangle, UV range and orientation are clipped against m_clip into the four
    // strip vertices. z is then forced to 0, and m_rebuilds counts each rebuild.
    ClipQuad(rect, m_uv, m_clip, m_orientation, m_positions, m_texcoords);
    for (auto& p : m_positions)
        p[2] = 0;
    ++m_rebuilds;
}

void NQIcon::SetPosition(float x, float y)
{
    NQWnd::SetPosition(x, y);
    RebuildQuad();
}

void NQIcon::SetSize(float width, float height)
{
    NQWnd::SetSize(width, height);
    RebuildQuad();
}

void NQIcon::UpdateClipRects()
{
    RebuildQuad();
    NQWnd::UpdateClipRects();
}

void NQIcon::SetProperty(int code, const void* value)
{
    switch (code) {
    case PROP_ORIENTATION:
        SetOrientation(*static_cast<const int32_t*>(value));
        return;
    case PROP_IMAGE:
        SetImage(*static_cast<const char* const*>(value), 0xe8000010);
        return;
    default:
        if (!SetMaterialProperty(m_material, code, value))
            NQWnd::SetProperty(code, value);
    }
}

int NQIcon::GetProperty(int code, void* out)
{
    switch (code) {
    case PROP_ORIENTATION:
        *static_cast<int32_t*>(out) = m_orientation;
        return PT_INT;
    default:
        if (int type = GetMaterialProperty(m_material, code, out))
            return type;
        return NQWnd::GetProperty(code, out);
    }
}

void NQIcon::Draw(NQGL* gl)
{
    const float x = m_pos[0], y = m_pos[1];
    // An inverted clip rectangle means nothing is visible, so the icon and its children are
    // skipped.
    if (m_clip[0] > m_clip[2] || m_clip[1] > m_clip[3])
        return;
    // The overlap test is strict. With a clip running from x 0 to 100, an icon at x = 100 fails x
    // < 100 and is not drawn.
    if (!(x < m_clip[2] && x + m_size[0] > m_clip[0] && y < m_clip[3] && y + m_size[1] > m_clip[1]))
        return;
    int saved = 0;
    if (m_drawflat) {
        // State 26 is saved and zeroed only while this icon and its children draw, then restored
        // to its saved value.
        saved = gl->GetState(26);
        gl->SetState(26, 0);
    }
    // A fully transparent material with flag bit 0x1 set and 0x2000 clear skips its own quad, but
    // its children are still drawn.
    const bool invisible = m_material.diffuse[3] == 0 && (m_material.flags & 0x1) && !(m_material.flags & 0x2000);
    if (!invisible) {
        gl->SetMaterial(m_material.LoadTextures());
        gl->DrawPrimitive(&m_primitive, 1);
    }
    DrawChildren(gl);
    if (m_drawflat)
        gl->SetState(26, saved);
}

// ---- label -----------------------------------------------------------------

NQLabel::NQLabel(const char* text, CmdTarget* owner, NQWnd* parent)
    : NQWnd(owner, parent, WK_LABEL), m_text(nullptr), m_alignment(0), m_fontsize(16), m_background(nullptr)
{
    m_flags = WF_SHOWN | WF_GROUP;
    m_pointertarget = 1;
    if (text) {
        // A label built without text never gets a CTextDraw, so the text, colour and font
        // properties then have no effect.
        m_text = new CTextDraw(nullptr, this);
        m_text->SetText(text);
        // The text stays centred until the next SetPosition applies m_alignment.
        m_text->SetAlignment(TA_CENTRE);
        m_text->SetWordWrap(true);
        m_text->SetFontSize(16);
    }
}

NQLabel::~NQLabel()
{
    PrepareDestruction();
    delete m_text;
    delete m_background;
}

void NQLabel::SetPosition(float x, float y)
{
    NQWnd::SetPosition(x, y);
    // Every re-placement counts in m_layouts and reapplies the alignment. The text and background
    // are both anchored at the label's top-left corner.
    ++m_layouts;
    if (m_text) {
        m_text->SetAlignment(m_alignment);
        m_text->SetPosition(m_pos[0], m_pos[1]);
    }
    if (m_background) {
        m_background->SetPosition(m_pos[0], m_pos[1]);
        m_background->SetSize(m_size[0], m_size[1]);
    }
}

void NQLabel::SetSize(float width, float height)
{
    NQWnd::SetSize(width, height);
    if (m_text)
        m_text->SetSize(width, height);
    // The text has taken the new size, so calling SetPosition places the text and background again
    // for it.
    SetPosition(m_pos[0], m_pos[1]);
}

void NQLabel::SetAlignment(int alignment)
{
    if (alignment == m_alignment)
        return;
    // Values outside 0-2 become 0. For example, 5 stores 0, and the early return compares the raw
    // argument, so passing 5 again still lays the label out.
    m_alignment = alignment >= 0 && alignment <= 2 ? alignment : 0;
    SetPosition(m_pos[0], m_pos[1]);
}

void NQLabel::SetFontSize(float size)
{
    m_fontsize = size;
    if (m_text)
        m_text->SetFontSize(size);
}

void NQLabel::SetBackground(const float* rgba)
{
    if (!m_background) {
        // A background is created only for a colour with positive alpha. Once it exists, later
        // colours, even transparent ones, are copied into it and the icon stays.
        if (rgba[3] <= 0)
            return;
        m_background = new NQIcon(nullptr, this, this);
        m_background->SetPosition(m_pos[0], m_pos[1]);
        m_background->SetSize(m_size[0], m_size[1]);
        int32_t flags = 33;
        m_background->SetProperty(PROP_MATERIAL_FLAGS, &flags);
    }
    memcpy(m_background->m_material.diffuse, rgba, 4 * sizeof(float));
}

void NQLabel::SetProperty(int code, const void* value)
{
    const auto text = [value] { return *static_cast<const char* const*>(value); };
    switch (code) {
    case PROP_FORECOLOR:
        if (m_text)
            m_text->SetColor(static_cast<const WndFloats*>(value)->values);
        return;
    case PROP_BACKCOLOR:
        SetBackground(static_cast<const WndFloats*>(value)->values);
        return;
    case PROP_TEXT:
    case PROP_VALUE:
        // A null text counts as empty. An unchanged text skips both SetText and the re-layout.
        if (m_text && strcmp(m_text->GetText(), text() ? text() : "") != 0) {
            m_text->SetText(text());
            SetPosition(m_pos[0], m_pos[1]);
        }
        return;
    case PROP_ALIGNMENT:
        SetAlignment(*static_cast<const int32_t*>(value));
        return;
    case PROP_FONTSIZE:
        SetFontSize(*static_cast<const float*>(value));
        return;
    case PROP_FONT:
        if (m_text)
            m_text->SetFont(text());
        return;
    case PROP_UNDERLINE_COLOR:
        if (m_text)
            m_text->SetHighlightColor(static_cast<const WndFloats*>(value)->values);
        return;
    default:
        NQWnd::SetProperty(code, value);
    }
}

int NQLabel::GetProperty(int code, void* out)
{
    switch (code) {
    case PROP_FORECOLOR:
        // Without a text object, the request falls through to NQWnd.
        if (!m_text)
            break;
        memcpy(static_cast<WndFloats*>(out)->values, m_text->m_color, 4 * sizeof(float));
        return PT_RECORD;
    case PROP_TEXT:
        if (!m_text)
            break;
        *static_cast<const char**>(out) = m_text->GetText();
        return PT_STRING;
    case PROP_ALIGNMENT:
        *static_cast<int32_t*>(out) = m_alignment;
        return PT_INT;
    default:
        break;
    }
    return NQWnd::GetProperty(code, out);
}

void NQLabel::Draw(NQGL* gl)
{
    // The background is drawn explicitly and first, so the text lands on top of it.
    if (m_background)
        m_background->Draw(gl);
    if (m_text)
        m_text->Draw(gl);
}
