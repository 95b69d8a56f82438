// The proxies' window-event queues: from the driver's pump through the rings
// to the handlers registered on the proxy, with the text-input and capture
// filters, full rings, quitting, and the two threads of multithreaded mode.
#include "nq/supervisor/proxyevents.h"
#include "nq/supervisor/proxytest.h"
#include "testlog.h"

namespace {

using namespace proxytest;

// Collects the lines a handler formats. The fixture keeps one for characters, one for keys, and
// one shared by moves and buttons.
struct Delivered {
    std::vector<std::string> lines;
    void Add(const std::string& line) { lines.push_back(line); }
};

void OnChar(int code, void* data) { static_cast<Delivered*>(data)->Add("char " + std::to_string(code)); }
// Flags print in hex, so a key with flags 0x10 shows as "key 65 1 10".
void OnKey(int key, int down, uint32_t flags, void* data)
{
    char text[64];
    std::snprintf(text, sizeof text, "key %d %d %x", key, down, flags);
    static_cast<Delivered*>(data)->Add(text);
}
void OnMove(uint32_t flags, void* data, float x, float y, float x2, float y2)
{
    char text[96];
    std::snprintf(text, sizeof text, "move %x %g %g %g %g", flags, double(x), double(y), double(x2), double(y2));
    static_cast<Delivered*>(data)->Add(text);
}
void OnButton(int buttons, uint32_t flags, void* data, float x, float y, float, float)
{
    char text[96];
    std::snprintf(text, sizeof text, "button %d %x %g %g", buttons, flags, double(x), double(y));
    static_cast<Delivered*>(data)->Add(text);
}

NQGLHeadlessEvent Key(int code, int down, uint32_t flags = 0) { return {NQGLHEADLESS_KEY, code, down, flags, 0, 0, 0, 0}; }
NQGLHeadlessEvent Char(int code) { return {NQGLHEADLESS_CHAR, code, 0, 0, 0, 0, 0, 0}; }
// Every move carries 2, 3, 4 as its other three coordinates and every button carries 1 as y, which
// is why the expected lines end in "2 3 4" or in " 1".
NQGLHeadlessEvent Move(uint32_t flags, float x) { return {NQGLHEADLESS_MOUSE_MOVE, 0, 0, flags, x, 2, 3, 4}; }
NQGLHeadlessEvent Button(int buttons, float x) { return {NQGLHEADLESS_MOUSE_BUTTON, buttons, 0, 0, x, 1, 0, 0}; }

class ProxyEventsTest : public ::testing::Test {
protected:
    // Each handler is registered with its own Delivered object as data, so each kind of event
    // lands in its own list.
    void SetUp() override
    {
        proxy.SetDriver(driver.get());
        proxy.SetCharHandler(OnChar, &chars);
        proxy.SetKeyHandler(OnKey, &keys);
        proxy.SetMouseMoveHandler(OnMove, &mouse);
        proxy.SetMouseButtonHandler(OnButton, &mouse);
    }
    // The main thread's pump, then the game thread's event step.
    int Step(std::initializer_list<NQGLHeadlessEvent> events)
    {
        for (const NQGLHeadlessEvent& e : events)
            NQGLHeadless_InjectEvent(&e);
        // PumpEvents plays the main thread's part and ProcessEvents the game thread's. Step
        // returns the result of ProcessEvents, which is 1 while the window lives and 0 after
        // quitting.
        proxy.PumpEvents(0);
        return proxy.ProcessEvents(0);
    }

    // Declared first, so it resets the headless state before the driver is made. Being destroyed
    // last, it resets again after the proxy and driver are gone.
    HeadlessReset reset;
    Driver driver;
    NQGL_Proxy proxy;
    Delivered chars, keys, mouse;
};

TEST_F(ProxyEventsTest, KeysThenMouseEachWithItsOwnData)
{
    proxy.SetTextInput(1);
    // Key and mouse events interleaved in one pump keep their order within each list.
    EXPECT_EQ(Step({Move(0, 5), Key(65, 1, 0x10), Button(2, 7), Char('q'), Key(65, 0)}), 1);
    EXPECT_EQ(keys.lines, (std::vector<std::string>{"key 65 1 10", "key 65 0 0"}));
    EXPECT_EQ(chars.lines, std::vector<std::string>{"char 113"});
    EXPECT_EQ(mouse.lines, (std::vector<std::string>{"move 0 5 2 3 4", "button 2 0 7 1"}));
    // The driver's own event step still runs at the end.
    EXPECT_EQ(TraceOf("ProcessEvents").size(), 1u);
}

TEST_F(ProxyEventsTest, CharactersAreMaskedAndDroppedWhileTextInputIsOff)
{
    // The character is taken off the queue while text input is off, so turning input on later does
    // not bring it back.
    Step({Char(0x61)});  // text input off: consumed and lost
    EXPECT_TRUE(chars.lines.empty());
    proxy.SetTextInput(1);
    // 0x141 arrives as 65 (0x41): the 0x100 bit is masked off.
    Step({Char(0x141)});
    EXPECT_EQ(chars.lines, std::vector<std::string>{"char 65"});
}

TEST_F(ProxyEventsTest, MovesPassOnlyWhenTheirKindMatchesTheCapture)
{
    struct Case {
        int capture;
        uint32_t flags;
        bool delivered;
    } cases[] = {
        {0, 0, true},
        {0, NQGL_MOUSE_RELATIVE, false},
        {1, NQGL_MOUSE_RELATIVE, true},
        {1, NQGL_MOUSE_RELATIVE | 0x10000000, true},
        {1, 0, false},
    };
    for (const Case& c : cases) {
        mouse.lines.clear();
        // Capture 0 passes only moves without NQGL_MOUSE_RELATIVE, and capture 1 only moves with
        // it; other flag bits do not affect the choice.
        proxy.CaptureMouse(c.capture);
        Step({Move(c.flags, 1), Button(1, 2)});
        EXPECT_EQ(mouse.lines.size(), c.delivered ? 2u : 1u) << c.capture << " " << c.flags;
        EXPECT_EQ(mouse.lines.back(), "button 1 0 2 1");  // buttons are never filtered
    }
}

TEST_F(ProxyEventsTest, AFullKeyQueueDropsWithALogLineAndRecovers)
{
    RecordingLog log;
    ScopedGameLog scoped(&log);
    // 255 key events fill the key queue without a log line. The char that follows is refused with
    // the same message, so characters share that queue. The ten mouse moves go to a queue of their
    // own and all arrive.
    for (int i = 0; i < 255; ++i)
        NQQueueKeyEvent(i, 1, 0, nullptr);
    EXPECT_TRUE(log.lines.empty());
    NQQueueKeyEvent(300, 1, 0xbeef, nullptr);
    NQQueueCharEvent('z', nullptr);
    for (int i = 0; i < 10; ++i)
        NQQueueMouseMove(0, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"key event queue is full: keyevent(300,0000beef)\n",
                                                   "key event queue is full: charevent(122)\n"}));
    // Draining the queue delivers the first 255 keys, the last being key 254, and makes room again
    // for key 301.
    proxy.ProcessEvents(0);
    ASSERT_EQ(keys.lines.size(), 255u);
    EXPECT_EQ(keys.lines.back(), "key 254 1 0");
    NQQueueKeyEvent(301, 0, 0, nullptr);
    proxy.ProcessEvents(0);
    EXPECT_EQ(keys.lines.back(), "key 301 0 0");
    EXPECT_EQ(mouse.lines.size(), 10u);
}

TEST_F(ProxyEventsTest, AFullMouseQueueDropsSilently)
{
    RecordingLog log;
    ScopedGameLog scoped(&log);
    for (int i = 0; i < 300; ++i)
        NQQueueMouseButton(1, 0, nullptr, float(i), 0, 0, 0);
    EXPECT_TRUE(log.lines.empty());
    proxy.ProcessEvents(0);
    ASSERT_EQ(mouse.lines.size(), 255u);
    EXPECT_EQ(mouse.lines.back(), "button 1 0 254 0");
}

TEST_F(ProxyEventsTest, AfterTheWindowIsGoneNothingIsDelivered)
{
    proxy.SetTextInput(1);
    // Once quit is requested, Step returns 0 and neither the key nor the char reaches a handler.
    NQGLHeadless_RequestQuit();
    EXPECT_EQ(Step({Key(1, 1), Char('a')}), 0);
    EXPECT_TRUE(keys.lines.empty());
    EXPECT_TRUE(chars.lines.empty());
    NQGLHeadless_Reset();  // the quit flag of the proxy stays
    EXPECT_EQ(proxy.ProcessEvents(0), 0);
}

TEST_F(ProxyEventsTest, ANullHandlerTakesNothing)
{
    // With no handler, key and button events are discarded. The move handler still runs and Step
    // still returns 1.
    proxy.SetKeyHandler(nullptr, nullptr);
    proxy.SetMouseButtonHandler(nullptr, nullptr);
    EXPECT_EQ(Step({Key(1, 1), Button(1, 1), Move(0, 1)}), 1);
    EXPECT_TRUE(keys.lines.empty());
    EXPECT_EQ(mouse.lines, std::vector<std::string>{"move 0 1 2 3 4"});
}

TEST_F(ProxyEventsTest, ANewProxyEmptiesTheQueues)
{
    NQQueueKeyEvent(1, 1, 0, nullptr);
    NQQueueMouseMove(0, nullptr, 0, 0, 0, 0);
    // The queueing calls take no proxy, and making another proxy empties those queues, so the
    // events queued before it never reach this proxy's handlers.
    NQGL_Proxy other;
    proxy.ProcessEvents(0);
    EXPECT_TRUE(keys.lines.empty());
    EXPECT_TRUE(mouse.lines.empty());
}

// Events pumped on this thread reach the handlers on the game thread in
// order while the game thread records; the game thread's capture and text
// input settings take effect at once, without waiting for their replay.
TEST_F(ProxyEventsTest, EventsCrossFromTheMainThreadToTheGameThreadInOrder)
{
    // 2000 keys and 2000 moves in all. Each round waits until all of its 100 events have arrived
    // before the next round is injected.
    const int kRounds = 20, kPerRound = 100;
    RunAsGameThread(proxy, [&] {
        proxy.SetTextInput(1);
        proxy.CaptureMouse(1);
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kPerRound; ++i) {
                int n = round * kPerRound + i;
                // Moves are relative to match the capture set on the game thread; their flags
                // print as 8000000.
                NQGLHeadlessEvent key = Key(n, 1), move = Move(NQGL_MOUSE_RELATIVE, float(n));
                NQGLHeadless_InjectEvent(&key);
                NQGLHeadless_InjectEvent(&move);
            }
            // Fewer than a ring's worth waits at a time, so nothing is dropped.
            EXPECT_TRUE(Eventually([&] {
                proxy.ProcessEvents(0);
                size_t want = size_t((round + 1) * kPerRound);
                return keys.lines.size() == want && mouse.lines.size() == want;
            }));
            // Each round records a Clear and ends the frame. The trace check below then needs
            // exactly one replayed Clear per round.
            proxy.Clear(uint32_t(round));
            proxy.EndFrame();
        }
    });
    ASSERT_EQ(keys.lines.size(), size_t(kRounds * kPerRound));
    ASSERT_EQ(mouse.lines.size(), size_t(kRounds * kPerRound));
    for (int n = 0; n < kRounds * kPerRound; ++n) {
        // Both lists must be in injection order, with nothing lost or doubled.
        ASSERT_EQ(keys.lines[size_t(n)], "key " + std::to_string(n) + " 1 0");
        char move[64];
        std::snprintf(move, sizeof move, "move 8000000 %d 2 3 4", n);
        ASSERT_EQ(mouse.lines[size_t(n)], move);
    }
    EXPECT_EQ(TraceOf("Clear").size(), size_t(kRounds));
}

} // namespace
