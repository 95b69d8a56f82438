// The loading tickers: while the client loads, the game loop does not run
// and the loading code's ProgressTick calls reach the current ticker, which
// keeps the window alive and shows the start-up sequence: the maker's logo,
// the powered-by logo, the presents picture, then the loading picture with
// a progress bar, each faded in from and out to black.
//
// States of the intro ticker (one Tick runs one step):
//   0, 1  show the maker's logo                               -> 2
//   2     after 2000 ms: fade out, show the powered-by logo   -> 3
//   3     after 2000 ms: fade out, show the presents picture  -> 4
//   4     after 1000 ms: fade out, show the loading picture
//         filled, with the bar                                -> 5 (runs 5)
//   5     loading: a redraw every countdown base / 40 ticks
//   6     (destruction) after 3000 ms: hide the bar, fade out -> 7
//   7     finished
//   8, 9  show the maker's logo                               -> 10
//   10    after 2000 ms with the bar at its target: fade out  -> 7
//   11    show the powered-by logo                            -> 3
// Waits compare the ticker's own clock with the time of the last change.
// Showing a picture and fading run with the in-draw flag set, so a Tick
// from inside the event pump returns 1 at once and changes nothing.
//
// Pictures are items of the effects-database list "IntroLoaderTextures":
// 1 maker's logo, 2 powered-by logo, 3 presents picture, 7 loading picture
// (items 1 to 3 have fallback names, item 7 none).
//
// Destruction keeps ticking until the window closes or the state reaches 7
// (so the loading picture stays 3 s after its last change, then fades out),
// releases the logos and gives the window input back to the game.
//
// Game thread only (or the only thread); the tickers call the render
// driver directly.
#pragma once

#include "nq/kernel/clock.h"

class CTextDraw;
class NQIcon;
class NQProgressbar;
class NQWnd;
class FXInfoList;

class BaseProgressTicker : public ProgressTickerBase {};

// Only pumps the window's events: 0 once the window is closing.
class NullProgressTicker : public BaseProgressTicker {
public:
    int Tick(const char* file, int line) override;
    void SetTarget(int) override {}
};

class IntroProgressTicker : public BaseProgressTicker {
public:
    explicit IntroProgressTicker(int steps);
    ~IntroProgressTicker() override;
    IntroProgressTicker(const IntroProgressTicker&) = delete;
    IntroProgressTicker& operator=(const IntroProgressTicker&) = delete;

    int Tick(const char* file, int line) override;
    void SetTarget(int steps) override;

    int State() const { return m_state; }
    int Countdown() const { return m_countdown; }
    NQIcon* Picture() const { return m_picture; }
    NQProgressbar* Bar() const { return m_bar; }
    NQWnd* TextWindow() const { return m_textWindow; }

protected:
    enum class Fit { Filled, Natural, Logo };

    // Sets the in-draw flag, shows the picture (fitted), fades it in from
    // black and moves to state; the last-change time becomes now.
    void ShowPicture(const char* name, Fit fit, int state);
    void ShowListPicture(int item, Fit fit, int state);
    void FadePicture(float from, float to);
    void DrawFrame();
    void LayoutBar();
    // The loading picture filled to the screen with the bar shown and laid
    // out, without a fade (the loading tickers' start).
    void StartLoadingPicture(const char* name, Fit fit);
    // The advisory text above the bar.
    void ShowAdvisory(const char* text);
    bool Waited(int ms) const { return m_now - m_lastChange >= ms; }

    FXInfoList* m_list;
    NQIcon* m_picture;
    NQProgressbar* m_bar;
    CTextDraw* m_text;
    NQWnd* m_textWindow = nullptr;
    int m_ticks = 0;
    int m_countdownBase;
    int m_countdown = 0;
    int m_lastChange = 0;
    int m_now = 0;
    int m_lastRedraw = 0;
    int m_state = 1;
    GameClock m_clock;
    // Whether the clock's last reading was real time (override mode 0);
    // a script may switch to a fixed step while the ticker lives.
    bool m_clockOnRealTime = true;
    int m_lastReading = 0;
    bool m_inDraw = false;
    // The bar's image is given back in full at the end (the window-opening
    // ticker, whose bar image nothing else keeps).
    bool m_releaseBarImage = false;

private:
    // The state step; true when the frame is to be redrawn.
    bool Step();
    void AdvanceTickerClock();
    int ReadClock();
    void FitPicture(Fit fit);
    void ReleaseListPicture(int item);
};

class LoadingProgressTicker : public IntroProgressTicker {
public:
    explicit LoadingProgressTicker(int steps);
    ~LoadingProgressTicker() override;
};

class LoadingGamepadProgressTicker : public IntroProgressTicker {
public:
    explicit LoadingGamepadProgressTicker(int steps);
    ~LoadingGamepadProgressTicker() override;
};

class LoadingAudioHeadsetProgressTicker : public IntroProgressTicker {
public:
    explicit LoadingAudioHeadsetProgressTicker(int steps);
    ~LoadingAudioHeadsetProgressTicker() override;
};

// The window opening: the maker's logo until loading is done and 2 s passed.
class IntroPart1ProgressTickerRT : public IntroProgressTicker {
public:
    explicit IntroPart1ProgressTickerRT(int steps);
    int Tick(const char* file, int line) override;
};

// The game start: powered-by logo 2 s, presents picture 1 s, then the
// loading picture with the bar.
class IntroPart2ProgressTickerGT : public IntroProgressTicker {
public:
    explicit IntroPart2ProgressTickerGT(int steps);
};

// The tickers' pauses between frames; tests replace the sleep (null: the
// real one).
void TickerSleep(unsigned microseconds);
void SetTickerSleepHook(void (*sleep)(unsigned microseconds));

// The sizes the tickers lay out on a screen of width x height.
struct TickerRect {
    float x, y, width, height;
};
TickerRect FitTickerLogo(float imageWidth, float imageHeight, float screenWidth, float screenHeight);
TickerRect FitTickerFilled(float imageWidth, float imageHeight, float screenWidth, float screenHeight);
// The bar under a picture whose bottom edge is at pictureBottom.
TickerRect LayoutTickerBar(float pictureBottom, bool textVisible, float screenWidth, float screenHeight);
