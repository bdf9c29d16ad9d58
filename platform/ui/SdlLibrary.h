#pragma once

#include <SDL.h>

// SDL2, loaded (dlopen) when the window front end first opens a window, so a
// program run in the terminal or without a front end never maps it nor the
// display libraries it brings. Only the calls the window front end makes.
namespace tessel::ui {

#define TESSEL_SDL_CALLS(X)                                                                                  \
    X(SetHint)                                                                                               \
    X(Init)                                                                                                  \
    X(Quit)                                                                                                  \
    X(CreateWindow)                                                                                          \
    X(DestroyWindow)                                                                                         \
    X(SetWindowTitle)                                                                                        \
    X(CreateRenderer)                                                                                        \
    X(DestroyRenderer)                                                                                       \
    X(RenderClear)                                                                                           \
    X(RenderCopy)                                                                                            \
    X(RenderPresent)                                                                                         \
    X(CreateTexture)                                                                                         \
    X(DestroyTexture)                                                                                        \
    X(SetTextureBlendMode)                                                                                   \
    X(UpdateTexture)                                                                                         \
    X(StartTextInput)                                                                                        \
    X(StopTextInput)                                                                                         \
    X(WaitEventTimeout)                                                                                      \
    X(PollEvent)

struct SdlLibrary {
#define TESSEL_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
    TESSEL_SDL_CALLS(TESSEL_SDL_POINTER)
#undef TESSEL_SDL_POINTER

    // The library, loaded at the first call and kept; null when it or one
    // of its calls cannot be found.
    static const SdlLibrary* load();
};

} // namespace tessel::ui
