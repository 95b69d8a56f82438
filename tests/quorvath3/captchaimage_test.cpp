// The captcha picture drawn into its texture on the headless driver.
#include "quorvath3/captchaimage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvath3/headlesssupervisor.h"

namespace {

// Captcha finds the texture the drawing registers as "_captchaImg" in the supervisor's texture
// map, and returns nullptr when there is none.
class CaptchaImageTest : public HeadlessSupervisorTest {
protected:
    NQTexture* Captcha()
    {
        auto found = sv->m_textures.find("_captchaImg");
        return found == sv->m_textures.end() ? nullptr : found->second;
    }
};

TEST_F(CaptchaImageTest, CodeIsDrawnIntoItsOwnTextureOnBlack)
{
    // Setting FRAME_SAVED to 1 beforehand lets the test check that the drawing restores it.
    // Clearing the trace makes texture creation the first traced line.
    gl->SetState(NQGL_STATE_FRAME_SAVED, 1);
    NQGLHeadless_ClearTrace();
    DrawCaptchaImage("ab34xy", 96, 24, 16);
    NQTexture* texture = Captcha();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 96);
    EXPECT_EQ(texture->height, 24);
    std::vector<std::string> lines = NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace);
    EXPECT_EQ(gl->GetState(NQGL_STATE_FRAME_SAVED), 1) << "restored after the drawing";
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("CreateTexture 96x24", 0), 0u) << lines.front();
    EXPECT_EQ(lines.back(), "SetRenderTarget display 0") << "the screen is the target again";

    // 96 * 24 pixels at 4 bytes each is 9216 bytes, and the read must return exactly that count.
    std::vector<unsigned char> pixels(96 * 24 * 4);
    ASSERT_EQ(NQGLHeadless_ReadTexture(texture->handle, pixels.data(), pixels.size()), long(pixels.size()));
    EXPECT_EQ(pixels[0] + pixels[1] + pixels[2], 0) << "the corner is black";
    EXPECT_EQ(pixels[3], 255) << "and opaque";

    // A new size remakes the texture under the same name.
    DrawCaptchaImage("zz99kk", 64, 16, 12);
    ASSERT_NE(Captcha(), nullptr);
    EXPECT_EQ(Captcha()->width, 64);
    EXPECT_EQ(Captcha()->height, 16);
}

}  // namespace
