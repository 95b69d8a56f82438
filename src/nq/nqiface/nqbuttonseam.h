// NQButton as the tab control uses it, until the widget kit's button
// arrives: a caption (CTextDraw, centred) over two nine-slice images, the
// normal one (PROP_IMAGE) and the one shown while PROP_SELECTED is 1
// (PROP_IMAGE_PRESSED). The style word (property 0) turns both images by
// its low three bits; property 71 gives them the material flags; a press of
// the first pointer button sends CMD_CLICK to the owner. When the button
// arrives, its own header replaces this one.
#pragma once

#include "nq/nqiface/ctextdraw.h"
#include "nq/nqiface/nqsegmentedicon.h"
#include "nq/nqiface/nqwnd.h"

class NQButton : public NQWnd {
public:
    NQButton(const char* caption, CmdTarget* owner, NQWnd* parent);
    ~NQButton() override;

    void SetProperty(int code, const void* value) override;
    int GetProperty(int code, void* out) override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    int OnMouseButton(uint32_t buttons, uint32_t flags, float x, float y) override;
    void Draw(NQGL* gl) override;

    float GetCaptionWidth() { return m_caption->GetTextWidth(-1); }
    void SetTextColor(const float* rgba) { m_caption->SetColor(rgba); }

    NQSegmentedIcon* m_images[2];   // normal, selected
    CTextDraw* m_caption;
    int32_t m_selected;
    int32_t m_style;

private:
    void PlaceChildren();
};
