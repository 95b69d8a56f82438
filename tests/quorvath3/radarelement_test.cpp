// The "radar" element class on the in-game UI driver: its natural size and
// the attributes that reach its widget.
#include "quorvath3/radarelement.h"

#include <gtest/gtest.h>

#include "../iup/iuptest.h"
#include "iup/icpi.h"

namespace {

// Each test runs the base fixture's SetUp first, then IupRadarOpen, so every IupCreate("radar") in
// the tests comes after both.
class RadarElementClass : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        IupRadarOpen();
    }
};

TEST_F(RadarElementClass, NaturalSizeDefaultsTo128)
{
    // A null size leaves RASTERSIZE unset and both axes come out 128; "200x" keeps width 200 and
    // falls back to 128 for the missing height.
    struct Case {
        const char* size;
        int width, height;
    } cases[] = {{nullptr, 128, 128}, {"200x50", 200, 50}, {"200x", 200, 128}};
    for (const Case& c : cases) {
        // Each case uses a fresh element, so no size stored by an earlier case carries over.
        Ihandle* e = IupCreate("radar");
        ASSERT_NE(e, nullptr);
        IupStoreAttribute(e, "RASTERSIZE", c.size);
        EXPECT_EQ(iupCpiSetNaturalSize(e), 3);
        // The streamed label names the failing case, with "none" standing in for the null size.
        EXPECT_EQ(e->naturalwidth, c.width) << (c.size ? c.size : "none");
        EXPECT_EQ(e->naturalheight, c.height);
        IupDestroy(e);
    }
}

TEST_F(RadarElementClass, AttributesReachTheWidget)
{
    Ihandle* e = IupCreate("radar");
    // The widget's fields are read right after each store, so every check shows the attribute
    // reached the widget at once.
    NQiupRadar* w = qdRadarWidget(e);
    ASSERT_NE(w, nullptr);
    IupStoreAttribute(e, "BLIPCOLOR7", "0 255 51");
    // The bytes are scaled by 255: 255 gives 1.0 and 51 gives 0.2.
    EXPECT_FLOAT_EQ(w->m_blipMaterials[7].diffuse[1], 1.0f);
    EXPECT_FLOAT_EQ(w->m_blipMaterials[7].diffuse[2], 0.2f);
    EXPECT_FLOAT_EQ(w->m_blipMaterials[7].diffuse[3], 1.0f);
    IupStoreAttribute(e, "BLIPCOLOR7", "255 0");  // fewer than three numbers
    // With only two numbers the stored colour is left as it was, so green still reads 1.0 rather
    // than 0.
    EXPECT_FLOAT_EQ(w->m_blipMaterials[7].diffuse[1], 1.0f);
    IupStoreAttribute(e, "BLIPSIZE3", "9.5");
    EXPECT_FLOAT_EQ(w->m_blipSizes[3], 9.5f);
    IupStoreAttribute(e, "BLIPSIZE24", "9.5");  // no such type: an ordinary attribute
    IupStoreAttribute(e, "BLIPSCALE", "2");
    EXPECT_FLOAT_EQ(w->m_blipScale, 2.0f);
    struct Mode {
        const char* value;
        int mode;
    } modes[] = {{"ARROW", NQiupRadar::ARROW}, {"WRAPAROUND", NQiupRadar::WRAPAROUND}, {"sideways", NQiupRadar::FRONT},
                 {"LEADOFF", NQiupRadar::LEADOFF}, {"3D", NQiupRadar::MODE_3D}};
    // The values are stored in sequence, and "sideways", which is no mode name, gives FRONT rather
    // than keeping the previous WRAPAROUND.
    for (const Mode& m : modes) {
        IupStoreAttribute(e, "TYPE", m.value);
        EXPECT_EQ(w->m_mode, m.mode) << m.value;
    }
    IupStoreAttribute(e, "PORTID", "2");
    EXPECT_EQ(w->m_portId, 2);
    EXPECT_STREQ(IupGetAttribute(e, "HASCOLOROVER"), "YES");
    IupDestroy(e);
}

}  // namespace
