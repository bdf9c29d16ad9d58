#include "platform/ui/TextSnapshot.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Notification.h"
#include "tests/support/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tessel::ui {
namespace {

using Lines = std::vector<std::string>;

// The terminal shows what the screen shows: the active window first, then
// the title of each window that still shows beside it, topmost first. A
// window filling the screen hides every one under it, so a stack of
// screens all titled alike ends with no line of theirs.
TEST(TextSnapshot, TheTerminalNamesOnlyTheWindowsThatStillShowUnderTheActiveOne)
{
    TempDeviceRoot root;
    struct Layer {
        enum Kind { Screen, Placed, Box } kind;
        const char16_t* title;
    };
    struct Case {
        const char* what;
        std::vector<Layer> layers; // bottom first
        Lines expected;
    };
    const Case cases[] = {
        {"screens over screens",
            {{Layer::Screen, u"Tessel"}, {Layer::Screen, u"Tessel"}, {Layer::Screen, u"Tessel"}},
            {"== Tessel =="}},
        {"a box over a screen",
            {{Layer::Screen, u"Below"}, {Layer::Screen, u"Faults"}, {Layer::Box, u"Send"}},
            {"== Send ==", "Sure?", "softkeys: [Yes] [No]", "== Faults =="}},
        {"a placed box over a screen",
            {{Layer::Screen, u"Below"}, {Layer::Screen, u"Menu"}, {Layer::Placed, u"Busy"}},
            {"== Busy ==", "== Menu =="}},
        {"a placed box over a box over a screen",
            {{Layer::Screen, u"Below"}, {Layer::Screen, u"Menu"}, {Layer::Placed, u"Busy"},
                {Layer::Placed, u"Busier"}},
            {"== Busier ==", "== Busy ==", "== Menu =="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<Dialog>> windows;
        for (const Layer& layer : c.layers) {
            if (layer.kind == Layer::Box) {
                auto box = std::make_unique<MessageBoxDialog>(u"Sure?", BoxButtons::YesNo, 1);
                ASSERT_TRUE(box->createModeless(layer.title));
                windows.push_back(std::move(box));
                continue;
            }
            auto window = std::make_unique<Dialog>();
            if (layer.kind == Layer::Placed)
                window->moveWindow(Rect {30, 100, 210, 150});
            ASSERT_TRUE(window->createModeless(layer.title));
            windows.push_back(std::move(window));
        }
        EXPECT_EQ(activeFirstSnapshot(), c.expected);
        while (!windows.empty()) {
            windows.back()->destroy();
            windows.pop_back();
        }
    }
}

} // namespace
} // namespace tessel::ui
