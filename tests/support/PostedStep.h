#pragma once

#include "platform/ui/UiMessages.h"
#include "platform/ui/WindowSystem.h"

#include <cstdint>
#include <functional>

// A hidden window that runs `act` when its post() is dispatched: a step a
// test queues before a modal run starts, taken from inside the run's loop.
struct PostedStep : tessel::ui::Window {
    PostedStep()
    {
        create(u"Step", u"");
        show(false);
    }

    void post() { tessel::ui::postMessage(handle(), tessel::ui::kWmApp, 0, 0); }

    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == tessel::ui::kWmApp && act)
            act();
        return tessel::ui::Window::windowProc(message, wParam, lParam);
    }

    std::function<void()> act;
};
