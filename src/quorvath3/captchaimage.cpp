/*
 * Renders a code string into the renderer texture named "_captchaImg". DrawCaptchaImage gets the
 * texture from CaptchaTexture, which makes it on first use and resizes it when the requested size
 * changes. It then points the renderer at that texture, clears it, has DrawCode fill it with a
 * black rectangle and the centred text, and returns rendering to the default target. It does
 * nothing without a renderer, for a size of zero or below, or when the texture has no handle.
 */
#include "quorvath3/captchaimage.h"

#include "nq/display/gimage.h"
#include "nq/nqiface/ctextdraw.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath3/immediatedraw.h"

namespace {

constexpr const char* kCaptchaTexture = "_captchaImg";
constexpr uint32_t kCaptchaTextureFlags = 0xe8000092u;

// The texture at width x height; the reference taken the first time is
// kept for the rest of the run.
NQTexture* CaptchaTexture(NQSupervisor* sv, int width, int height)
{
    GImage empty;
    empty.width = width;
    empty.height = height;
    empty.bpp = 32;
    empty.shift = 2;
    auto found = sv->m_textures.find(kCaptchaTexture);
    if (found == sv->m_textures.end())
        return sv->SetTextureImage(&empty, kCaptchaTextureFlags, kCaptchaTexture, nullptr);
    NQTexture* texture = found->second;
    // A size change uploads an empty image again and records the new size on the texture, so a
    // later call with the same size reuses it untouched.
    if (texture->width != width || texture->height != height) {
        sv->UpdateTextureImage(&empty, texture, nullptr);
        texture->width = width;
        texture->height = height;
    }
    return texture;
}

void DrawCode(NQGL* gl, const char* code, int width, int height, float fontSize)
{
    CTextDraw text(nullptr, nullptr);
    text.SetFontSize(fontSize);
    text.SetText(code);
    AFontSize size = text.GetSizeChoice();
    float textWidth = text.GetTextWidth();
    float glyphHeight = size.block ? size.block->h * size.scale : fontSize;
    // Centring halves the space left over: a 200-wide target with 80-wide text puts the text at x
    // 60.
    text.SetPosition((width - textWidth) / 2, (height - glyphHeight) / 2);
    text.SetSize(textWidth, glyphHeight);
    SetImmediateColor(0, 0, 0, 1);
    DrawImmediateRect(gl, 0, 0, width, height);
    text.Draw(gl);
}

}  // namespace

void DrawCaptchaImage(const char* code, int width, int height, float fontSize)
{
    NQSupervisor* sv = CurrentSupervisor();
    NQGL* gl = sv ? sv->m_renderer : nullptr;
    if (!gl || width <= 0 || height <= 0)
        return;
    NQTexture* texture = CaptchaTexture(sv, width, height);
    if (!texture || !texture->handle)
        return;
    gl->SetRenderTarget(texture->handle, 0);
    gl->Clear(3);
    gl->BeginScene();
    // The frame-saved state is switched off only around the drawing and then put back to the value
    // it had.
    int saved = gl->GetState(NQGL_STATE_FRAME_SAVED);
    gl->SetState(NQGL_STATE_FRAME_SAVED, 0);
    DrawCode(gl, code, width, height, fontSize);
    gl->SetState(NQGL_STATE_FRAME_SAVED, saved);
    gl->EndScene();
    gl->SetRenderTarget(nullptr, 0);
}
