#include "platform/ui/Dialog.h"
#include "platform/ui/Font.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"
#include "tests/support/OwnerFate.h"
#include "tests/support/TempDeviceRoot.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

// Namespace-scope objects: which of them is built first, these or the
// window system's own, is up to the linker.
tessel::ui::Window gTop;
tessel::ui::Window gChild;

// A window that lives in a static object, with a child and a timer, is
// still alive when the process ends: its destructor then runs after every
// other static of the window system has been built, and must not touch one
// that is already gone.
TESSEL_TEST_CHILD(staticWindowAtExit)
{
    if (!gTop.create(u"STATIC", u"top") || !gChild.create(u"STATIC", u"child", &gTop, 7))
        return 3;
    if (!tessel::ui::setTimer(gTop.handle(), 1, 60000))
        return 4;
    return 0;
}

TEST(WindowLifetime, AWindowStillAliveAtExitEndsTheProcessCleanly)
{
    TempDeviceRoot root;
    const pid_t pid
        = testSpawn({testChildProgram(), testChildFlag("staticWindowAtExit")}, root.hostPath("out"));
    ASSERT_GT(pid, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << ": " << root.readFile("out");
}

// What a window was set to while it lived, and whether a window made anew
// on the same object is free of it.
struct RemadeWindowCase {
    const char* what;
    void (*set)(tessel::ui::Window& window);
    bool (*fresh)(const tessel::ui::Window& window);
};

constexpr RemadeWindowCase kRemadeWindowCases[] = {
    {"disabled", [](tessel::ui::Window& w) { w.enable(false); },
        [](const tessel::ui::Window& w) { return w.enabled(); }},
    {"hidden", [](tessel::ui::Window& w) { w.show(false); },
        [](const tessel::ui::Window& w) { return w.visible(); }},
    {"given a font",
        [](tessel::ui::Window& w) {
            w.windowProc(tessel::ui::kWmSetFont,
                reinterpret_cast<std::uintptr_t>(tessel::ui::Font::system().get()), 1);
        },
        [](const tessel::ui::Window& w) { return w.font() == nullptr; }},
    {"focused", [](tessel::ui::Window& w) { tessel::ui::setFocus(w.handle()); },
        [](const tessel::ui::Window& w) { return !w.focused(); }},
    {"titled anew", [](tessel::ui::Window& w) { w.setText(u"Outbox"); },
        [](const tessel::ui::Window& w) { return w.text() == u"Inbox"; }},
};

TEST(WindowLifetime, AWindowMadeAgainOnTheSameObjectStartsAsANewWindow)
{
    for (const RemadeWindowCase& c : kRemadeWindowCases) {
        SCOPED_TRACE(c.what);
        tessel::ui::Window window;
        ASSERT_TRUE(window.create(u"STATIC", u"Inbox"));
        c.set(window);
        ASSERT_FALSE(c.fresh(window)) << "the old window took the setting";
        window.destroy();
        ASSERT_TRUE(window.create(u"STATIC", u"Inbox"));
        EXPECT_TRUE(c.fresh(window));
    }
}

// A modal run disables its owner; when the owner is destroyed and made again
// during the run, the run's end no longer names it, so the new owner must
// start enabled.
TEST(WindowLifetime, AnOwnerMadeAgainDuringAModalRunIsEnabledAfterIt)
{
    auto owner = std::make_unique<tessel::ui::Dialog>();
    ASSERT_TRUE(owner->createModeless(u"Tessel"));
    tessel::ui::Dialog dialog;
    tessel::ui::Window* namedAfterRemaking = nullptr;
    OwnerCloser closer(owner, OwnerFate::WindowDestroyed);
    closer.then = [&] {
        owner->createModeless(u"Tessel");
        namedAfterRemaking = dialog.owner();
        dialog.endDialog(static_cast<int>(tessel::ui::kIdOk));
    };
    closer.post();
    EXPECT_EQ(dialog.doModal(u"Question", owner.get()), static_cast<int>(tessel::ui::kIdOk));
    EXPECT_EQ(namedAfterRemaking, nullptr) << "the run's end cannot enable the new owner";
    EXPECT_TRUE(owner->exists());
    EXPECT_TRUE(owner->enabled());
}

// A window that counts its kWmDestroy and, on the first, closes a window
// (itself or its parent) as a screen that ends with one of its parts does.
struct ClosingOnDestroyWindow : tessel::ui::Window {
    tessel::ui::Window* closes = nullptr;
    int destroys = 0;
    std::int64_t windowProc(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override
    {
        if (message == tessel::ui::kWmDestroy && ++destroys == 1 && closes)
            tessel::ui::sendMessage(closes->handle(), tessel::ui::kWmClose, 0, 0);
        return Window::windowProc(message, wParam, lParam);
    }
};

// A window closed again while it is being destroyed (from its own kWmDestroy,
// or from a child's) is destroyed once: each window gets one kWmDestroy.
TEST(WindowLifetime, AWindowClosedFromItsOwnDestructionIsDestroyedOnce)
{
    enum class Closes { Itself, ItsParent };
    struct Case {
        const char* what;
        Closes childCloses;
        bool destroyParentFirst;
    };
    const Case cases[] = {
        {"a child closes itself as it goes", Closes::Itself, false},
        {"a child destroyed alone closes its parent", Closes::ItsParent, false},
        {"a parent destroyed first is closed again by its child", Closes::ItsParent, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClosingOnDestroyWindow parent;
        ClosingOnDestroyWindow child;
        ASSERT_TRUE(parent.create(u"STATIC", u"screen"));
        ASSERT_TRUE(child.create(u"STATIC", u"part", &parent, 1));
        child.closes = c.childCloses == Closes::Itself ? static_cast<tessel::ui::Window*>(&child) : &parent;
        if (c.destroyParentFirst)
            parent.destroy();
        else
            child.destroy();
        parent.destroy();
        EXPECT_EQ(child.destroys, 1);
        EXPECT_EQ(parent.destroys, 1);
        EXPECT_FALSE(child.exists());
        EXPECT_FALSE(parent.exists());
        EXPECT_TRUE(parent.children().empty());
    }
}

} // namespace
