#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/UiMessages.h"
#include "platform/ui/WindowSystem.h"

#include <cstdint>
#include <functional>
#include <memory>

// What a test does to a modal run's owner from inside the run, as a message
// the run's loop dispatches may: nothing, destroy its window, or delete it.
enum class OwnerFate { Stays, WindowDestroyed, Deleted };

struct OwnerFateCase {
    const char* what;
    OwnerFate fate;
};

inline constexpr OwnerFateCase kOwnerFates[] = {
    {"the owner stays", OwnerFate::Stays},
    {"the owner's window is destroyed", OwnerFate::WindowDestroyed},
    {"the owner is deleted", OwnerFate::Deleted},
};

// A hidden window that, at the message post() queues, deals the owner its
// fate and then runs `then`. Posted before a modal run starts, the message
// is dispatched by the run's loop ahead of anything the run posts itself.
struct OwnerCloser : tessel::ui::Window {
    OwnerCloser(std::unique_ptr<tessel::ui::Dialog>& owner, OwnerFate fate)
        : owner(owner)
        , fate(fate)
    {
        create(u"Closer", u"");
        show(false);
    }

    void post() { tessel::ui::postMessage(handle(), tessel::ui::kWmApp, 0, 0); }

    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == tessel::ui::kWmApp) {
            if (fate == OwnerFate::WindowDestroyed)
                owner->destroy();
            else if (fate == OwnerFate::Deleted)
                owner.reset();
            if (then)
                then();
        }
        return tessel::ui::Window::windowProc(message, wParam, lParam);
    }

    std::unique_ptr<tessel::ui::Dialog>& owner;
    OwnerFate fate;
    std::function<void()> then;
};
