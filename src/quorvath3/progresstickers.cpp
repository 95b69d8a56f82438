/*
 * Shows the splash and loading screens while the game loads: a picture, a progress bar and
 * optional advisory text, drawn by hand into the fixed-resolution target. Each Tick counts one
 * unit of work into the bar, pumps window events and runs a state machine that changes and
 * cross-fades pictures on timers, redrawing only now and then during the load. The destructor
 * drives the remaining states up to the closing fade, then frees textures and widgets and gives
 * input back to the window. The variants differ in their start state, picture and text, and the
 * null ticker only pumps events.
 */
#include "quorvath3/progresstickers.h"

#include <unistd.h>

#include <algorithm>

#include "iup/qd.h"
#include "nq/fx/fxinfo.h"
#include "nq/nqiface/ctextdraw.h"
#include "nq/nqiface/nqicon.h"
#include "nq/nqiface/nqprogressbar.h"
#include "nq/supervisor/nqgl.h"
#include "nq/supervisor/supervisor.h"
#include "quorvath3/fixedres.h"
#include "quorvath3/gameframe.h"

namespace {

constexpr uint32_t kPictureTextureFlags = 0xe8000010u;
constexpr int kPictureMaterialFlags = 33;
constexpr int kFadeMs = 500;
constexpr int kFadeFrameMs = 33;
constexpr int kClosingTickMs = 30;
constexpr int kRedrawsPerLoad = 40;
constexpr int kMakerLogo = 1, kPoweredBy = 2, kPresents = 3, kLoadingPicture = 7;
constexpr const char* kBarImage = "images/station/progressbar.png";

// Fallback names of list items 1 to 3; item 7 has none.
const char* FallbackName(int item)
{
    switch (item) {
    case kMakerLogo: return "images/telvarlogo.startup.png";
    case kPoweredBy: return "images/powered.by.velk.dds";
    case kPresents: return "images/presents.png";
    default: return nullptr;
    }
}

// A list entry is used only when the list holds that index and its first string is non-null;
// otherwise the built-in name is used, and item 7 has none.
const char* ItemName(FXInfoList* list, int item)
{
    if (list && item < list->Count())
        if (const char* name = list->items[item]->GetString(0))
            return name;
    return FallbackName(item);
}

NQGL* Renderer()
{
    NQSupervisor* sv = CurrentSupervisor();
    return sv ? sv->m_renderer : nullptr;
}

// Pumps the window's events once; false when the window is closing.
bool PumpEvents()
{
    NQSupervisor* sv = CurrentSupervisor();
    // Without a supervisor the window counts as open.
    return !sv || sv->ProcessEvents(0) != 0;
}

float ScreenWidth() { return GetUIScreenWidth(); }
float ScreenHeight() { return GetUIScreenHeight(); }

// At a height of 720 both branches give 38.4; screens up to 1024 wide scale by the square of the
// height, wider ones linearly.
float BarHeight(float w, float h) { return (w <= 1024 ? 32 * h / 600 : 38.4f) * h / 720; }

// Evicts the texture from the renderer and gives back every reference.
void ReleaseFully(const char* name)
{
    NQSupervisor* sv = CurrentSupervisor();
    if (!sv || !name)
        return;
    sv->EvictTextureByName(name);
    // Releases until the call no longer returns a positive count.
    while (sv->ReleaseTextureByName(name) > 0) {
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Sleeping

namespace {

void (*g_sleepHook)(unsigned) = nullptr;

}  // namespace

void SetTickerSleepHook(void (*sleep)(unsigned microseconds)) { g_sleepHook = sleep; }

void TickerSleep(unsigned microseconds)
{
    if (g_sleepHook)
        g_sleepHook(microseconds);
    else
        usleep(microseconds);
}

// ---------------------------------------------------------------------------
// Layout

TickerRect FitTickerLogo(float iw, float ih, float w, float h)
{
    // Example: an 800 x 600 screen with a 1024 x 512 image scales by 0.833 to 853 x 427, which is
    // wider than the screen, so it shrinks to 90% of the width: 720 x 360 at (40, 120). An image
    // wider than 1024 is capped at 1024 x 512 before scaling.
    float s = h / 720;
    float width = std::min(iw, 1024.0f) * s;
    float height = (iw > 1024 ? 512 : ih) * s;
    if (w <= 860 && width >= 1024) {
        width *= 0.8f;
        height *= 0.8f;
    }
    if (width >= w) {
        float shrink = 0.9f * w / width;
        width *= shrink;
        height *= shrink;
    }
    return {(w - width) / 2, (h - height) / 2, width, height};
}

TickerRect FitTickerFilled(float iw, float ih, float w, float h)
{
    // Full width at the image's aspect, shrunk to full height if too tall: 1920 x 1080 on 1024 x
    // 768 gives 1024 x 576 at (0, 96). A zero image width gives zero height.
    float width = w, height = iw > 0 ? w * ih / iw : 0;
    if (height > h) {
        width = w * h / height;
        height = h;
    }
    return {(w - width) / 2, (h - height) / 2, width, height};
}

TickerRect LayoutTickerBar(float pictureBottom, bool textVisible, float w, float h)
{
    // At 1024 x 720 the bar is 624 x 38.4 and sits at the picture's bottom unless it would run off
    // the screen, in which case it sits at 512/600 of the height; visible text pushes it down a
    // further 1.5 bar heights.
    float b = h / 720;
    float width = (w <= 1024 ? 624 * w / 1024 : 780) * b;
    float height = BarHeight(w, h);
    float y = pictureBottom + height >= h ? 512 * h / 600 : pictureBottom;
    if (textVisible)
        y += 1.5f * height;
    return {(w - width) / 2, y, width, height};
}

// ---------------------------------------------------------------------------
// Null ticker

int NullProgressTicker::Tick(const char*, int) { return PumpEvents() ? 1 : 0; }

// ---------------------------------------------------------------------------
// Intro ticker

IntroProgressTicker::IntroProgressTicker(int steps)
    : m_picture(new NQIcon(nullptr, nullptr, nullptr)), m_bar(new NQProgressbar(nullptr, nullptr)),
      m_text(new CTextDraw(nullptr, nullptr)), m_countdownBase(steps)
{
    // The picture and bar start in a 1024-wide layout (200 + 624 + 200) that FitPicture and
    // LayoutBar replace once a picture is shown.
    m_clock.Reset(0);
    m_clockOnRealTime = GetClockOverrideMode() == 0;
    FXInfo* info = GetFXInfo();
    m_list = info ? info->FindList("IntroLoaderTextures") : nullptr;
    m_picture->SetImage(ItemName(m_list, kMakerLogo), kPictureTextureFlags);
    m_picture->SetPosition(0, 44);
    m_picture->SetSize(1024, 512);
    int flags = kPictureMaterialFlags;
    m_picture->SetProperty(PROP_MATERIAL_FLAGS, &flags);

    m_bar->m_value = 0;
    m_bar->m_minimum = 0;
    SetTarget(steps);
    m_bar->SetPosition(200, 512);
    m_bar->SetSize(624, 32);
    m_bar->m_colortarget = 1;
    qdApplyColor(m_bar, "128 192 255 192 *");
    m_bar->m_colortarget = 0;
    qdApplyColor(m_bar, "92 92 92 92 *");
    m_bar->m_colortarget = -1;
    for (int part = 0; part < 4; ++part) {
        m_bar->SetImage(part, kBarImage);
        m_bar->m_centre[part] = 0.5f;
    }
    m_bar->Show(false);
    m_text->Show(false);

    m_now = m_lastChange = m_lastRedraw = ReadClock();
    // No window input reaches the game while a ticker exists.
    NQSupervisor* sv = CurrentSupervisor();
    if (sv && sv->m_renderer)
        sv->m_renderer->SetClearColour(0, 0, 0, 1);
    // Window input handlers stay detached until the destructor attaches them again.
    if (sv)
        sv->DetachInputHandlers();
}

IntroProgressTicker::~IntroProgressTicker()
{
    // An unfinished sequence is played to its end: state 5 is moved to 6, which fades out to state
    // 7 once 3 s have passed since the last picture change, and a closing window stops the loop.
    // The variants set state 7 in their own destructor bodies, which run first, so they skip this.
    if (m_state != 7) {
        while (Tick("../quorvath3/progresstickers", 484) && m_state != 7) {
            AdvanceTickerClock();
            if (m_state == 5)
                m_state = 6;
        }
    }
    for (int part = 0; part < 4; ++part)
        m_bar->SetImage(part, nullptr);
    m_picture->SetTexture(nullptr);
    // Items 1 to 3 are released by name; the bar image is released only when the variant asked for
    // it.
    for (int item : {kMakerLogo, kPoweredBy, kPresents})
        ReleaseFully(ItemName(m_list, item));
    if (m_releaseBarImage)
        ReleaseFully(kBarImage);
    NQSupervisor* sv = CurrentSupervisor();
    if (sv)
        sv->AttachInputHandlers();
    if (NQGL* gl = Renderer())
        gl->SetClearColour(0, 0, 0, 1);
    delete m_text;
    delete m_textWindow;
    delete m_bar;
    delete m_picture;
}

// The ticker's own time. Real and override time are different time bases:
// after a switch the clock is re-based on the new one and goes on from its
// last reading, or the difference of the two bases would read as the time
// passed.
int IntroProgressTicker::ReadClock()
{
    bool real = GetClockOverrideMode() == 0;
    if (real != m_clockOnRealTime) {
        m_clock.Advance(m_lastReading - m_clock.GetElapsed());
        m_clockOnRealTime = real;
    }
    m_lastReading = m_clock.GetTime();
    return m_lastReading;
}

// With a fixed time step the ticker's clock moves by one step on its own,
// leaving the engine time (and so the game clock's next frame) alone;
// otherwise it waits a little and follows real time.
void IntroProgressTicker::AdvanceTickerClock()
{
    int64_t step = GetClockOverrideMode();
    if (step > 0) {
        // Advance re-takes the engine time: the time passed since the last
        // reading is added with the step.
        m_clock.Advance(ReadClock() - m_clock.GetElapsed() + static_cast<int>(step));
        return;
    }
    TickerSleep(kClosingTickMs * 1000);
    ReadClock();
    m_clock.Update();
}

void IntroProgressTicker::SetTarget(int steps)
{
    m_bar->m_maximum = static_cast<float>(steps);
    m_bar->m_scale = 1.0f / (steps - m_bar->m_minimum);
    m_countdownBase = steps;
    m_bar->m_dirty = 1;
}

int IntroProgressTicker::Tick(const char*, int)
{
    // While a fade or picture change is drawing, a nested Tick returns at once without counting.
    if (m_inDraw)
        return 1;
    ++m_ticks;
    // The bar's value is the number of ticks so far, marked dirty only when it changes.
    if (m_bar->m_value != static_cast<float>(m_ticks)) {
        m_bar->m_value = static_cast<float>(m_ticks);
        m_bar->m_dirty = 1;
    }
    m_now = ReadClock();
    if (!PumpEvents())
        return 0;
    // Frames that Step does not redraw still flip the buffers.
    if (Step())
        DrawFrame();
    else if (NQGL* gl = Renderer())
        gl->Flip();
    m_inDraw = false;
    return 1;
}

bool IntroProgressTicker::Step()
{
    switch (m_state) {
    // States: 0 and 1 maker logo, 2 powered-by, 3 presents, 4 loading picture with bar, 5 loading,
    // 6 closing, 7 done; 8 to 10 are a short logo path that ends once the bar is full, and 11
    // enters at powered-by.
    case 0:
    case 1: ShowListPicture(kMakerLogo, Fit::Logo, 2); break;
    case 2:
        if (Waited(2000)) {
            FadePicture(1, 0);
            ShowListPicture(kPoweredBy, Fit::Logo, 3);
        }
        break;
    case 3:
        if (Waited(2000)) {
            FadePicture(1, 0);
            ShowListPicture(kPresents, Fit::Logo, 4);
        }
        break;
    case 4:
        if (!Waited(1000))
            break;
        FadePicture(1, 0);
        ShowListPicture(kLoadingPicture, Fit::Filled, 5);
        // A countdown of 0 makes the first pass through state 5 redraw at once.
        m_countdown = 0;
        m_bar->Show(true);
        LayoutBar();
        [[fallthrough]];
    case 5:
        // About forty redraws over the whole load; other ticks only flip.
        if (m_countdown-- <= 1) {
            // Example: 400 steps give a countdown of 10, so every tenth tick redraws; under 40
            // steps the countdown is 0 and every tick redraws.
            m_countdown = m_countdownBase / kRedrawsPerLoad;
            m_lastRedraw = m_now;
            return true;
        }
        break;
    case 6:
        // The wait counts from the last picture change (or from construction), not from entering
        // state 6, so a load that took longer than 3 s closes at once.
        if (m_now - m_lastChange > 2999) {
            m_bar->Show(false);
            FadePicture(1, 0);
            m_state = 7;
        }
        break;
    case 8:
    case 9: ShowListPicture(kMakerLogo, Fit::Logo, 10); break;
    case 10:
        // Needs both 2 s on the logo and a full bar.
        if (m_now - m_lastChange > 1999 && m_bar->m_value >= m_bar->m_maximum) {
            FadePicture(1, 0);
            m_state = 7;
        }
        break;
    case 11: ShowListPicture(kPoweredBy, Fit::Logo, 3); break;
    default: break;
    }
    return false;
}

void IntroProgressTicker::ShowListPicture(int item, Fit fit, int state)
{
    ShowPicture(ItemName(m_list, item), fit, state);
}

void IntroProgressTicker::ShowPicture(const char* name, Fit fit, int state)
{
    // Set here and cleared at the end of Tick, so the whole picture change shuts out nested ticks.
    m_inDraw = true;
    NQSupervisor* sv = CurrentSupervisor();
    if (sv && m_picture->m_material.texturemap)
        sv->EvictTexture(m_picture->m_material.texturemap);
    m_picture->SetImage(name, kPictureTextureFlags);
    FitPicture(fit);
    FadePicture(0, 1);
    m_state = state;
    m_lastChange = m_now;
}

void IntroProgressTicker::FitPicture(Fit fit)
{
    // Without a texture the size is zero, and the picture is centred with no area.
    const NQTexture* t = m_picture->m_material.texturemap;
    float iw = t ? static_cast<float>(t->width) : 0, ih = t ? static_cast<float>(t->height) : 0;
    float w = ScreenWidth(), h = ScreenHeight();
    TickerRect r = fit == Fit::Filled ? FitTickerFilled(iw, ih, w, h)
                   : fit == Fit::Logo ? FitTickerLogo(iw, ih, w, h)
                                      : TickerRect{(w - iw) / 2, (h - ih) / 2, iw, ih};
    m_picture->SetPosition(r.x, r.y);
    m_picture->SetSize(r.width, r.height);
}

void IntroProgressTicker::LayoutBar()
{
    TickerRect r = LayoutTickerBar(m_picture->m_pos[1] + m_picture->m_size[1], m_text->IsVisible(), ScreenWidth(),
                                   ScreenHeight());
    m_bar->SetPosition(r.x, r.y);
    m_bar->SetSize(r.width, r.height);
}

namespace {

// One frame of the ticker's widgets in the fixed-resolution target.
void DrawTickerWidgets(NQGL* gl, NQIcon* picture, NQProgressbar* bar, CTextDraw* text)
{
    BindFixedResolutionTarget(gl);
    gl->Clear(3);
    picture->Draw(gl);
    if (bar && bar->IsVisible())
        bar->Draw(gl);
    if (text->IsVisible())
        text->Draw(gl);
    PresentFixedResolutionTarget(gl);
    gl->EndScene();
    PresentFrame(gl, 1, 1);
}

}  // namespace

void IntroProgressTicker::FadePicture(float from, float to)
{
    NQGL* gl = Renderer();
    if (!gl)
        return;
    bool wasDrawing = m_inDraw;
    m_inDraw = true;
    // Frames fall at 0, 33, ..., 495 and 528 ms, 17 in all, with the last clamped to the full
    // fraction; a closing window ends the fade at its current grey.
    for (int t = 0;; t += kFadeFrameMs) {
        float fraction = std::min(1.0f, static_cast<float>(t) / kFadeMs);
        if (!PumpEvents())
            break;
        if (gl->BeginScene()) {
            float grey = from + (to - from) * fraction;
            float colour[4] = {grey, grey, grey, 1};
            WndFloats record{colour};
            m_picture->SetProperty(PROP_FORECOLOR, &record);
            DrawTickerWidgets(gl, m_picture, nullptr, m_text);
        }
        // A fixed time step runs the fade's frames without waiting, as
        // the closing sequence does: the fade counts frames, not time.
        if (GetClockOverrideMode() <= 0)
            TickerSleep(kFadeFrameMs * 1000);
        if (fraction >= 1)
            break;
    }
    // The previous flag is restored, so a fade inside ShowPicture keeps nested ticks out.
    m_inDraw = wasDrawing;
}

void IntroProgressTicker::DrawFrame()
{
    NQGL* gl = Renderer();
    if (gl && PumpEvents() && gl->BeginScene())
        DrawTickerWidgets(gl, m_picture, m_bar, m_text);
}

void IntroProgressTicker::StartLoadingPicture(const char* name, Fit fit)
{
    m_picture->SetImage(name, kPictureTextureFlags);
    FitPicture(fit);
    // Goes straight to the loading state and skips the logos and their fades.
    m_state = 5;
    m_bar->Show(true);
    LayoutBar();
}

void IntroProgressTicker::ShowAdvisory(const char* text)
{
    float w = ScreenWidth();
    float barHeight = m_bar->m_size[1];
    m_textWindow = new NQWnd(nullptr, nullptr);
    // The text window is three bar heights tall and ends at the bar's top edge.
    m_textWindow->SetPosition(0, m_bar->m_pos[1] - 3 * barHeight);
    m_textWindow->SetSize(w, 3 * barHeight);
    m_textWindow->AddChild(m_text);
    m_text->SetWordWrap(true);
    m_text->SetAlignment(TA_CENTRE);
    m_text->SetFontSize(1.2f * barHeight);
    m_text->SetPosition(0, m_bar->m_pos[1] - 3 * barHeight);
    m_text->SetSize(w, 3 * barHeight);
    m_text->SetText(text);
    m_text->Show(true);
}

// ---------------------------------------------------------------------------
// The variants

LoadingProgressTicker::LoadingProgressTicker(int steps) : IntroProgressTicker(steps)
{
    StartLoadingPicture(ItemName(m_list, kLoadingPicture), Fit::Filled);
}

// State 7 skips the base destructor's closing sequence.
LoadingProgressTicker::~LoadingProgressTicker() { m_state = 7; }

namespace {

constexpr const char* kGamepadText = "Quorvath Online is better experienced\nusing a game controller.";
constexpr const char* kHeadsetText = "Quorvath Online is better experienced\nusing an audio headset.";

}  // namespace

LoadingGamepadProgressTicker::LoadingGamepadProgressTicker(int steps) : IntroProgressTicker(steps)
{
    // The text is shown before the bar is laid out, so the bar sits 1.5 bar heights lower.
    m_text->Show(true);
    StartLoadingPicture("images/controller.png", Fit::Logo);
    ShowAdvisory(kGamepadText);
}

LoadingGamepadProgressTicker::~LoadingGamepadProgressTicker() { m_state = 7; }

LoadingAudioHeadsetProgressTicker::LoadingAudioHeadsetProgressTicker(int steps) : IntroProgressTicker(steps)
{
    m_text->Show(true);
    StartLoadingPicture("images/headset.png", Fit::Logo);
    // The bar moves down two more heights; ShowAdvisory then places the text above it.
    m_bar->SetPosition(m_bar->m_pos[0], m_bar->m_pos[1] + 2 * m_bar->m_size[1]);
    ShowAdvisory(kHeadsetText);
}

LoadingAudioHeadsetProgressTicker::~LoadingAudioHeadsetProgressTicker() { m_state = 7; }

IntroPart1ProgressTickerRT::IntroPart1ProgressTickerRT(int steps) : IntroProgressTicker(steps)
{
    m_state = 8;
    // Starts on the short logo path and frees the bar image on destruction.
    m_releaseBarImage = true;
}

int IntroPart1ProgressTickerRT::Tick(const char* file, int line)
{
    int result = IntroProgressTicker::Tick(file, line);
    if (result && m_bar->IsVisible()) {
        // Re-pins the bar to 512/600 of the screen height and draws on every tick, not only on the
        // countdown.
        m_bar->SetPosition(m_bar->m_pos[0], 512 * ScreenHeight() / 600);
        DrawFrame();
    }
    return result;
}

// Starts at powered-by and then follows the normal path through presents to the load.
IntroPart2ProgressTickerGT::IntroPart2ProgressTickerGT(int steps) : IntroProgressTicker(steps) { m_state = 11; }
