#pragma once

#include "platform/ui/WindowSystem.h"
#include "ui/WinTSMessages.h"

#include <cstdint>
#include <vector>

// Stands in for a layout's dialog: a hidden window that keeps the event id of
// every submission it is told of.
struct SubmissionRecorder : tessel::ui::Window {
    SubmissionRecorder()
    {
        create(u"Told", u"");
        show(false);
    }

    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == kMsgActionSubmitted)
            submitted.push_back(wParam);
        return tessel::ui::Window::windowProc(message, wParam, lParam);
    }

    std::vector<std::uint64_t> submitted;
};
