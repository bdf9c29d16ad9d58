/*
 * Runs an SDL window on a kernel thread of its own that mirrors the user-interface thread's
 * screen. start launches that thread and polls opened_ until run reports 1 (open) or -1 (failed),
 * and stop sets stopping_ and joins. Each pass of run's loop drains SDL events. It hands keys,
 * text and clicks to a ScreenDriver for the user-interface thread or, while the start screen
 * shows, to the home screen. It then builds a frame only when the thread's change count moved, the
 * home screen was touched or a window event came. homeShown_ and homeTouched_ are shared between
 * the event handlers and the drawing step, all on that thread.
 */
#include "platform/ui/WindowFrontEnd.h"

#include "platform/kernel/DeviceFacts.h"
#include "platform/kernel/TextCodec.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/SdlLibrary.h"
#include "platform/ui/SnapshotWriter.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/UiMessages.h"
#include "platform/ui/WindowSystem.h"

#include <chrono>
#include <thread>

namespace tessel::ui {

namespace {

// How long the window waits for input before looking at the screen again.
constexpr int kWindowRefreshMs = 50;

// Reads the codec's UTF-16 bytes as little-endian pairs, low byte first; the i + 1 < size bound
// drops a trailing odd byte.
std::u16string utf16Of(const std::string& utf8)
{
    const std::string bytes = kernel::utf8ToUtf16Bytes(utf8);
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(
            static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return text;
}

// F2 and F10 both give kVkF2, and Enter and keypad Enter both give kVkReturn; any other key gives
// 0, which onKey takes as unused.
std::uint32_t virtualKeyOf(SDL_Keycode key)
{
    switch (key) {
    case SDLK_UP:
        return kVkUp;
    case SDLK_DOWN:
        return kVkDown;
    case SDLK_LEFT:
        return kVkLeft;
    case SDLK_RIGHT:
        return kVkRight;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return kVkReturn;
    case SDLK_ESCAPE:
        return kVkEscape;
    case SDLK_END:
        return kVkEnd;
    case SDLK_F1:
        return kVkF1;
    case SDLK_F2:
    case SDLK_F10:
        return kVkF2;
    case SDLK_F4:
        return kVkF4;
    default:
        return 0;
    }
}

} // namespace

WindowFrontEnd::WindowFrontEnd(std::uint32_t uiThreadId, CloseHook closeHook, void* context, int scale)
    : uiThread_(uiThreadId)
    , closeHook_(closeHook)
    , context_(context)
    , scale_(scale < 1 ? 1 : scale)
{
}

WindowFrontEnd::~WindowFrontEnd()
{
    stop();
}

bool WindowFrontEnd::start()
{
    if (started_)
        return false;
    // Reset before the thread starts, so a start after stop waits for a fresh answer instead of
    // reading the last run's.
    stopping_ = false;
    opened_ = 0;
    if (!thread_.start(entry, this, false))
        return false;
    started_ = true;
    // The window opens on the front end's thread; wait to hear how. No
    // bound: giving up could not end that thread before it answers anyway
    // (stop joins it), and on a slow machine only threw the window away.
    while (opened_ == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // On failure run has already returned, so stop only joins the thread and clears started_.
    if (opened_ != 1) {
        stop();
        return false;
    }
    setFrontEndPresent(true);
    return true;
}

void WindowFrontEnd::stop()
{
    if (!started_)
        return;
    stopping_ = true;
    thread_.join();
    started_ = false;
    setFrontEndPresent(false);
}

void WindowFrontEnd::entry(void* self)
{
    static_cast<WindowFrontEnd*>(self)->run();
}

bool WindowFrontEnd::onKey(int key)
{
    // Backspace goes as a "\b" character, not a virtual key; on the start screen it is swallowed
    // but still counts as handled.
    ScreenDriver driver(uiThread_, false);
    if (key == SDLK_BACKSPACE) {
        if (!homeShown_)
            driver.chars(u"\b");
        return true;
    }
    const std::uint32_t virtualKey = virtualKeyOf(key);
    if (virtualKey == 0)
        return false;
    // On the start screen only Up, Down and Enter do anything. homeTouched_ then makes the loop
    // redraw it, though the user-interface thread's change count did not move.
    if (!homeShown_)
        driver.key(virtualKey);
    else if (virtualKey == kVkUp || virtualKey == kVkDown)
        home_.move(virtualKey == kVkUp ? -1 : 1);
    else if (virtualKey == kVkReturn)
        home_.startSelected();
    homeTouched_ = homeShown_;
    return true;
}

bool WindowFrontEnd::onText(const char* utf8)
{
    // False on the start screen: typed text has nothing to go to there.
    if (homeShown_)
        return false;
    ScreenDriver(uiThread_, false).chars(utf16Of(utf8));
    return true;
}

void WindowFrontEnd::onClick(int x, int y, bool taps)
{
    if (homeShown_)
        return;
    // The soft-key bar's halves are the soft keys on every phone; the rest
    // of the screen takes taps only where it is a touch screen.
    const bool onBar = y >= compositor_.frame().height() - systemMetric(kMetricMenuHeight);
    if (onBar || taps)
        ScreenDriver(uiThread_, false).tap(x, y);
}

void WindowFrontEnd::drawHome(Bitmap* frame)
{
    // Each home line is painted as a row from the top; paintRow returns the height it took, which
    // moves y down.
    frame->fill(frame->bounds(), systemColor(kColorWindow));
    Canvas canvas(frame, 0, 0, frame->bounds());
    int y = 0;
    for (const std::string& line : home_.lines())
        y += paintRow(canvas, Rect {0, y, frame->width(), frame->height()}, utf16Of(line), false, true);
}

void WindowFrontEnd::run()
{
    const SdlLibrary* sdl = SdlLibrary::load();
    if (!sdl) {
        // Each failure path sets opened_ to -1 so that start stops waiting.
        opened_ = -1;
        return;
    }
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl->Init(SDL_INIT_VIDEO) != 0) {
        opened_ = -1;
        return;
    }
    const int width = compositor_.frame().width();
    const int height = compositor_.frame().height();
    // The window is scale_ times the frame size while the texture stays at frame size; RenderCopy
    // with null rectangles stretches it to fill.
    SDL_Window* window = sdl->CreateWindow("Tessel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
        width * scale_, height * scale_, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? sdl->CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture = renderer
        ? sdl->CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height)
        : nullptr;
    if (!texture) {
        if (renderer)
            sdl->DestroyRenderer(renderer);
        if (window)
            sdl->DestroyWindow(window);
        sdl->Quit();
        opened_ = -1;
        return;
    }
    sdl->SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    sdl->StartTextInput();
    // Set only once the window, renderer and texture all exist; start is waiting on it.
    opened_ = 1;
    const bool taps = kernel::deviceFacts().pocketPc;
    // The close hook runs at most once, however many quit events arrive.
    bool closeAsked = false;
    Bitmap homeFrame(width, height);
    const Bitmap* shown = nullptr;
    std::uint64_t seenChanges = 0;
    bool busyShown = false;
    // A window event is drawn once a frame could be read, even when the
    // thread was busy at the event and changes nothing after it.
    bool expose = false;
    while (!stopping_) {
        SDL_Event event;
        // Waits up to kWindowRefreshMs for the first event; PollEvent then drains the rest without
        // waiting.
        bool any = sdl->WaitEventTimeout(&event, kWindowRefreshMs) != 0;
        while (any) {
            switch (event.type) {
            case SDL_QUIT:
                if (closeHook_ && !closeAsked)
                    closeHook_(context_);
                closeAsked = true;
                break;
            case SDL_WINDOWEVENT:
                expose = true;
                break;
            case SDL_KEYDOWN:
                onKey(event.key.keysym.sym);
                break;
            case SDL_TEXTINPUT:
                onText(event.text.text);
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT)
                    onClick(event.button.x / scale_, event.button.y / scale_, taps);
                break;
            default:
                break;
            }
            any = sdl->PollEvent(&event) != 0;
        }
        // An idle screen is not composed again: only a change on the
        // user-interface thread (or on the start screen here) makes a frame.
        const std::uint64_t changes = screenChanges(uiThread_);
        // The first pass always draws, since shown is still null.
        if (shown && changes == seenChanges && !homeTouched_ && !expose)
            continue;
        homeTouched_ = false;
        ScreenDriver driver(uiThread_, false);
        // An empty snapshot means the user-interface thread shows nothing, so the start screen is
        // drawn instead.
        const bool home = driver.snapshot().empty();
        // While the thread is busy the title says so and nothing is drawn; seenChanges is left
        // alone, so a later pass tries again.
        if (driver.busy()) {
            sdl->SetWindowTitle(window, "Tessel (busy)");
            busyShown = true;
            continue;
        }
        if (busyShown)
            sdl->SetWindowTitle(window, "Tessel");
        busyShown = false;
        seenChanges = changes;
        bool changed;
        // The home screen is loaded on entering it. The frame counts as changed on entry or when
        // its pixels differ from the last home frame.
        if (home) {
            if (!homeShown_)
                home_.load();
            Bitmap next(width, height);
            drawHome(&next);
            changed = !homeShown_ || !(next == homeFrame);
            homeFrame = std::move(next);
            shown = &homeFrame;
        } else {
            // Leaving the start screen counts as a change even when the compositor has nothing
            // new, so its frame replaces the start screen.
            changed = driver.compose(&compositor_) || homeShown_;
            if (driver.busy()) {
                // Going busy during compose: one less than the count makes the next pass see a
                // difference and compose again.
                seenChanges = changes - 1;
                continue;
            }
            shown = &compositor_.frame();
        }
        homeShown_ = home;
        if (changed || expose) {
            // The row pitch of width * 4 bytes matches RGBA32's four bytes a pixel.
            sdl->UpdateTexture(texture, nullptr, shown->pixels().data(), width * 4);
            sdl->RenderClear(renderer);
            sdl->RenderCopy(renderer, texture, nullptr, nullptr);
            sdl->RenderPresent(renderer);
        }
        expose = false;
        // Only once the frame is on screen: whoever sees the snapshot may
        // look at the window and must find that frame there.
        if (changed && snapshots_)
            snapshots_->write(*shown);
    }
    // Torn down in the reverse order of creation.
    sdl->StopTextInput();
    sdl->DestroyTexture(texture);
    sdl->DestroyRenderer(renderer);
    sdl->DestroyWindow(window);
    sdl->Quit();
}

} // namespace tessel::ui
