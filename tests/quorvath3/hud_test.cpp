// The radar's HUD overlay on the headless render driver: nav-point markers
// in front of the viewer (and none behind, none while hidden), the
// destination arrows beside the destination's marker, the viewport put back
// after drawing, and the radar element's target arrow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <map>
#include <memory>
#include <string>

#include "drivers/nqglheadless/headlessgl.h"
#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "quorvath2/oe/objectengine.h"
#include "quorvath2/oeobjects/classregistry.h"
#include "quorvath3/radar.h"
#include "quorvath3/radarelement.h"

namespace {

// A nav point of another node: name, blip type and activation radius.
class NavPoint : public Object {
public:
    const char* name = "Gate";
    int32_t type = 12;
    float radius = 100;

    long Do(int command, ...) override
    {
        va_list args;
        va_start(args, command);
        void* arg = va_arg(args, void*);
        va_end(args);
        if (!arg)
            return 0;
        switch (command) {
        case 5: *static_cast<const char**>(arg) = name; return 1;
        case 84: *static_cast<int32_t*>(arg) = type; return 1;
        case 90: *static_cast<float*>(arg) = radius; return 1;
        default: return 0;
        }
    }
};

class HUDOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_.own_node = 1;
        TheObjectEngine = &engine_;
        GetRadarHooks() = RadarHooks{};
        GetHUDSettings() = HUDSettings{};
        radar_ = std::make_unique<Radar>();
        Matrix3 identity;
        Matrix3Identity(&identity);
        radar_->SetView({0, 0, 0}, identity);
        radar_->shown = true;
        NQGLHeadless_ClearTrace();
    }
    void TearDown() override
    {
        radar_.reset();
        engine_.Clear();
        TheObjectEngine = nullptr;
    }
    NavPoint* AddNavPoint(GVector position, int32_t type)
    {
        auto* nav = new NavPoint;
        nav->key = MakeObjectKey(static_cast<uint16_t>(engine_.remote_objects.Count() + 1), 2);
        nav->collision_class = kKindNavPoint;
        nav->position = position;
        nav->type = type;
        engine_.AddObject(nav, 0);
        return nav;
    }
    // Screen quads the overlay drew.
    int QuadsDrawn()
    {
        int quads = 0;
        for (const std::string& line : NQGLHeadlessTraceLines(NQGLHeadless_CopyTrace))
            quads += line.rfind("DrawPrimitive 0x4005 4", 0) == 0;
        NQGLHeadless_ClearTrace();
        return quads;
    }

    headless::HeadlessGL gl_{headless::StartSettings{"Headless", {}, 640, 480, 32, 1}};
    ObjectEngine engine_;
    std::unique_ptr<Radar> radar_;
};

TEST_F(HUDOverlay, NavPointsInFrontGetAMarker)
{
    AddNavPoint({0, 0, 500}, 12);
    AddNavPoint({0, 0, -500}, 12);  // behind the viewer
    radar_->DrawHUD(&gl_);
    EXPECT_EQ(QuadsDrawn(), 1);
    radar_->shown = false;
    radar_->DrawHUD(&gl_);
    EXPECT_EQ(QuadsDrawn(), 0);
}

TEST_F(HUDOverlay, TheThreeKilometreNavPointFollowsItsSwitchAndTheDestinationGetsArrows)
{
    AddNavPoint({0, 0, 500}, 13);
    radar_->show3000mNavPoint = false;
    radar_->DrawHUD(&gl_);
    EXPECT_EQ(QuadsDrawn(), 0);
    radar_->show3000mNavPoint = true;
    radar_->DrawHUD(&gl_);
    EXPECT_EQ(QuadsDrawn(), 1);
    radar_->destinationType = 13;
    radar_->DrawHUD(&gl_);
    EXPECT_EQ(QuadsDrawn(), 1 + 6) << "three arrows on each side";
}

TEST_F(HUDOverlay, TheViewportIsPutBackAfterDrawing)
{
    float before[4], after[4];
    gl_.SetViewport(0, 0, 1, 1);
    gl_.GetViewport(before);
    radar_->viewport[0] = 0.25f;
    radar_->viewport[2] = 0.5f;
    AddNavPoint({0, 0, 500}, 12);
    radar_->DrawHUD(&gl_);
    gl_.GetViewport(after);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(after[i], before[i]);
}

// The radar element's ARROW mode points at the target unless the target
// lies within 15 degrees of the nose.
TEST_F(HUDOverlay, TheTargetArrowHidesNearTheNose)
{
    NQiupRadar widget;
    widget.SetPosition(100, 100);
    widget.SetSize(64, 64);
    widget.SetMode(NQiupRadar::ARROW);
    NavPoint* target = AddNavPoint({0, 0, 1000}, 12);
    struct Case {
        float degrees;
        int quads;
    } cases[] = {{0, 0}, {14.9f, 0}, {16, 1}, {90, 1}, {180, 1}};
    for (const Case& c : cases) {
        const float a = c.degrees * 3.14159265f / 180;
        target->position = {1000 * std::sin(a), 0, 1000 * std::cos(a)};
        radar_->SetSelection(target->key);
        ASSERT_EQ(radar_->SelectedKey(), target->key);
        widget.Draw(&gl_);
        EXPECT_EQ(QuadsDrawn(), c.quads) << c.degrees;
    }
}

// LEADOFF draws one square about the lead point of its port, none without
// a port, a target, or with the target behind.
TEST_F(HUDOverlay, TheLeadOffMarkerNeedsAPortAndATargetInFront)
{
    NQiupRadar widget;
    widget.SetSize(32, 32);
    widget.SetMode(NQiupRadar::LEADOFF);
    widget.Draw(&gl_);
    EXPECT_EQ(QuadsDrawn(), 0) << "no port";
    widget.m_portId = 0;
    widget.Draw(&gl_);
    EXPECT_EQ(QuadsDrawn(), 0) << "no target";
    NavPoint* target = AddNavPoint({0, 0, 800}, 12);
    radar_->SetSelection(target->key);
    widget.Draw(&gl_);
    EXPECT_EQ(QuadsDrawn(), 1);
    target->position = {0, 0, -800};
    widget.Draw(&gl_);
    EXPECT_EQ(QuadsDrawn(), 0) << "behind";
}

}  // namespace
