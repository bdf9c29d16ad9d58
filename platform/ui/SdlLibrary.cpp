/*
 * Loads the SDL2 shared library on first use and fills each function pointer of SdlLibrary by
 * looking up its SDL_ name, expanding the call list once per entry.
 */
#include "platform/ui/SdlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace tessel::ui {

namespace {

constexpr const char* kSoname = "libSDL2-2.0.so.0";

bool resolve(SdlLibrary* sdl)
{
    void* library = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    bool whole = true;
#define TESSEL_SDL_RESOLVE(name)                                                                             \
    sdl->name = reinterpret_cast<decltype(sdl->name)>(::dlsym(library, "SDL_" #name));                       \
    whole = whole && sdl->name;
    TESSEL_SDL_CALLS(TESSEL_SDL_RESOLVE)
#undef TESSEL_SDL_RESOLVE
    return whole;
}

} // namespace

const SdlLibrary* SdlLibrary::load()
{
    static SdlLibrary sdl;
    static bool loaded = false;
    static std::once_flag once;
    // call_once runs the load once even when threads race; a failed load is not tried again and
    // every later call returns null.
    std::call_once(once, [] { loaded = resolve(&sdl); });
    return loaded ? &sdl : nullptr;
}

} // namespace tessel::ui
