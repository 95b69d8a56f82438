// The render-driver base: colour packing and unpacking, handler
// registration, the base defaults and the state table. The headless driver
// serves as the concrete driver; it keeps the base's colour code.
#include <gtest/gtest.h>

#include "drivers/nqglheadless/nqglheadless_hooks.h"
#include "nq/supervisor/nqdriverinfo.h"
#include "nq/supervisor/nqgl.h"

namespace {

// Each test gets a fresh headless driver from the headless record's instantiate (with a null
// argument) and gives it back through the same record's destroy, so colourDepth and handler fields
// set in one test never reach the next.
class NQGLBaseTest : public ::testing::Test {
protected:
    void SetUp() override { gl = static_cast<NQGL*>(NQGLHeadlessRecord()->instantiate(nullptr)); }
    void TearDown() override { NQGLHeadlessRecord()->destroy(gl); }
    NQGL* gl = nullptr;
};

// PackColour reads colourDepth from the field, not from an argument. Example at depth 16: 0x808080
// packs red 0x80>>3=16 into bits 11-15 (0x8000), green 0x80>>2=32 into bits 5-10 (0x400) and blue
// 16 into bits 0-4 (0x10), giving 0x8410. At depth 15, 0x08F800 gives 1<<10 plus 31<<5, which is
// 0x07E0. Depths 24 and 32 return the colour whole; 12 and 0 give 0xFFFFFFFF.
TEST_F(NQGLBaseTest, PackColourUsesTheInterfaceDepth)
{
    struct {
        int depth;
        uint32_t colour;
        uint32_t pixel;
    } cases[] = {
        {16, 0xFFFFFF, 0xFFFF},     {16, 0x808080, 0x8410},   {15, 0xFFFFFF, 0x7FFF},    {15, 0x08F800, 0x07E0},
        {8, 0x123456, 255},         {24, 0xAB123456, 0x123456}, {32, 0xAB123456, 0xAB123456}, {12, 0x123456, 0xFFFFFFFF},
        {0, 0x123456, 0xFFFFFFFF},
    };
    for (auto& c : cases) {
        gl->colourDepth = static_cast<uint8_t>(c.depth);
        EXPECT_EQ(gl->PackColour(c.colour, 77), c.pixel) << "depth " << c.depth << " colour " << std::hex << c.colour;
    }
}

// Unpacking shifts each field back up without filling the low bits, so 0xFFFF at depth 16 comes
// back as 0xF8FCF8, not white. 0x8410 returns exactly 0x808080.
TEST_F(NQGLBaseTest, UnpackColourUsesItsDepthArgument)
{
    gl->colourDepth = 32;  // not consulted
    struct {
        uint32_t pixel;
        int depth;
        uint32_t colour;
    } cases[] = {
        {0xFFFF, 16, 0xF8FCF8},     {0x8410, 16, 0x808080},         {0x7FFF, 15, 0xF8F8F8},
        {0x7C00, 15, 0xF80000},     {0xAB123456, 24, 0xAB123456},   {0xAB123456, 32, 0xAB123456},
        {0x1234, 12, 0xFFFFFFFF},   {0x1234, 0, 0xFFFFFFFF},
    };
    for (auto& c : cases)
        EXPECT_EQ(gl->UnpackColour(c.pixel, c.depth), c.colour) << "depth " << c.depth << " pixel " << std::hex
                                                               << c.pixel;
}

// Depth 8 is not decoded: the call returns 0xFFFFFF and prints a line to standard output, which is
// captured here.
TEST_F(NQGLBaseTest, UnpackColourOfDepthEightSaysSoOnStandardOutput)
{
    testing::internal::CaptureStdout();
    uint32_t colour = gl->UnpackColour(0x12, 8);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(colour, 0xFFFFFFu);
    EXPECT_NE(printed.find("uhh, yeah."), std::string::npos) << printed;
}

void Handler1(void*) {}
void Handler2(int, void*) {}

// The NQGL:: qualification runs the base setters, not any headless override. A setter stores the
// function and data as a pair, leaves the other handlers null, and a null pair clears both fields.
TEST_F(NQGLBaseTest, HandlerSettersStoreAndClearThePair)
{
    int data = 0;
    gl->NQGL::SetCharHandler(Handler2, &data);
    gl->NQGL::SetDisplayChangeHandler(Handler1, &data);
    gl->NQGL::SetDriverEventHandler(Handler1, nullptr);
    EXPECT_EQ(gl->charHandler, Handler2);
    EXPECT_EQ(gl->charData, &data);
    EXPECT_EQ(gl->displayChangeHandler, Handler1);
    EXPECT_EQ(gl->displayChangeData, &data);
    EXPECT_EQ(gl->driverEventHandler, Handler1);
    EXPECT_EQ(gl->keyHandler, nullptr);
    EXPECT_EQ(gl->mouseMoveHandler, nullptr);
    EXPECT_EQ(gl->mouseButtonHandler, nullptr);
    gl->NQGL::SetCharHandler(nullptr, nullptr);
    EXPECT_EQ(gl->charHandler, nullptr);
    EXPECT_EQ(gl->charData, nullptr);
}

TEST_F(NQGLBaseTest, BaseControlAnswersZero)
{
    int32_t value = 1;
    // Every code tried here, including 0 and 99, gets 0 from the base Control.
    for (int code : {0, 3, 10, 11, 99})
        EXPECT_EQ(gl->NQGL::Control(code, &value), 0) << code;
    gl->NQGL::Flip();
}

// Ids must rise strictly, so any duplicate or out-of-order entry fails. NQGLFindState must return
// the table's own entry, and null for ids the table lacks.
TEST(NQGLStateTable, EveryIdOnceInOrderWithAKnownSource)
{
    int previous = -1;
    for (int i = 0; i < kNQGLStateCount; ++i) {
        const NQGLStateInfo& s = kNQGLStates[i];
        EXPECT_GT(s.id, previous);
        previous = s.id;
        EXPECT_NE(s.source, 0) << s.id;
        EXPECT_EQ(NQGLFindState(s.id), &s);
    }
    for (int unused : {1, 3, 16, 28, -1})
        EXPECT_EQ(NQGLFindState(unused), nullptr) << unused;
    // The flag states are exactly those a proxy keeps as bits.
    for (int id : {0, 2, 4, 14, 15, 17, 18, 19, 20, 21})
        EXPECT_TRUE(NQGLFindState(id)->flag) << id;
    for (int id : {5, 6, 7, 8, 9, 10, 11, 12, 13, 22, 23, 24, 25, 26, 27})
        EXPECT_FALSE(NQGLFindState(id)->flag) << id;
}

}  // namespace
