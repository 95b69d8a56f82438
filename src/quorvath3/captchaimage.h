// The captcha picture: the renderer texture "_captchaImg" (width x height,
// made on first use, remade at a new size) with the code drawn into it,
// light glyphs of the default font centred on an opaque black rectangle.
// Game thread only.
#pragma once

void DrawCaptchaImage(const char* code, int width, int height, float fontSize);
